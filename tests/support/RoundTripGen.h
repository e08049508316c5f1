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
#include "compare/DataDiffEngine.h"
#include "core/DeclaredTypes.h"
#include "core/Glob.h"
#include "core/SqlText.h"
#include "core/Todbc.h"
#include "export/Createtablegen.h"
#include "export/ExpToScriptGen.h"
#include "export/Xferdata.h"
#include "export/XferdataFmt.h"

#include <QByteArray>
#include <QDate>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QString>
#include <QStringList>

#include <algorithm>
#include <array>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cctype>
#include <cstring>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <vector>

namespace roundtrip {

enum class TKind { SQLite, PostgreSQL, MariaDB };
inline const char* KindName(TKind k) {
  return k == TKind::SQLite ? "SQLite" : k == TKind::PostgreSQL ? "PostgreSQL" : "MariaDB";
}

// A database to make tables in: its login and driver, and for the server's own client the
// database's name (SQLite: its file).
struct TSide {
  QString user, password, dsn;
  TKind kind = TKind::SQLite;
  QString database;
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
  int length = 0;   // varchar(length)
  QString declared; // a type other than the class's own (a narrower one), on the one server meant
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
  if (!c.declared.isEmpty())
    return c.declared;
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

  // A value of column c (never NULL).
  QByteArray Fresh(const TColumn& c) { return Value(c); }

private:
  TColumn Column(TClass cls) {
    TColumn c{cls, 0, QString()};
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
    case TClass::Varchar: {
      // At times blanks at its end: a shorter column would cut them without a word.
      const int n = Length(c.length);
      if (n > 1 && Chance(15)) {
        const int blanks = 1 + int(Below(quint64(n - 1)));
        return Text(n - blanks) + QByteArray(blanks, ' ');
      }
      return Text(n);
    }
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
      if (Chance(25)) // one a single-precision column holds
        d = double(float(d));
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

inline QString CreateSql(const TTable& t, TKind k, const QString& name, bool keyed = false) {
  QStringList cols{keyed ? QStringLiteral("id integer primary key") : QStringLiteral("id integer")};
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

// Makes table name on side (dropping one of that name; keyed: id its primary key) and, with rows,
// fills it in the table's row order.
inline bool Make(TDirectDB& db, const TTable& t, TKind k, const QString& name, bool rows, QString* error,
                 bool keyed = false) {
  if (!Exec(db, QStringLiteral("DROP TABLE IF EXISTS ") + name, error) ||
      !Exec(db, CreateSql(t, k, name, keyed), error))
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

// A double column read as a double: a single-precision one widened by the server (its driver reads
// it through its shortest text, which is another double).
inline QString DoubleExpression(TKind k, const QString& v) {
  return k == TKind::SQLite       ? v
         : k == TKind::PostgreSQL ? QStringLiteral("CAST(%1 AS double precision)").arg(v)
                                  : QStringLiteral("CAST(%1 AS DOUBLE)").arg(v);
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
      select << DoubleExpression(k, ColumnName(int(i)));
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

// ---- Further paths ------------------------------------------------------------------------------

// Where a path writes its files, and the program it runs unattended.
struct TTools {
  QString dir;    // a folder of the run's own
  QString korvel; // the program (its -q ... -o run)
};

inline QStringList Names(const TTable& t) {
  QStringList names{QStringLiteral("id")};
  for (size_t i = 0; i < t.columns.size(); ++i)
    names << ColumnName(int(i));
  return names;
}
inline QString SelectAll(const TTable& t, const QString& source) {
  return QStringLiteral("SELECT %1 FROM %2").arg(Names(t).join(QStringLiteral(", ")), source);
}

// The transfer into a table the export wizard creates: its CREATE TABLE for the source query's
// columns as described (prepared, not run) and the source's own types, in the target driver's
// types, read by the source server's rules; then the transfer into it. A statement that does not
// run is the run's failure.
inline TRun TransferCreated(const TSide& from, const TSide& to, const TTable& t, const QString& source,
                            const QString& target, const QString& dir) {
  TRun r;
  QList<TDBFields*> fields;
  QString statement;
  {
    TDirectDB sdb(nullptr, from.user, from.password, from.dsn, true);
    TDirectDB tdb(nullptr, to.user, to.password, to.dsn, true);
    if (!sdb.Prepare(SelectAll(t, source)) || !sdb.DescribeResultColumns(&fields, sdb.GetHSTMT())) {
      r.failure = QStringLiteral("the source query cannot be described");
      qDeleteAll(fields);
      return r;
    }
    sdb.CloseStatement();
    TCreateTableGenerator g(&tdb);
    g.SetSource(TSqlDialect::ServerForDBMS(sdb.GetDBMSName()));
    g.SetSourceTypes(ReadSourceTypes(&sdb, SelectAll(t, source), fields));
    statement = g.generate(target, fields);
    qDeleteAll(fields);
    if (!Exec(tdb, QStringLiteral("DROP TABLE IF EXISTS ") + target, &r.failure) || !Exec(tdb, statement, &r.failure)) {
      r.failure = QStringLiteral("CREATE TABLE failed: ") + r.failure;
      return r;
    }
  }
  r = Transfer(from, to, t, source, target, dir);
  if (!r.ok || r.failedRows)
    r.failure += QStringLiteral(" (into: ") + statement + u')';
  return r;
}

// The INSERT script of table source on from, replayed on to (a database of the same server) by the
// server's own client: psql, mariadb, sqlite3. The script ends every statement with a line ";"
// (the query terminator set so) and keeps line breaks in values as they are, which every client
// reads; its literals are the source server's. The sqlite3 shell reads its input line by line and
// ends a line at LF or CR LF alike: a CR before an LF inside a literal does not reach the server
// (SqliteShellReads gives the table as it lands).
inline TRun ClientScript(const TSide& from, const TSide& to, const TTable& t, const QString& source,
                         const QString& target, const TTools& tools) {
  TRun r;
  QString error;
  {
    TDirectDB tdb(nullptr, to.user, to.password, to.dsn, true);
    if (!Make(tdb, t, to.kind, target, false, &error)) {
      r.failure = error;
      return r;
    }
  }
  TDirectDB sdb(nullptr, from.user, from.password, from.dsn, true);
  TExportToScript settings;
  settings.SetQuery(SelectAll(t, source));
  settings.SetTableName(target);
  settings.SetNewLineMode(NLAsIs);
  settings.SetTerminator(true);
  const QString terminator = Settings().QueryTerminator;
  Settings().QueryTerminator = QStringLiteral(";");
  TScriptText text;
  const int rows = GenerateInsertScript(settings, &sdb, text, nullptr);
  Settings().QueryTerminator = terminator;
  if (rows != int(t.rows.size())) {
    r.failure = QStringLiteral("the script holds %1 of %2 rows").arg(rows).arg(t.rows.size());
    return r;
  }
  const QString file = tools.dir + QStringLiteral("/script-%1.sql").arg(target);
  QFile f(file);
  if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(text.Text()) != text.Text().size() || !f.flush()) {
    r.failure = QStringLiteral("cannot write ") + file;
    return r;
  }
  f.close();
  QProcess client;
  QProcessEnvironment e = QProcessEnvironment::systemEnvironment();
  QString program;
  QStringList args;
  if (to.kind == TKind::PostgreSQL) {
    e.insert(QStringLiteral("PGPASSWORD"), to.password);
    e.insert(QStringLiteral("PGCLIENTENCODING"), QStringLiteral("UTF8"));
    program = QStringLiteral("psql");
    args = {QStringLiteral("-X"), QStringLiteral("-q"), QStringLiteral("-v"), QStringLiteral("ON_ERROR_STOP=1"),
            QStringLiteral("-h"), QStringLiteral("127.0.0.1"), QStringLiteral("-p"), qEnvironmentVariable("KORVEL_PG_PORT"),
            QStringLiteral("-U"), to.user, QStringLiteral("-d"), to.database, QStringLiteral("-f"), file};
  } else if (to.kind == TKind::MariaDB) {
    e.insert(QStringLiteral("MYSQL_PWD"), to.password);
    program = QStringLiteral("mariadb");
    // Binary mode: the client keeps a CR LF inside a literal (by default it reads it as LF).
    args = {QStringLiteral("--batch"), QStringLiteral("--binary-mode"), QStringLiteral("--default-character-set=utf8mb4"), QStringLiteral("-h"),
            QStringLiteral("127.0.0.1"), QStringLiteral("-P"), qEnvironmentVariable("KORVEL_MARIA_PORT"),
            QStringLiteral("-u"), to.user, to.database};
    client.setStandardInputFile(file);
  } else {
    program = QStringLiteral("sqlite3");
    args = {QStringLiteral("-bail"), to.database};
    client.setStandardInputFile(file);
  }
  client.setProcessEnvironment(e);
  client.start(program, args);
  if (!client.waitForFinished(300000) || client.exitStatus() != QProcess::NormalExit || client.exitCode() != 0) {
    r.failure = program + QStringLiteral(" failed: ") + QString::fromUtf8(client.readAllStandardError().left(2000));
    return r;
  }
  r.ok = true;
  return r;
}

inline TTable SqliteShellReads(TTable t) {
  for (TRow& r : t.rows)
    for (size_t i = 0; i < t.columns.size(); ++i)
      if (r.cells[i] && (t.columns[i].cls == TClass::Varchar || t.columns[i].cls == TClass::Text))
        r.cells[i]->replace("\r\n", "\n");
  return t;
}

// Korvel's unattended run of "SELECT ... FROM source ORDER BY id" on side into file.
inline TRun Unattended(const TSide& side, const TTable& t, const QString& source, const QString& file,
                       const TTools& tools) {
  TRun r;
  // The run appends to its output file: a file of an earlier run goes first.
  if (QFile::exists(file) && !QFile::remove(file)) {
    r.failure = QStringLiteral("cannot remove ") + file;
    return r;
  }
  const QString script = file + QStringLiteral(".sql");
  QFile f(script);
  const QByteArray text = (SelectAll(t, source) + QStringLiteral(" ORDER BY id\n")).toUtf8();
  if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(text) != text.size() || !f.flush()) {
    r.failure = QStringLiteral("cannot write ") + script;
    return r;
  }
  f.close();
  QProcess run;
  QProcessEnvironment e = QProcessEnvironment::systemEnvironment();
  e.insert(QStringLiteral("KORVEL_WRITABLE_DIR"), tools.dir);
  e.insert(QStringLiteral("XDG_CONFIG_HOME"), tools.dir + QStringLiteral("/config"));
  e.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
  e.insert(QStringLiteral("KORVEL_PASSWORD"), side.password);
  run.setProcessEnvironment(e);
  run.setWorkingDirectory(tools.dir);
  run.start(tools.korvel, {QStringLiteral("-d") + side.dsn, QStringLiteral("-u") + side.user,
                           QStringLiteral("-q") + script, QStringLiteral("-o") + file, QStringLiteral("-a")});
  if (!run.waitForFinished(300000) || run.exitStatus() != QProcess::NormalExit || run.exitCode() != 0) {
    r.failure = QStringLiteral("korvel -q failed: ") + QString::fromUtf8(run.readAllStandardError().left(2000));
    return r;
  }
  r.ok = true;
  return r;
}

// The count of UTF-8 characters of v.
inline int Chars(const QByteArray& v) {
  int n = 0;
  for (char c : v)
    n += (uchar(c) & 0xC0) != 0x80;
  return n;
}

// Reads the unattended output back: a header line, a line of dashes whose runs give each column's
// width in characters, then per row each value padded with blanks to its column's width (a longer
// value whole, its line the longer), a blank after each, CR LF; NULL as "NULL". A text is read as
// many characters as the generated one has (it may hold blanks and line breaks), at least its
// column's width; any other value up to the blank after it. Every value is compared with the
// generated one, a text with its blanks.
inline std::vector<TMismatch> CheckUnattended(const QByteArray& file, const TTable& t) {
  std::vector<TMismatch> out;
  const qsizetype headerEnd = file.indexOf("\r\n");
  const qsizetype dashesEnd = headerEnd < 0 ? -1 : file.indexOf("\r\n", headerEnd + 2);
  if (dashesEnd < 0) {
    out.push_back({0, -1, QByteArray("a header"), file.left(200)});
    return out;
  }
  std::vector<int> widths;
  for (const QByteArray& run : file.mid(headerEnd + 2, dashesEnd - headerEnd - 2).split(' '))
    if (!run.isEmpty())
      widths.push_back(int(run.size()));
  if (widths.size() != t.columns.size() + 1) {
    out.push_back({0, -1, QByteArray::number(qsizetype(t.columns.size() + 1)) + " columns",
                   QByteArray::number(qsizetype(widths.size()))});
    return out;
  }
  std::map<qint64, const TRow*> rows;
  for (const TRow& r : t.rows)
    rows[r.id] = &r;
  qsizetype at = dashesEnd + 2;
  auto takeChars = [&](int n) {
    const qsizetype from = at;
    for (int c = 0; c < n && at < file.size(); ++c) {
      ++at;
      while (at < file.size() && (uchar(file[at]) & 0xC0) == 0x80)
        ++at;
    }
    return file.mid(from, at - from);
  };
  auto rightTrimmed = [](QByteArray v) {
    while (v.endsWith(' '))
      v.chop(1);
    return v;
  };
  while (at < file.size() && file.mid(at, 3) != " \r\n") {
    QByteArray idField = takeChars(widths[0]);
    while (at < file.size() && file[at] != ' ')
      idField += file[at++];
    const qint64 id = rightTrimmed(idField).toLongLong();
    const auto row = rows.find(id);
    if (row == rows.end() || file.mid(at, 1) != " ") {
      out.push_back({id, -1, TValue(), QByteArray("row: ") + idField});
      return out;
    }
    ++at;
    for (size_t i = 0; i < t.columns.size(); ++i) {
      const TColumn& c = t.columns[i];
      const TValue& v = row->second->cells[i];
      const int w = widths[i + 1];
      const bool text = c.cls == TClass::Varchar || c.cls == TClass::Text;
      QByteArray field = takeChars(text && v ? std::max(w, Chars(*v)) : w);
      if (!text)
        while (at < file.size() && file[at] != ' ')
          field += file[at++];
      QByteArray want, have;
      if (!v) {
        want = "NULL";
        have = rightTrimmed(field);
      } else if (text) {
        want = *v + QByteArray(std::max(0, w - Chars(*v)), ' ');
        have = field;
      } else {
        want = ExportExpected(c, v);
        have = ExportedCanonical(c, rightTrimmed(field));
      }
      if (want != have) {
        out.push_back({id, int(i), want, have});
        if (text)
          return out; // the rest of the row is not where it should be
      }
      if (file.mid(at, 1) != " ") {
        out.push_back({id, int(i), QByteArray("a blank after the value"), file.mid(at, 40)});
        return out;
      }
      ++at;
    }
    if (file.mid(at, 2) != "\r\n") {
      out.push_back({id, -1, QByteArray("CR LF"), file.mid(at, 40)});
      return out;
    }
    at += 2;
    rows.erase(row);
  }
  for (const auto& [id, row] : rows)
    out.push_back({id, -1, QByteArray("row"), TValue()});
  return out;
}

// ---- Values a target would round --------------------------------------------------------------

// The table as a target of narrower types receives it: some columns (each narrowable one at
// random) get a type of kind's server that holds fewer values (an integer a double, a double a
// single-precision number, a decimal two fraction digits and twelve digits, a varchar half its
// length, a timestamp no fraction digits, MariaDB's long text and blob 65,535 bytes); SQLite,
// whose declared types hold any value, narrows an integer column only. A value lands in the
// narrower type as its value there (an integer as its double); fits says, per row, whether every
// value of it is held exactly.
struct TNarrowed {
  TTable table;
  std::vector<bool> fits;
  int narrowedColumns = 0;
};

inline bool DecimalFits(const QByteArray& v, int whole, int scale) {
  QByteArray s = TrimFraction(v);
  if (s.startsWith('-'))
    s = s.mid(1);
  const qsizetype dot = s.indexOf('.');
  const qsizetype w = dot < 0 ? s.size() : dot, f = dot < 0 ? 0 : s.size() - dot - 1;
  return (w <= whole || s.left(w).count('0') == w) && f <= scale;
}

inline TNarrowed Narrowed(const TTable& t, TKind k, TGenerator& g) {
  TNarrowed n;
  n.table = t;
  n.fits.assign(t.rows.size(), true);
  const bool lite = k == TKind::SQLite, maria = k == TKind::MariaDB;
  for (size_t i = 0; i < t.columns.size(); ++i) {
    TColumn& c = n.table.columns[i];
    std::function<bool(const QByteArray&)> holds;
    switch (c.cls) {
    case TClass::Int:
      c.cls = TClass::Double;
      c.declared = QString::fromLatin1(std::array<const char*, 3>{"real", "double precision", "double"}[int(k)]);
      holds = [](const QByteArray& v) {
        const qint64 x = v.toLongLong();
        const double d = double(x);
        return d >= -9223372036854775808.0 && d < 9223372036854775808.0 && qint64(d) == x;
      };
      break;
    case TClass::Double:
      if (lite)
        continue;
      c.declared = maria ? QStringLiteral("float") : QStringLiteral("real");
      holds = [](const QByteArray& v) {
        const double d = AsDouble(v);
        return std::fabs(d) <= FLT_MAX && double(float(d)) == d;
      };
      break;
    case TClass::Numeric:
      if (lite)
        continue;
      c.declared = maria ? QStringLiteral("decimal(12,2)") : QStringLiteral("numeric(12,2)");
      holds = [](const QByteArray& v) { return DecimalFits(v, 10, 2); };
      break;
    case TClass::Varchar: {
      if (lite || c.length < 2)
        continue;
      const int m = c.length / 2;
      c.length = m;
      c.declared = QStringLiteral("varchar(%1)").arg(m);
      holds = [m](const QByteArray& v) { return Chars(v) <= m; };
      break;
    }
    case TClass::Timestamp:
      if (lite)
        continue;
      c.declared = maria ? QStringLiteral("datetime") : QStringLiteral("timestamp(0)");
      holds = [](const QByteArray& v) { return v.endsWith(".000000"); };
      break;
    case TClass::Text:
    case TClass::Blob:
      if (!maria)
        continue;
      c.declared = c.cls == TClass::Text ? QStringLiteral("text") : QStringLiteral("blob");
      holds = [](const QByteArray& v) { return v.size() <= 65535; };
      break;
    default:
      continue;
    }
    if (!g.Chance(40)) {
      c = t.columns[i];
      continue;
    }
    ++n.narrowedColumns;
    for (size_t r = 0; r < t.rows.size(); ++r) {
      TValue& v = n.table.rows[r].cells[i];
      if (!v)
        continue;
      if (!holds(*v))
        n.fits[r] = false;
      else if (t.columns[i].cls == TClass::Int) {
        const double d = double(v->toLongLong());
        v = QByteArray(reinterpret_cast<const char*>(&d), sizeof d);
      }
    }
  }
  return n;
}

// The rows that fit (the ones expected in the target).
inline TTable Fitting(const TNarrowed& n) {
  TTable f;
  f.columns = n.table.columns;
  for (size_t r = 0; r < n.table.rows.size(); ++r)
    if (n.fits[r])
      f.rows.push_back(n.table.rows[r]);
  return f;
}

// ---- The data comparison ---------------------------------------------------------------------

// The data comparison of table on a against the same table on b, keyed by id: a line per row it
// reports (its status, key and differing values), and the ids of the rows it reports differing.
// Values longer than the comparison's limit are compared up to it and said so: no difference.
inline std::vector<std::string> Compared(const TSide& a, const TSide& b, const QString& table, std::set<qint64>* ids) {
  auto e = std::make_unique<TDataDifferentiator>();
  e->setConnectionA(new TDirectDB(nullptr, a.user, a.password, a.dsn, true));
  e->setConnectionB(new TDirectDB(nullptr, b.user, b.password, b.dsn, true));
  auto* h = new TDFTableHolder;
  h->tableName = table;
  h->selected = true;
  e->getTables() << h;
  e->loadTableFields(h);
  for (TDFTableField* f : h->fields)
    f->isKey = f->fieldName == QStringLiteral("id");
  QStringList lines;
  std::vector<std::string> out;
  if (!e->compareTables(QString(), lines))
    out.push_back("the comparison failed: " + e->lastError().toStdString());
  static const QRegularExpression id(QStringLiteral("id = (-?\\d+)"));
  for (const TDFResultRecord* r : e->getResults()) {
    if (r->status == DFPartlyCompared)
      continue;
    QString d;
    for (const TDFDetailResultRecord* x : r->details)
      d += x->fieldName + u':' + x->valueA.left(60) + u'/' + x->valueB.left(60) + u' ';
    out.push_back((TDataDifferentiator::statusText(r) + u'|' + r->keyClause + u'|' + d + r->errorText).toStdString());
    const QRegularExpressionMatch m = id.match(r->keyClause);
    if (m.hasMatch() && r->status == DFPartialMatch)
      ids->insert(m.captured(1).toLongLong());
  }
  return out;
}

// A value changed in one byte (a blob's, within the bytes the comparison compares, or a text's away
// from its ends, which the comparison trims) or one digit (an integer's or decimal's last); nothing
// where the value has no such place.
inline TValue Planted(const TColumn& c, const TValue& v) {
  if (!v)
    return TValue();
  QByteArray w = *v;
  switch (c.cls) {
  case TClass::Int:
  case TClass::Numeric: {
    char& d = w[w.size() - 1];
    d = d > '0' ? char(d - 1) : char(d + 1);
    return w;
  }
  case TClass::Blob:
    if (w.isEmpty())
      return TValue();
    w[std::min<qsizetype>(w.size() / 2, 1000)] ^= 0x01;
    return w;
  case TClass::Varchar:
  case TClass::Text:
    for (qsizetype i = 1; i + 1 < w.size(); ++i)
      if (uchar(w[i]) < 0x80 && std::isalnum(uchar(w[i]))) {
        w[i] = w[i] == 'q' ? 'Q' : 'q';
        return w;
      }
    return TValue();
  default:
    return TValue();
  }
}

// ---- The paths, as a table ----------------------------------------------------------------------

// What one path is given: the source table (made and checked on from), a table name of the path's
// own on to, where its files go, and the generator (for what the path picks at random).
struct TPathInput {
  const TSide& from;
  const TSide& to;
  const TTable& t;
  QString source, target;
  TTools tools;
  TGenerator& gen;
};

// What a path found: its run, every value that did not land (or a row that landed where it should
// have failed), and what else went wrong (a count, a step); empty when all is well.
struct TPathOutcome {
  TRun run;
  std::vector<TMismatch> mismatches;
  QString wrong;
  qint64 landed = -1; // of a path where rows may fail aloud: the rows that landed
  bool Failed() const { return !wrong.isEmpty() || !mismatches.empty(); }
};

inline TPathOutcome Moved(const TRun& run, TDirectDB& db, const TTable& expected, TKind k, const QString& table) {
  TPathOutcome o;
  o.run = run;
  if (!run.ok)
    o.wrong = QStringLiteral("the run failed: ") + run.failure;
  else if (run.failedRows)
    o.wrong = QStringLiteral("%1 rows failed: %2").arg(run.failedRows).arg(run.failure);
  QString error;
  o.mismatches = Check(db, expected, k, table, &error);
  if (!error.isEmpty())
    o.wrong += error;
  return o;
}

struct TPath {
  const char* name;
  // Where the path applies: a file of the source is read once per source (on the pair of the
  // source with its own driver); a script in the source's literals is replayed on its own server.
  bool (*applies)(TKind from, TKind to);
  TPathOutcome (*run)(const TPathInput& in);
};

inline bool EveryPair(TKind, TKind) { return true; }
inline bool SameServer(TKind a, TKind b) { return a == b; }

inline const std::vector<TPath>& Paths() {
  static const std::vector<TPath> paths = {
      {"transfer into an existing table", EveryPair,
       [](const TPathInput& in) {
         TDirectDB db(nullptr, in.to.user, in.to.password, in.to.dsn, true);
         TPathOutcome o;
         if (!Make(db, in.t, in.to.kind, in.target, false, &o.wrong))
           return o;
         return Moved(Transfer(in.from, in.to, in.t, in.source, in.target, in.tools.dir), db, in.t, in.to.kind,
                      in.target);
       }},
      {"transfer into a table Korvel creates", EveryPair,
       [](const TPathInput& in) {
         const TRun run = TransferCreated(in.from, in.to, in.t, in.source, in.target, in.tools.dir);
         TDirectDB db(nullptr, in.to.user, in.to.password, in.to.dsn, true);
         return Moved(run, db, in.t, in.to.kind, in.target);
       }},
      {"text export read back", SameServer,
       [](const TPathInput& in) {
         TPathOutcome o;
         const QString file = in.tools.dir + QStringLiteral("/%1.txt").arg(in.target);
         o.run = TextExport(in.from, in.t, in.source, file, QStringLiteral("\x1f"));
         if (!o.run.ok || o.run.failedRows)
           o.wrong = QStringLiteral("the export failed: ") + o.run.failure;
         QFile f(file);
         o.mismatches = f.open(QIODevice::ReadOnly) ? CheckExport(f.readAll(), in.t, '\x1f')
                                                    : std::vector<TMismatch>{{0, -1, QByteArray("a file"), TValue()}};
         return o;
       }},
      {"korvel -q ... -o read back", SameServer,
       [](const TPathInput& in) {
         TPathOutcome o;
         const QString file = in.tools.dir + QStringLiteral("/%1.out").arg(in.target);
         o.run = Unattended(in.from, in.t, in.source, file, in.tools);
         if (!o.run.ok) {
           o.wrong = o.run.failure;
           return o;
         }
         QFile f(file);
         o.mismatches = f.open(QIODevice::ReadOnly) ? CheckUnattended(f.readAll(), in.t)
                                                    : std::vector<TMismatch>{{0, -1, QByteArray("a file"), TValue()}};
         return o;
       }},
      {"INSERT script run statement by statement, as the query window runs it", SameServer,
       [](const TPathInput& in) {
         TPathOutcome o;
         TDirectDB db(nullptr, in.to.user, in.to.password, in.to.dsn, true);
         if (!Make(db, in.t, in.to.kind, in.target, false, &o.wrong))
           return o;
         TDirectDB sdb(nullptr, in.from.user, in.from.password, in.from.dsn, true);
         TExportToScript settings;
         settings.SetQuery(SelectAll(in.t, in.source));
         settings.SetTableName(in.target);
         TScriptText text;
         o.run.ok = GenerateInsertScript(settings, &sdb, text, nullptr) == int(in.t.rows.size());
         if (!o.run.ok)
           o.wrong = QStringLiteral("the script does not hold every row");
         QString rest = QString::fromUtf8(text.Text());
         while (!rest.isEmpty()) {
           const QString piece = StripSQLComments(SplitAtTerminatorLine(rest, false)).trimmed();
           QString error;
           if (!piece.isEmpty() && !Exec(db, piece, &error))
             o.wrong += error + u'\n';
         }
         QString error;
         o.mismatches = Check(db, in.t, in.to.kind, in.target, &error);
         o.wrong += error;
         return o;
       }},
      {"INSERT script replayed by the server's own client", SameServer,
       [](const TPathInput& in) {
         const TRun run = ClientScript(in.from, in.to, in.t, in.source, in.target, in.tools);
         TDirectDB db(nullptr, in.to.user, in.to.password, in.to.dsn, true);
         return Moved(run, db, in.to.kind == TKind::SQLite ? SqliteShellReads(in.t) : in.t, in.to.kind, in.target);
       }},
      {"transfer of values a target would round", EveryPair,
       [](const TPathInput& in) {
         TPathOutcome o;
         const TNarrowed n = Narrowed(in.t, in.to.kind, in.gen);
         TDirectDB db(nullptr, in.to.user, in.to.password, in.to.dsn, true);
         if (!Make(db, n.table, in.to.kind, in.target, false, &o.wrong))
           return o;
         o.run = Transfer(in.from, in.to, in.t, in.source, in.target, in.tools.dir);
         const qint64 failing = std::count(n.fits.begin(), n.fits.end(), false);
         if (failing && o.run.ok && !o.run.failedRows)
           o.wrong = QStringLiteral("%1 rows hold a value the target cannot, and the run says nothing").arg(failing);
         QString error;
         // A row whose values the target holds may still fail aloud (a value the transfer cannot
         // tell the target holds): it is missing, and counted.
         qint64 alsoFailed = 0;
         for (const TMismatch& m : Check(db, Fitting(n), in.to.kind, in.target, &error)) {
           if (m.column < 0 && m.expected == QByteArray("row") && !m.got)
             ++alsoFailed;
           else
             o.mismatches.push_back(m);
         }
         o.wrong += error;
         // Every missing row failed aloud; a run that stopped (the error limit) sent no more rows.
         const qint64 missing = failing + alsoFailed;
         if (o.run.ok ? o.run.failedRows != missing : o.run.failedRows > missing)
           o.wrong += QStringLiteral("; %1 rows failed, %2 are missing").arg(o.run.failedRows).arg(missing);
         o.landed = qint64(n.fits.size()) - failing - alsoFailed;
         return o;
       }},
      {"data comparison of a copy, then with planted changes", EveryPair,
       [](const TPathInput& in) {
         TPathOutcome o;
         TDirectDB db(nullptr, in.to.user, in.to.password, in.to.dsn, true);
         // The copy has the source's name (the comparison pairs tables by name): it is made on
         // the target database by the generator's own statements.
         if (!Make(db, in.t, in.to.kind, in.source, true, &o.wrong))
           return o;
         std::set<qint64> ids;
         const std::vector<std::string> same = Compared(in.from, in.to, in.source, &ids);
         for (const std::string& line : same)
           o.wrong += QStringLiteral("the copy differs: ") + QString::fromStdString(line) + u'\n';
         std::map<qint64, QByteArray> changed; // the row's id, and its column's change
         for (const TRow& r : in.t.rows) {
           if (changed.size() == 6 || in.gen.Below(4) != 0)
             continue;
           const size_t c = in.gen.Below(in.t.columns.size());
           const TValue v = Planted(in.t.columns[c], r.cells[c]);
           if (!v)
             continue;
           if (!Exec(db,
                     QStringLiteral("UPDATE %1 SET %2 = %3 WHERE id = %4")
                         .arg(in.source, ColumnName(int(c)), Literal(in.t.columns[c], v, in.to.kind))
                         .arg(r.id),
                     &o.wrong))
             return o;
           changed[r.id] = ColumnName(int(c)).toLatin1() + " (" + ClassName(in.t.columns[c].cls) + ") from " +
                           Shown(r.cells[c], 60) + " to " + Shown(v, 60);
         }
         ids.clear();
         const std::vector<std::string> found = Compared(in.from, in.to, in.source, &ids);
         for (const auto& [id, change] : changed)
           if (!ids.count(id))
             o.mismatches.push_back({id, -1, "reported as changed: " + change, QByteArray("not reported")});
         for (qint64 id : ids)
           if (!changed.count(id))
             o.mismatches.push_back({id, -1, QByteArray("not reported"), QByteArray("reported as changed")});
         return o;
       }},
  };
  return paths;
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
