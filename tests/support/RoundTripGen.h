#pragma once
// The round-trip generator shared by tests/test_roundtrip_gen.cpp and bench/roundtrip.cpp: from a
// seed, a table of columns of the types each server offers (their precisions, lengths and fraction
// digits declared) filled with random values of every class and length (edge values, NULLs, long
// values between short ones, rows in random order), made on a source driver; a move of it through
// a path (the transfer engine into an existing table of the same types); and the check of every
// value in a database by that server's own means (hex() of texts and blobs, the server's text of
// integers, decimals, dates and timestamps, its double read as a double), against the value the
// generator made. A value that does not land exactly is a mismatch naming row, column, expected
// and got. Depends on the engines only (no test framework), so that the bench runs the same code.
#include "core/Todbc.h"
#include "export/Xferdata.h"
#include "export/XferdataFmt.h"

#include <QByteArray>
#include <QDate>
#include <QString>
#include <QStringList>

#include <algorithm>
#include <array>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <map>
#include <optional>
#include <random>
#include <vector>

namespace roundtrip {

enum class TKind { SQLite, PostgreSQL, MariaDB };
inline const char* KindName(TKind k) {
  return k == TKind::SQLite ? "SQLite" : k == TKind::PostgreSQL ? "PostgreSQL" : "MariaDB";
}

// A database to make tables in: its login and driver.
struct TSide {
  QString user, password, dsn;
  TKind kind = TKind::SQLite;
};

// The classes of values; each has one declared type per driver. The long ones come last, as a
// table's columns are laid out: the transfer reads long data after the other columns (SQLite's
// driver describes a blob as short binary, a text as long).
enum class TClass { Int, Double, Numeric, Varchar, Date, Timestamp, Blob, Text };
constexpr int ClassCount = 8;
inline const char* ClassName(TClass c) {
  static const char* names[] = {"int", "double", "numeric", "varchar", "date", "timestamp", "blob", "text"};
  return names[int(c)];
}

// numeric(NumericPrecision, NumericScale): the generated decimals fit it exactly.
constexpr int NumericPrecision = 18, NumericScale = 6;

struct TColumn {
  TClass cls = TClass::Int;
  int length = 0; // varchar(length)
};

// A value as the generator made it: an integer or decimal as its digits, a double as its 8 bytes,
// a text as UTF-8, a blob as its bytes, a date or timestamp as ISO text (a timestamp with 6
// fraction digits). No value: NULL.
using TValue = std::optional<QByteArray>;

struct TRow {
  qint64 id = 0;
  std::vector<TValue> cells;
};

struct TTable {
  std::vector<TColumn> columns;
  std::vector<TRow> rows;
};

// The declared type of a column on kind's server. SQLite has no exact decimal (a NUMERIC column
// keeps 15 digits): its decimals are texts (of a varchar column, which is no long data).
inline QString DeclaredType(const TColumn& c, TKind k) {
  const int i = int(k);
  switch (c.cls) {
  case TClass::Int:
    return QStringLiteral("bigint");
  case TClass::Double:
    return QString::fromLatin1(std::array<const char*, 3>{"real", "double precision", "double"}[i]);
  case TClass::Numeric:
    return k == TKind::SQLite ? QStringLiteral("varchar(40)")
                              : QStringLiteral("%1(%2,%3)")
                                    .arg(k == TKind::PostgreSQL ? QStringLiteral("numeric") : QStringLiteral("decimal"))
                                    .arg(NumericPrecision)
                                    .arg(NumericScale);
  case TClass::Varchar:
    return QStringLiteral("varchar(%1)").arg(c.length);
  case TClass::Text:
    return k == TKind::MariaDB ? QStringLiteral("mediumtext") : QStringLiteral("text");
  case TClass::Blob:
    return QString::fromLatin1(std::array<const char*, 3>{"blob", "bytea", "longblob"}[i]);
  case TClass::Date:
    return QStringLiteral("date");
  case TClass::Timestamp:
    return QString::fromLatin1(std::array<const char*, 3>{"datetime", "timestamp(6)", "datetime(6)"}[i]);
  }
  return QString();
}

// ---- Generation --------------------------------------------------------------------------------

class TGenerator {
public:
  explicit TGenerator(quint64 seed) : m_rng(seed) {}

  quint64 Below(quint64 n) { return n == 0 ? 0 : std::uniform_int_distribution<quint64>(0, n - 1)(m_rng); }
  bool Chance(int percent) { return int(Below(100)) < percent; }

  // A table of columns (one of every class, then columns of random classes) and rows.
  TTable Table(int rows, int extraColumns) {
    TTable t;
    for (int c = 0; c < ClassCount; ++c)
      t.columns.push_back(Column(TClass(c)));
    for (int c = 0; c < extraColumns; ++c)
      t.columns.push_back(Column(TClass(Below(ClassCount))));
    std::stable_sort(t.columns.begin(), t.columns.end(),
                     [](const TColumn& a, const TColumn& b) { return a.cls < b.cls; });
    std::vector<qint64> ids(rows);
    for (int r = 0; r < rows; ++r)
      ids[r] = r + 1;
    std::shuffle(ids.begin(), ids.end(), m_rng);
    for (int r = 0; r < rows; ++r) {
      TRow row;
      row.id = ids[r];
      for (const TColumn& c : t.columns)
        row.cells.push_back(Chance(12) ? TValue() : TValue(Value(c)));
      t.rows.push_back(std::move(row));
    }
    return t;
  }

private:
  TColumn Column(TClass cls) {
    TColumn c{cls, 0};
    if (cls == TClass::Varchar) {
      // Up to 200: SQLite's driver describes a long varchar as long data.
      static const int lengths[] = {1, 5, 40, 200};
      c.length = lengths[Below(std::size(lengths))];
    }
    return c;
  }

  // A length from 0 to max, mostly short, at times the longest.
  int Length(int max) {
    const int pick = int(Below(10));
    if (pick == 0)
      return 0;
    if (pick == 1)
      return max;
    if (pick < 7)
      return int(Below(quint64(std::min(max, 12)) + 1));
    return int(Below(quint64(max) + 1));
  }

  QByteArray Value(const TColumn& c) {
    switch (c.cls) {
    case TClass::Int:
      return QByteArray::number(Integer());
    case TClass::Double: {
      const double d = Double();
      return QByteArray(reinterpret_cast<const char*>(&d), sizeof d);
    }
    case TClass::Numeric:
      return Decimal();
    case TClass::Varchar:
      return Text(Length(c.length));
    case TClass::Text:
      return Text(Chance(5) ? 20000 + int(Below(20000)) : Length(3000));
    case TClass::Blob:
      return Bytes(BlobLength());
    case TClass::Date:
      return Day().toString(Qt::ISODate).toLatin1();
    case TClass::Timestamp:
      return Timestamp();
    }
    return QByteArray();
  }

  qint64 Integer() {
    static const qint64 edges[] = {0,
                                   1,
                                   -1,
                                   2147483647,
                                   -2147483648LL,
                                   2147483648LL,
                                   (1LL << 53) + 1,
                                   -(1LL << 53) - 1,
                                   std::numeric_limits<qint64>::max(),
                                   std::numeric_limits<qint64>::min()};
    if (Chance(30))
      return edges[Below(std::size(edges))];
    const int bits = int(Below(64));
    const quint64 v = m_rng() >> (63 - bits);
    return Chance(50) ? -qint64(v >> 1) : qint64(v >> 1);
  }

  double Double() {
    static const double edges[] = {0.0,   1.0,     -1.5,    0.1, 0.30000000000000004, 1e20, 123456789012.0,
                                   DBL_MAX, -DBL_MAX, DBL_MIN, DBL_TRUE_MIN,        5e-324, 2.2250738585072009e-308,
                                   9007199254740992.0, 730952.2482522021};
    if (Chance(30))
      return edges[Below(std::size(edges))];
    for (;;) {
      quint64 bits = m_rng();
      if (Chance(50)) // nearer numbers
        bits = (bits & 0x800FFFFFFFFFFFFFull) | (quint64(1023 - 40 + Below(80)) << 52);
      double d;
      std::memcpy(&d, &bits, sizeof d);
      if (std::isfinite(d) && d != 0)
        return d;
    }
  }

  QByteArray Decimal() {
    const int whole = NumericPrecision - NumericScale;
    static const char* edges[] = {"0", "999999999999.999999", "-999999999999.999999", "0.000001", "-0.000001", "1.005",
                                  "0.125"};
    if (Chance(25))
      return edges[Below(std::size(edges))];
    QByteArray s = Chance(50) ? "-" : "";
    const int w = int(Below(whole)) + 1, f = int(Below(NumericScale + 1));
    for (int i = 0; i < w; ++i)
      s += char('0' + (i == 0 && w > 1 ? 1 + Below(9) : Below(10)));
    if (f > 0) {
      s += '.';
      for (int i = 0; i < f; ++i)
        s += char('0' + Below(10));
    }
    return s;
  }

  // Characters that quoting, escaping and encoding get wrong: quotes, a backslash, blanks at
  // either end, line ends, two-, three- and four-byte UTF-8 (a character beyond the BMP).
  QByteArray Text(int chars) {
    static const char* pieces[] = {"a",  "Z",  "0",  " ",  "'",  "\"", "\\", "%",  "_",        "\t",
                                   "\n", "\r", ";",  "é",  "ß",  "€",  "中", "😀", "\xF4\x8F\xBF\xBD"};
    QByteArray s;
    const bool plain = Chance(30);
    for (int i = 0; i < chars; ++i) {
      if (plain)
        s += char('a' + Below(26));
      else
        s += pieces[Below(std::size(pieces))];
    }
    return s;
  }

  int BlobLength() {
    static const int edges[] = {0, 1, 2, 255, 256, 260, 509, 510, 511, 600, 1022, 1023, 1024, 1025, 4096, 70000};
    if (Chance(40))
      return edges[Below(std::size(edges))];
    return Chance(80) ? int(Below(20)) : int(Below(5000));
  }

  QByteArray Bytes(int n) {
    QByteArray b(n, '\0');
    const int fill = int(Below(3)); // random, all NUL, or NUL then 0xFF
    for (int i = 0; i < n; ++i)
      b[i] = fill == 0 ? char(m_rng()) : fill == 1 ? '\0' : char(i % 2 ? 0xFF : 0);
    return b;
  }

  // Years 1000 to 9999: every server's date holds them.
  QDate Day() {
    static const QDate edges[] = {QDate(1000, 1, 1), QDate(9999, 12, 31), QDate(2000, 2, 29), QDate(1970, 1, 1),
                                  QDate(1900, 2, 28)};
    if (Chance(25))
      return edges[Below(std::size(edges))];
    const qint64 first = QDate(1000, 1, 1).toJulianDay(), last = QDate(9999, 12, 31).toJulianDay();
    return QDate::fromJulianDay(first + qint64(Below(quint64(last - first + 1))));
  }

  QByteArray Timestamp() {
    const int pick = int(Below(4));
    const int secs = pick == 0 ? 86399 : int(Below(86400));
    const int micro = pick == 0 ? 999999 : pick == 1 ? 0 : pick == 2 ? int(Below(10)) * 100000 : int(Below(1000000));
    char buf[32];
    std::snprintf(buf, sizeof buf, " %02d:%02d:%02d.%06d", secs / 3600, secs / 60 % 60, secs % 60, micro);
    return Day().toString(Qt::ISODate).toLatin1() + buf;
  }

  std::mt19937_64 m_rng;
};

// ---- Making a table on a server ---------------------------------------------------------------

inline QString ColumnName(int i) { return QStringLiteral("c%1").arg(i); }

inline QString CreateSql(const TTable& t, TKind k, const QString& name) {
  QStringList cols{QStringLiteral("id integer")};
  for (size_t i = 0; i < t.columns.size(); ++i)
    cols << ColumnName(int(i)) + u' ' + DeclaredType(t.columns[i], k);
  return QStringLiteral("CREATE TABLE %1 (%2)").arg(name, cols.join(QStringLiteral(", ")));
}

inline double AsDouble(const QByteArray& v) {
  double d;
  std::memcpy(&d, v.constData(), sizeof d);
  return d;
}

// SQLite reads a decimal literal in fewer than all its digits: its double is written as an integer
// times powers of two, each step exact.
inline QString SqliteDouble(double d) {
  int e = 0;
  const double m = std::frexp(d, &e); // d = m * 2^e, 0.5 <= |m| < 1
  qint64 mant = qint64(std::ldexp(m, 53));
  e -= 53;
  QString s = QStringLiteral("(CAST(%1 AS REAL)").arg(mant);
  while (e != 0) {
    const int step = std::min(std::abs(e), 30);
    s += (e > 0 ? QStringLiteral(" * %1.0") : QStringLiteral(" / %1.0")).arg(qint64(1) << step);
    e += e > 0 ? -step : step;
  }
  return s + u')';
}

// The value as an SQL literal of kind's server (texts and blobs in hex digits, so that no quoting
// or escaping rule of a server is in play when the table is made).
inline QString Literal(const TColumn& c, const TValue& v, TKind k) {
  if (!v)
    return QStringLiteral("NULL");
  const QString hex = QString::fromLatin1(v->toHex());
  switch (c.cls) {
  case TClass::Int:
    return QString::fromLatin1(*v);
  case TClass::Double: {
    const double d = AsDouble(*v);
    if (k == TKind::SQLite)
      return SqliteDouble(d);
    char buf[40];
    std::snprintf(buf, sizeof buf, "%.17e", d);
    return k == TKind::PostgreSQL ? QStringLiteral("'%1'::float8").arg(QString::fromLatin1(buf))
                                  : QString::fromLatin1(buf);
  }
  case TClass::Numeric:
    return k == TKind::SQLite ? QStringLiteral("'%1'").arg(QString::fromLatin1(*v)) : QString::fromLatin1(*v);
  case TClass::Varchar:
  case TClass::Text:
    return k == TKind::SQLite       ? QStringLiteral("CAST(X'%1' AS TEXT)").arg(hex)
           : k == TKind::PostgreSQL ? QStringLiteral("convert_from('\\x%1'::bytea, 'UTF8')").arg(hex)
                                    : QStringLiteral("CONVERT(X'%1' USING utf8mb4)").arg(hex);
  case TClass::Blob:
    return k == TKind::PostgreSQL ? QStringLiteral("'\\x%1'::bytea").arg(hex) : QStringLiteral("X'%1'").arg(hex);
  case TClass::Date:
  case TClass::Timestamp:
    return QStringLiteral("'%1'").arg(QString::fromLatin1(*v));
  }
  return QString();
}

inline bool Exec(TDirectDB& db, const QString& sql, QString* error) {
  const bool ok = db.ExecSQL(sql);
  if (!ok && error)
    *error = sql.left(200) + QStringLiteral(": ") + db.GetErrorList().value(0).message;
  db.CloseCursor();
  return ok;
}

// Makes table name on side (dropping one of that name) and, with rows, fills it in the table's
// row order.
inline bool Make(TDirectDB& db, const TTable& t, TKind k, const QString& name, bool rows, QString* error) {
  if (!Exec(db, QStringLiteral("DROP TABLE IF EXISTS ") + name, error) || !Exec(db, CreateSql(t, k, name), error))
    return false;
  if (!rows)
    return true;
  for (const TRow& r : t.rows) {
    QStringList values{QString::number(r.id)};
    for (size_t i = 0; i < t.columns.size(); ++i)
      values << Literal(t.columns[i], r.cells[i], k);
    if (!Exec(db, QStringLiteral("INSERT INTO %1 VALUES (%2)").arg(name, values.join(QStringLiteral(", "))), error))
      return false;
  }
  return true;
}

// ---- Checking a table on a server -------------------------------------------------------------

// How a column is read back: an expression the server computes, read as text, or (doubles) the
// value read as a double, with SQLite's storage class. SQLite's driver reads a double through
// fifteen digits, and SQLite 3.40 prints none exactly: there a double that does not read back is
// compared with the generated one in SQL, which compares the doubles themselves.
inline QString CheckExpression(const TColumn& c, TKind k, const QString& v) {
  const bool lite = k == TKind::SQLite;
  switch (c.cls) {
  case TClass::Double:
    return lite ? QStringLiteral("typeof(%1) || ':' || quote(%1)").arg(v) : QStringLiteral("'real'");
  case TClass::Varchar:
  case TClass::Text:
    return lite                     ? QStringLiteral("typeof(%1) || ':' || hex(%1)").arg(v)
           : k == TKind::PostgreSQL ? QStringLiteral("upper(encode(convert_to(%1, 'UTF8'), 'hex'))").arg(v)
                                    : QStringLiteral("HEX(%1)").arg(v);
  case TClass::Blob:
    return lite                     ? QStringLiteral("typeof(%1) || ':' || hex(%1)").arg(v)
           : k == TKind::PostgreSQL ? QStringLiteral("upper(encode(%1, 'hex'))").arg(v)
                                    : QStringLiteral("HEX(%1)").arg(v);
  default:
    return lite ? QStringLiteral("typeof(%1) || ':' || %1").arg(v)
           : k == TKind::PostgreSQL ? QStringLiteral("%1::text").arg(v)
                                    : QStringLiteral("CAST(%1 AS CHAR)").arg(v);
  }
}

// A decimal without its trailing fraction zeros ("-0" as "0"); a timestamp the same in its
// fraction.
inline QByteArray TrimFraction(QByteArray s) {
  const qsizetype dot = s.lastIndexOf('.');
  if (dot >= 0 && !s.mid(dot).contains(':') && !s.mid(dot).contains(' ')) {
    while (s.endsWith('0'))
      s.chop(1);
    if (s.endsWith('.'))
      s.chop(1);
  }
  if (s == "-0")
    s = "0";
  return s;
}

// The generated value in the form the check reads it.
inline TValue Expected(const TColumn& c, const TValue& v, TKind k) {
  if (!v)
    return v;
  const QByteArray lite = k == TKind::SQLite ? QByteArray("text:") : QByteArray();
  switch (c.cls) {
  case TClass::Int:
    return (k == TKind::SQLite ? QByteArray("integer:") : QByteArray()) + *v;
  case TClass::Double:
    return "real:" + v->toHex();
  case TClass::Numeric:
    return lite + TrimFraction(*v);
  case TClass::Varchar:
  case TClass::Text:
    return lite + v->toHex().toUpper();
  case TClass::Blob:
    return (k == TKind::SQLite ? QByteArray("blob:") : QByteArray()) + v->toHex().toUpper();
  case TClass::Date:
    return lite + *v;
  case TClass::Timestamp:
    return lite + TrimFraction(*v);
  }
  return v;
}

// What the check read, in the form of Expected: decimals and timestamps without trailing fraction
// zeros, a double as its 8 bytes.
inline TValue Canonical(const TColumn& c, TValue got, TKind k, std::optional<double> d) {
  if (!got || (k == TKind::SQLite && got->startsWith("null")))
    return TValue();
  switch (c.cls) {
  case TClass::Double: {
    if (!d)
      return TValue();
    const double x = *d;
    return (k == TKind::SQLite ? got->left(got->indexOf(':')) : *got) + ':' +
           QByteArray(reinterpret_cast<const char*>(&x), sizeof x).toHex();
  }
  case TClass::Numeric:
  case TClass::Timestamp: {
    const QByteArray prefix = k == TKind::SQLite ? got->left(got->indexOf(':') + 1) : QByteArray();
    return prefix + TrimFraction(got->mid(prefix.size()));
  }
  default:
    return got;
  }
}

// The first value of the first row of sql, as text (NULL also when the query fails).
inline TValue Scalar(TDirectDB& db, const QString& sql) {
  SQLHSTMT st = SQL_NULL_HSTMT;
  SQLAllocHandle(SQL_HANDLE_STMT, db.GetHDBC(), &st);
  const QByteArray text = sql.toUtf8();
  TValue v;
  char buf[256];
  SQLLEN ind = 0;
  if (SQL_SUCCEEDED(SQLExecDirect(st, (SQLCHAR*)text.constData(), SQL_NTS)) && SQL_SUCCEEDED(SQLFetch(st)) &&
      SQL_SUCCEEDED(SQLGetData(st, 1, SQL_C_CHAR, buf, sizeof buf, &ind)) && ind != SQL_NULL_DATA)
    v = QByteArray(buf, std::min<qsizetype>(ind, sizeof buf - 1));
  SQLFreeHandle(SQL_HANDLE_STMT, st);
  return v;
}

struct TMismatch {
  qint64 id = 0;
  int column = -1; // -1: the row is missing or extra
  TValue expected, got;
};

inline QByteArray Shown(const TValue& v, int max = 120) {
  if (!v)
    return "NULL";
  return v->size() > max ? v->left(max) + "…(" + QByteArray::number(v->size()) + " bytes)" : *v;
}

// Reads table name on k's server and compares every value with the generated one. Rows are found
// by id; a missing, doubled or extra row is a mismatch of column -1.
inline std::vector<TMismatch> Check(TDirectDB& db, const TTable& t, TKind k, const QString& name,
                                    QString* error = nullptr) {
  std::vector<TMismatch> out;
  QStringList select{QStringLiteral("id")};
  for (size_t i = 0; i < t.columns.size(); ++i) {
    select << CheckExpression(t.columns[i], k, ColumnName(int(i)));
    if (t.columns[i].cls == TClass::Double)
      select << ColumnName(int(i));
  }
  SQLHSTMT st = SQL_NULL_HSTMT;
  SQLAllocHandle(SQL_HANDLE_STMT, db.GetHDBC(), &st);
  const QByteArray sql =
      QStringLiteral("SELECT %1 FROM %2 ORDER BY id").arg(select.join(QStringLiteral(", ")), name).toUtf8();
  if (!SQL_SUCCEEDED(SQLExecDirect(st, (SQLCHAR*)sql.constData(), SQL_NTS))) {
    if (error)
      *error = QStringLiteral("the check query failed: ") + QString::fromUtf8(sql.left(200));
    SQLFreeHandle(SQL_HANDLE_STMT, st);
    out.push_back({0, -1, TValue(), TValue()});
    return out;
  }
  std::vector<char> buf(1 << 16);
  auto text = [&](SQLUSMALLINT col) -> TValue {
    QByteArray v;
    for (;;) {
      SQLLEN ind = 0;
      const SQLRETURN rc = SQLGetData(st, col, SQL_C_CHAR, buf.data(), SQLLEN(buf.size()), &ind);
      if (rc == SQL_NO_DATA)
        break;
      if (!SQL_SUCCEEDED(rc))
        return QByteArray("<read failed>");
      if (ind == SQL_NULL_DATA)
        return TValue();
      const SQLLEN room = SQLLEN(buf.size()) - 1;
      v.append(buf.data(), (ind == SQL_NO_TOTAL || ind > room) ? room : ind);
      if (rc == SQL_SUCCESS)
        break;
    }
    return v;
  };
  std::vector<TMismatch> inSql;
  std::vector<const TRow*> expected;
  for (const TRow& r : t.rows)
    expected.push_back(&r);
  std::sort(expected.begin(), expected.end(), [](const TRow* a, const TRow* b) { return a->id < b->id; });
  size_t next = 0;
  while (SQL_SUCCEEDED(SQLFetch(st))) {
    const TValue idText = text(1);
    const qint64 id = idText ? idText->toLongLong() : -1;
    while (next < expected.size() && expected[next]->id < id)
      out.push_back({expected[next++]->id, -1, QByteArray("row"), TValue()});
    if (next == expected.size() || expected[next]->id != id) {
      out.push_back({id, -1, TValue(), QByteArray("row")});
      continue;
    }
    const TRow& row = *expected[next++];
    SQLUSMALLINT col = 2;
    for (size_t i = 0; i < t.columns.size(); ++i) {
      const TColumn& c = t.columns[i];
      TValue got = text(col++);
      std::optional<double> d;
      if (c.cls == TClass::Double) {
        double x = 0;
        SQLLEN ind = 0;
        if (SQL_SUCCEEDED(SQLGetData(st, col++, SQL_C_DOUBLE, &x, sizeof x, &ind)) && ind != SQL_NULL_DATA)
          d = x;
        else
          got = TValue();
      }
      const TValue want = Expected(c, row.cells[i], k);
      const TValue have = Canonical(c, got, k, d);
      if (want != have && k == TKind::SQLite && c.cls == TClass::Double && have && want &&
          have->startsWith("real:"))
        inSql.push_back({row.id, int(i), want, got});
      else if (want != have)
        out.push_back({row.id, int(i), want, have});
    }
  }
  while (next < expected.size())
    out.push_back({expected[next++]->id, -1, QByteArray("row"), TValue()});
  SQLFreeHandle(SQL_HANDLE_STMT, st);
  for (const TMismatch& m : inSql) {
    const TRow* row = nullptr;
    for (const TRow& r : t.rows)
      if (r.id == m.id)
        row = &r;
    const QString same = QStringLiteral("SELECT count(*) FROM %1 WHERE id = %2 AND %3 = %4")
                             .arg(name)
                             .arg(m.id)
                             .arg(ColumnName(m.column), SqliteDouble(AsDouble(*row->cells[m.column])));
    if (Scalar(db, same) != QByteArray("1"))
      out.push_back(m);
  }
  return out;
}

// ---- Paths ------------------------------------------------------------------------------------

// The transfer engine, as `korvel -x` runs a table-transfer template, from table source on from
// into the existing table target on to. The rows go in the source's own order.
struct TRun {
  bool ok = false;
  qint64 failedRows = 0;
  QString failure;
};
inline TRun Transfer(const TSide& from, const TSide& to, const TTable& t, const QString& source,
                     const QString& target, const QString& dir) {
  TExpFmt fmt(dir + QStringLiteral("/transfer.ket"), TExpFmt::KindTable);
  QList<TExpField> fields;
  QStringList names{QStringLiteral("id")};
  for (size_t i = 0; i < t.columns.size(); ++i)
    names << ColumnName(int(i));
  for (const QString& n : names)
    fields << TExpField{n, 1};
  fmt.SetTableTransfer(from.user, from.password, from.dsn, to.user, to.password, to.dsn, target, QString(),
                       QStringLiteral("SELECT %1 FROM %2").arg(names.join(QStringLiteral(", ")), source),
                       QStringLiteral("INSERT INTO %1 (%2) VALUES (?)").arg(target, names.join(u',')));
  fmt.SetTargetFields(fields);
  TXFerData run(nullptr);
  TRun r;
  r.ok = run.Transfer(&fmt);
  r.failedRows = run.GetErrorCount();
  r.failure = run.GetFailureText();
  return r;
}

// The text export of table source on side into file, every value followed by delimiter, every
// row by CR LF.
inline TRun TextExport(const TSide& side, const TTable& t, const QString& source, const QString& file,
                       const QString& delimiter) {
  TExpFmt fmt(file + QStringLiteral(".ket"), TExpFmt::KindText);
  QStringList names{QStringLiteral("id")};
  for (size_t i = 0; i < t.columns.size(); ++i)
    names << ColumnName(int(i));
  fmt.SetTextExport(side.user, side.password, side.dsn, file, delimiter, false, false,
                    QStringLiteral("SELECT %1 FROM %2").arg(names.join(QStringLiteral(", ")), source), 0);
  TXFerData run(nullptr);
  TRun r;
  r.ok = run.Transfer(&fmt);
  r.failedRows = run.GetErrorCount();
  r.failure = run.GetFailureText();
  return r;
}

// A generated value as the text export must write it, in the form ExportedCanonical gives: NULL
// as an empty field, a blob as hex digits, a double as its 8 bytes.
inline QByteArray ExportExpected(const TColumn& c, const TValue& v) {
  if (!v)
    return QByteArray();
  switch (c.cls) {
  case TClass::Double:
    return v->toHex();
  case TClass::Numeric:
  case TClass::Timestamp:
    return TrimFraction(*v);
  case TClass::Blob:
    return v->toHex().toUpper();
  case TClass::Varchar:
  case TClass::Text: {
    qsizetype b = 0, e = v->size();
    while (b < e && v->at(b) == ' ')
      ++b;
    while (e > b && v->at(e - 1) == ' ')
      --e;
    return v->mid(b, e - b);
  }
  default:
    return *v;
  }
}
inline QByteArray ExportedCanonical(const TColumn& c, const QByteArray& field) {
  switch (c.cls) {
  case TClass::Double: {
    if (field.isEmpty())
      return field;
    char* end = nullptr;
    const double d = std::strtod(field.constData(), &end);
    if (end != field.constData() + field.size())
      return "not a number: " + field;
    return QByteArray(reinterpret_cast<const char*>(&d), sizeof d).toHex();
  }
  case TClass::Numeric:
  case TClass::Timestamp:
    return TrimFraction(field);
  case TClass::Blob:
    return field.toUpper();
  default:
    return field;
  }
}

// Reads an exported file back: a row is the table's columns and id, each followed by delimiter
// (which no generated value holds), then CR LF; a value holding a quote or line break is quoted
// (a quote doubled), a text is written without blanks at its ends. Every value is compared with
// the generated one.
inline std::vector<TMismatch> CheckExport(const QByteArray& file, const TTable& t, char delimiter,
                                          bool skipBlobs = false) {
  std::vector<TMismatch> out;
  std::map<qint64, const TRow*> rows;
  for (const TRow& r : t.rows)
    rows[r.id] = &r;
  qsizetype at = 0;
  while (at < file.size()) {
    std::vector<QByteArray> fields;
    for (size_t i = 0; i <= t.columns.size(); ++i) {
      QByteArray field;
      if (file.mid(at, 1) == "\"") { // quoted, a quote doubled
        for (++at; at < file.size(); ++at) {
          if (file[at] == '"') {
            if (file.mid(at + 1, 1) != "\"")
              break;
            ++at;
          }
          field += file[at];
        }
        ++at;
      }
      const qsizetype end = file.indexOf(delimiter, at);
      if (end < 0) {
        out.push_back({0, -1, QByteArray("a whole row"), file.mid(at, 200)});
        return out;
      }
      fields.push_back(field + file.mid(at, end - at));
      at = end + 1;
    }
    if (file.mid(at, 2) != "\r\n") {
      out.push_back({0, -1, QByteArray("CR LF"), file.mid(at, 200)});
      return out;
    }
    at += 2;
    const auto row = rows.find(fields[0].toLongLong());
    if (row == rows.end()) {
      out.push_back({fields[0].toLongLong(), -1, TValue(), QByteArray("row")});
      continue;
    }
    for (size_t i = 0; i < t.columns.size(); ++i) {
      if (skipBlobs && t.columns[i].cls == TClass::Blob)
        continue;
      const QByteArray want = ExportExpected(t.columns[i], row->second->cells[i]);
      const QByteArray have = ExportedCanonical(t.columns[i], fields[i + 1]);
      if (want != have)
        out.push_back({row->first, int(i), want, have});
    }
    rows.erase(row);
  }
  for (const auto& [id, row] : rows)
    out.push_back({id, -1, QByteArray("row"), TValue()});
  return out;
}

// The table with only the given columns and rows (for shrinking a failing table).
inline TTable Subset(const TTable& t, const std::vector<int>& columns, const std::vector<int>& rows) {
  TTable s;
  for (int c : columns)
    s.columns.push_back(t.columns[c]);
  for (int r : rows) {
    TRow row;
    row.id = t.rows[r].id;
    for (int c : columns)
      row.cells.push_back(t.rows[r].cells[c]);
    s.rows.push_back(std::move(row));
  }
  return s;
}

// The table as the CREATE TABLE and INSERT statements of kind's server, for a report.
inline QString Script(const TTable& t, TKind k, const QString& name) {
  QString s = CreateSql(t, k, name) + QStringLiteral(";\n");
  for (const TRow& r : t.rows) {
    QStringList values{QString::number(r.id)};
    for (size_t i = 0; i < t.columns.size(); ++i) {
      const QString lit = Literal(t.columns[i], r.cells[i], k);
      values << (lit.size() > 300 ? lit.left(300) + QStringLiteral("…(%1 characters)").arg(lit.size()) : lit);
    }
    s += QStringLiteral("INSERT INTO %1 VALUES (%2);\n").arg(name, values.join(QStringLiteral(", ")));
  }
  return s;
}

} // namespace roundtrip
