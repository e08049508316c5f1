// TDataDifferentiator: tables and columns, names, value comparison, the lookup in B, the passes
// and the run. The report writers are in DataDiffReport.cpp, the template file in
// DataDiffTemplate.cpp.
#include "compare/DataDiffEngine.h"

#include "core/TableLookup.h"

#include "core/Glob.h"
#include "core/SessionZone.h"
#include "core/SerialWorker.h"
#include "core/SqlText.h"
#include "core/Tdbobjects.h"
#include "core/Todbc.h"
#include "core/TodbcRecords.h"
#include "core/DeclaredTypes.h"
#include "core/LongValues.h"
#include "core/RowPages.h"
#include "core/ValueIO.h"
#include "export/ExpToScriptGen.h"
#include "platform/Messages.h"

#include <QElapsedTimer>
#include <QScopeGuard>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace {

const QString StopText = QStringLiteral("Terminating DB Diff routine as per user's request");
// Values are compared up to this many bytes; a longer value is compared by its first bytes, and its
// row's record says so.
constexpr int MaxValueLength = 32000;
// Values are read a few bytes further, so that a longer value is told apart from one of exactly
// MaxValueLength bytes (a reader may leave out an incomplete UTF-8 sequence at the end of what it read).
constexpr int ReadLength = MaxValueLength + 8;
// A detail shows at most this many characters of a value.
constexpr int MaxShownChars = 255;
// A detail line of progress every this many rows.
constexpr qint32 ProgressEvery = 100;
// Messages are pumped at least this often while rows are compared (and after every progress line).
constexpr qint64 PumpIntervalMs = 20;
// Lookup statements kept per table, one per pattern of NULL keys; beyond that the patterns other
// than "no NULL key" are freed and prepared again on need.
constexpr size_t MaxLookupShapes = 16;
// Pivot rows looked up in B by one statement (more where each row is looked up through an index of
// B), and the most parameters one statement binds (psqlODBC fails a statement of 8,000).
constexpr int LookupBlockRows = 500;
constexpr int IndexedBlockRows = 2000;
constexpr int MaxBlockParameters = 4000;
// A block of pivot rows ends early when its values take this many bytes.
constexpr qsizetype MaxBlockBytes = 4 * 1024 * 1024;
// The same lookup error this many rows in a row fails the table.
constexpr int MaxRepeatedErrors = 10;
// What a block statement gives for B's NULL in a column whose same values it gives as NULL: the
// mark byte of the packed form before a byte that never follows it there.
constexpr QByteArrayView SameNull("\x01\x03", 2);

inline bool Ok(SQLRETURN rc) { return rc == SQL_SUCCESS || rc == SQL_SUCCESS_WITH_INFO; }

qint64 Now() {
  static QElapsedTimer clock;
  if (!clock.isValid())
    clock.start();
  return clock.elapsed();
}

bool IsApproximate(qint16 sqlType) { return sqlType == SQL_REAL || sqlType == SQL_FLOAT || sqlType == SQL_DOUBLE; }

bool IsTimeOnly(qint16 sqlType) { return sqlType == SQL_TYPE_TIME || sqlType == SQL_TIME; }

bool IsDateOnly(qint16 sqlType) { return sqlType == SQL_TYPE_DATE || sqlType == SQL_DATE; }

// Digits after the point of a decimal or a timestamp text (0 without a point).
int FractionDigits(QByteArrayView v) {
  const qsizetype dot = v.indexOf('.');
  if (dot < 0)
    return 0;
  int n = 0;
  for (qsizetype i = dot + 1; i < v.size() && v[i] >= '0' && v[i] <= '9'; ++i)
    ++n;
  return n;
}

// A row position of a block's answer (a positive number of at most 9 digits); 0 for anything else.
qsizetype Position(QByteArrayView v) {
  v = TDataDifferentiator::trimmed(v);
  if (v.isEmpty() || v.size() > 9)
    return 0;
  qsizetype p = 0;
  for (char c : v) {
    if (c < '0' || c > '9')
      return 0;
    p = p * 10 + (c - '0');
  }
  return p;
}

// A value as a detail shows it: at most MaxShownChars characters.
QString Shown(QByteArrayView v, bool& cut) {
  QString s = QString::fromUtf8(v);
  cut = s.size() > MaxShownChars;
  if (cut)
    s.truncate(MaxShownChars);
  return s;
}

// A date-time value as the instant it names: "[Y]YYYY-MM-DD", "HH:MM:SS[.fraction]" or both joined
// by a blank or "T", with a zone offset after the time ("Z", "+HH", "+HH:MM", "+HHMM", "+HH:MM:SS",
// or "-" for "+") and " BC" at the end, as PostgreSQL writes them.
struct TInstant {
  bool hasDate = false, hasTime = false, hasOffset = false, bc = false;
  int yearDigits = 0;
  int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0; // as written
  qint64 days = 0;        // since 1970-01-01, proleptic Gregorian (a year BC counted as astronomers do)
  qint64 seconds = 0;     // of the day as written
  quint32 fraction = 0;   // billionths of a second
  qint64 offset = 0;      // seconds east of UTC
};

// Days since 1970-01-01 of a proleptic Gregorian date.
qint64 DaysFromCivil(qint64 y, int m, int d) {
  y -= m <= 2 ? 1 : 0;
  const qint64 era = (y >= 0 ? y : y - 399) / 400;
  const qint64 yoe = y - era * 400;
  const qint64 doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const qint64 doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}

bool ParseInstant(QByteArrayView v, TInstant& t) {
  v = TDataDifferentiator::trimmed(v);
  t = TInstant();
  // " BC" ends a date of the era before year 1.
  const bool bc = t.bc = v.endsWith(" BC");
  if (bc)
    v.chop(3);
  qsizetype i = 0;
  auto digits = [&v, &i](qsizetype count, int& out) {
    if (i + count > v.size())
      return false;
    out = 0;
    for (qsizetype k = 0; k < count; ++k) {
      const char c = v[i + k];
      if (c < '0' || c > '9')
        return false;
      out = out * 10 + (c - '0');
    }
    i += count;
    return true;
  };
  auto sep = [&v, &i](char c) { return i < v.size() && v[i] == c ? (++i, true) : false; };
  qsizetype yearDigits = 0;
  while (yearDigits < v.size() && v[yearDigits] >= '0' && v[yearDigits] <= '9')
    ++yearDigits;
  if (yearDigits >= 4 && yearDigits <= 7 && yearDigits < v.size() && v[yearDigits] == '-') {
    int& y = t.year;
    int& m = t.month;
    int& d = t.day;
    if (!digits(yearDigits, y) || !sep('-') || !digits(2, m) || !sep('-') || !digits(2, d) || m < 1 || m > 12 ||
        d < 1 || d > 31)
      return false;
    t.hasDate = true;
    t.yearDigits = int(yearDigits);
    // Year 1 BC is year 0 of the astronomers' count.
    t.days = DaysFromCivil(bc ? 1 - qint64(y) : qint64(y), m, d);
    if (i < v.size() && !sep(' ') && !sep('T'))
      return false;
    if (i == v.size())
      return true;
  } else if (bc) {
    return false;
  }
  int& h = t.hour;
  int& mi = t.minute;
  int& s = t.second;
  if (!digits(2, h) || !sep(':') || !digits(2, mi) || !sep(':') || !digits(2, s) || h > 24 || mi > 59 || s > 60)
    return false;
  t.hasTime = true;
  t.seconds = h * 3600 + mi * 60 + s;
  if (sep('.')) {
    int n = 0;
    for (; i < v.size() && v[i] >= '0' && v[i] <= '9'; ++i)
      if (n < 9) {
        t.fraction = t.fraction * 10 + quint32(v[i] - '0');
        ++n;
      }
    if (n == 0)
      return false;
    for (; n < 9; ++n)
      t.fraction *= 10;
  }
  if (sep('Z')) {
    t.hasOffset = true;
  } else if (i < v.size() && (v[i] == '+' || v[i] == '-')) {
    const bool west = v[i++] == '-';
    int oh = 0, om = 0, os = 0;
    if (!digits(2, oh))
      return false;
    if (sep(':')) {
      if (!digits(2, om) || (sep(':') && !digits(2, os)))
        return false;
    } else if (i < v.size() && !digits(2, om)) {
      return false;
    }
    t.hasOffset = true;
    t.offset = (west ? -1 : 1) * (oh * 3600 + om * 60 + os);
  }
  return i == v.size();
}

// An instant written with its date and offset as its seconds since 1970 in UTC, a text with nine
// fraction digits, into out (size bytes); its length, or 0 where the value names no instant a
// MariaDB TIMESTAMP can hold (no date or offset, BC, before 1970).
int InstantSeconds(QByteArrayView v, char* out, size_t size) {
  TInstant t;
  if (!ParseInstant(v, t) || !t.hasDate || !t.hasOffset || t.bc)
    return 0;
  const qint64 seconds = t.days * 86400 + t.seconds - t.offset;
  if (seconds < 0)
    return 0;
  const int n = std::snprintf(out, size, "%lld.%09u", static_cast<long long>(seconds), unsigned(t.fraction));
  return n > 0 && size_t(n) < size ? n : 0;
}

// The bytes of a binary value: as they are (raw), or from its hex digits of either case, bare or
// inside X'..' (the SQLite driver gives a blob it reads itself so), into scratch. False when the
// value is no pairs of hex digits.
bool BytesOf(QByteArrayView v, bool raw, QByteArray& scratch, QByteArrayView& bytes) {
  if (raw) {
    bytes = v;
    return true;
  }
  if (v.startsWith("X'") && v.endsWith("'") && v.size() >= 3)
    v = v.sliced(2, v.size() - 3);
  qsizetype n = 0;
  scratch.resize(v.size() / 2);
  if (!DecodeHex(v, scratch.data(), n))
    return false;
  bytes = QByteArrayView(scratch.constData(), n);
  return true;
}

// A binary value cut to the bytes compared (limit bytes); cut says whether it was longer.
QByteArrayView CutBinary(QByteArrayView v, bool raw, qsizetype limit, bool& cut) {
  if (!raw && v.startsWith("X'") && v.endsWith("'") && v.size() >= 3)
    v = v.sliced(2, v.size() - 3);
  const qsizetype n = raw ? limit : 2 * limit;
  cut = v.size() > n;
  return cut ? v.first(n) : v;
}

// ---- The part of a long value that is read ------------------------------------------------------
//
// A text or binary value is compared up to MaxValueLength bytes, so a long one is read only in
// part: its first ComparedPart characters (a binary value's bytes), cut by the server where the
// value's length says that it is longer (PostgreSQL's and MariaDB's octet length and SQLite's
// length of a blob, which the server has without loading the value; SQLite counts a text's length
// in characters, loading it for the while). A character is at least a byte: the part holds every
// byte that is compared (binary values given as hex digits compare half as many bytes), and it is
// longer than MaxValueLength bytes exactly where the value is, so that the comparison, its details
// and its "Compared in part" records are those of the whole value. A value of another class or a
// short one is read as before, in its own form. Keys are never cut: a row is looked up by its whole
// key. One function per server tells a long value; the part is ValueStart's (core/ValueIO.h), and
// ComparedRead picks the server's.
constexpr int ComparedPart = MaxValueLength + 1;

// The read form of a value, given the expression of the value.
using TReadForm = std::function<QString(const QString&)>;

// SQLite: any column may hold a value of any class, so only a text or a blob (typeof, which does
// not load the value) longer than ComparedPart characters or bytes is cut, keeping its class
// (substr gives a text of a text, a blob of a blob), and read in the form of its column as before.
// SQLite loads a value anew for each place an expression names it, and holds what it loaded until
// the next row: so the part is made once, in a subquery of its own that the form reads (OFFSET
// keeps SQLite from writing the part into each place of the form). A text that holds a NUL byte
// comes as hex digits of its bytes: its part (before the NUL, which length does not count past)
// gets a NUL after it, so that it comes so still.
QString SqliteComparedRead(const QString& e, const TReadForm& form) {
  const QString length = QString::number(ComparedPart);
  const QString part = ValueStart(TValueServer::SQLite, e, ComparedPart);
  return QStringLiteral("CASE WHEN typeof(") + e + QStringLiteral(") IN ('text', 'blob') AND length(") + e +
         QStringLiteral(") > ") + length + QStringLiteral(" THEN (SELECT ") + form(QStringLiteral("korvel_part")) +
         QStringLiteral(" FROM (SELECT CASE WHEN typeof(") + e + QStringLiteral(") = 'text' AND instr(") + e +
         QStringLiteral(", char(0)) THEN ") + part + QStringLiteral(" || char(0) ELSE ") + part +
         QStringLiteral(" END AS korvel_part LIMIT -1 OFFSET 0)) ELSE ") + form(e) + QStringLiteral(" END");
}

// PostgreSQL: a text cut by characters, a bytea by bytes (both stay of their type).
QString PgComparedRead(const QString& e) {
  return QStringLiteral("CASE WHEN octet_length(") + e + QStringLiteral(") > ") + QString::number(MaxValueLength) +
         QStringLiteral(" THEN ") + ValueStart(TValueServer::PostgreSQL, e, ComparedPart) + QStringLiteral(" ELSE ") + e +
         QStringLiteral(" END");
}

// MariaDB: LEFT cuts a text by characters, a binary string by bytes.
QString MariaComparedRead(const QString& e) {
  return QStringLiteral("CASE WHEN OCTET_LENGTH(") + e + QStringLiteral(") > ") + QString::number(MaxValueLength) +
         QStringLiteral(" THEN ") + ValueStart(TValueServer::MariaDB, e, ComparedPart) + QStringLiteral(" ELSE ") + e +
         QStringLiteral(" END");
}

// Whether a MariaDB column of a result may hold a text or binary value of more than MaxValueLength
// bytes (a character takes at most four).
bool MariaMayBeLong(const TDBFields& f) {
  switch (f.SQLType) {
  case SQL_CHAR:
  case SQL_VARCHAR:
  case SQL_LONGVARCHAR:
  case SQL_WCHAR:
  case SQL_WVARCHAR:
  case SQL_WLONGVARCHAR:
  case SQL_BINARY:
  case SQL_VARBINARY:
  case SQL_LONGVARBINARY:
    return f.Size <= 0 || f.Size > MaxValueLength / 4;
  default:
    return false;
  }
}

// How a column that is not a key is read for the comparison (column as its server declares it, e
// the reference to it): form of the value, or of its part where it is a long text or binary value.
// shortOnly: the table holds no value longer than the part (SqliteHoldsNoValueOver), read in its
// own form without the test.
QString ComparedRead(TValueServer server, const TDBFields& column, const QString& e, const TReadForm& form,
                     bool shortOnly = false) {
  switch (server) {
  case TValueServer::SQLite:
    return shortOnly ? form(e) : SqliteComparedRead(e, form);
  case TValueServer::PostgreSQL:
    return form(PgMayBeLong(column) ? PgComparedRead(e) : e);
  case TValueServer::MariaDB:
    return form(MariaMayBeLong(column) ? MariaComparedRead(e) : e);
  default:
    return form(e);
  }
}

// Whether v is a decimal as SQLite shows a double (SqliteShownDouble) that has a fraction of at most
// four places (not all zeros) and at most fifteen digits, below 10^11: the packed form of SQLite's
// double nearest to it is v itself, and no integer equals that double.
bool ShortFraction(QByteArrayView v) {
  const qsizetype n = v.size();
  qsizetype i = n > 0 && v[0] == '-' ? 1 : 0;
  const qsizetype whole = i;
  while (i < n && v[i] >= '0' && v[i] <= '9')
    ++i;
  const qsizetype wholeDigits = i - whole;
  if (wholeDigits == 0 || wholeDigits > 11 || (wholeDigits > 1 && v[whole] == '0') || i >= n || v[i] != '.')
    return false;
  const qsizetype fraction = ++i;
  while (i < n && v[i] >= '0' && v[i] <= '9')
    ++i;
  const qsizetype places = i - fraction;
  if (i != n || places == 0 || places > 4 || v[n - 1] == '0')
    return false;
  qsizetype lead = 0; // zeros a value below 1 has before its first digit
  if (wholeDigits == 1 && v[whole] == '0')
    while (lead < places && v[fraction + lead] == '0')
      ++lead;
  const qsizetype significant = (wholeDigits == 1 && v[whole] == '0') ? places - lead : wholeDigits + places;
  return significant <= 15;
}

// Whether a PostgreSQL column may hold instants that its text writes in the session's zone and
// that are not compared as instants: an array, a range, a multirange or a row of timestamptz,
// which psqlODBC describes as of a type it does not know ("unknown"), as it does every array,
// range and row.
bool InstantsInZone(TValueServer server, const TDBFields& column) {
  if (server != TValueServer::PostgreSQL || NamesInstants(server, column))
    return false;
  const QString t = column.TypeName.toLower();
  return t == QLatin1String("unknown") || t.contains(QLatin1String("tstz")) || t.contains(QLatin1String("timestamptz")) ||
         t.contains(QLatin1String("with time zone"));
}

// Whether the text of a column of a PostgreSQL query follows the session's settings: instants in
// its zone (InstantsInZone), an interval, alone or in an array, range or row, in its
// IntervalStyle (psqlODBC describes an interval as a varchar of no type name: the server's own
// types of the query say).
bool WrittenBySession(TDirectDB* db, TValueServer server, const QList<TDBFields*>& declared, const QString& sql) {
  if (std::any_of(declared.cbegin(), declared.cend(), [server](const TDBFields* f) { return InstantsInZone(server, *f); }))
    return true;
  QStringList types;
  return server == TValueServer::PostgreSQL && ReadResultTypes(db, sql, &types) &&
         std::any_of(types.cbegin(), types.cend(),
                     [](const QString& t) { return t.contains(QLatin1String("interval"), Qt::CaseInsensitive); });
}

} // namespace

// ---- The pivot's rows of one block -------------------------------------------------------------

// The values of up to a block of pivot rows, copied from the pivot's reader: a block is looked up in
// B after its rows were read. The values lie one after another in one buffer, which does not move
// while the block is looked up (the lookups bind their key values from it).
class TPivotBlock {
public:
  explicit TPivotBlock(int columns) : columns(columns) {}
  int rows() const { return count; }
  qsizetype bytes() const { return data.size(); }
  void clear() {
    data.clear();
    cells.clear();
    count = 0;
  }
  // The columns (from 0) read with their class (core/ValueIO.h, SQLite's keys), each with the class
  // its column is declared with: their values are kept as their texts (ExportText), with their
  // class.
  void setTagged(std::vector<char> flags, std::vector<TValueClass> declared) {
    tagged = std::move(flags);
    declaredClasses = std::move(declared);
  }
  // Copies the reader's fetched row.
  void add(TRowReader& reader) {
    for (int c = 1; c <= columns; ++c) {
      bool null = false, failed = false;
      QByteArrayView v = reader.Value(c, &null, &failed);
      keep(c, v, null, failed);
    }
    ++count;
  }
  // Copies the reader's fetched row, read as one value (SqliteRowOf), taken apart by row: each
  // value as the column's own reader gives it, up to as many bytes.
  void add(TRowReader& reader, TSqliteRow& row) {
    bool null = false, failed = false;
    const QByteArrayView whole = reader.Value(1, &null, &failed);
    const bool split = !failed && !null && row.Split(whole, columns, false);
    for (int c = 1; c <= columns; ++c) {
      if (!split) {
        keep(c, QByteArrayView(), false, true);
        continue;
      }
      const TValueCell& cell = row.Cell(c - 1);
      // A packed value as the packed form gives it; a value read with its class as it is.
      const bool withClass = size_t(c - 1) < tagged.size() && tagged[size_t(c - 1)];
      const QByteArrayView v = withClass ? cell.bytes : PackedRowCell(cell, packedScratch);
      keep(c, v.first(std::min<qsizetype>(v.size(), ReadLength)), cell.cls == TValueClass::Null, false);
    }
    ++count;
  }
  // The class of a value of a column read with its class; Null for the others.
  TValueClass cls(int row, int column) const { return cells[size_t(row) * size_t(columns) + size_t(column - 1)].cls; }
  // The value of column (from 1) of row (from 0).
  QByteArrayView value(int row, int column, bool* null = nullptr, bool* failed = nullptr) const {
    const TCell& c = cells[size_t(row) * size_t(columns) + size_t(column - 1)];
    if (null)
      *null = (c.flags & 1) != 0;
    if (failed)
      *failed = (c.flags & 2) != 0;
    return QByteArrayView(data.constData() + c.offset, c.size);
  }

private:
  // Keeps the value of column c (from 1).
  void keep(int c, QByteArrayView v, bool null, bool failed) {
    TValueClass cls = TValueClass::Null;
    if (!failed && !null && size_t(c - 1) < tagged.size() && tagged[size_t(c - 1)]) {
      const TValueCell cell = Cell(v, false, true, declaredClasses[size_t(c - 1)]);
      cls = cell.cls;
      v = ExportText(cell, scratch);
    }
    cells.push_back(TCell{data.size(), v.size(), quint8((null ? 1 : 0) | (failed ? 2 : 0)), cls});
    if (!v.isEmpty())
      data.append(v.data(), v.size());
  }

  struct TCell {
    qsizetype offset, size;
    quint8 flags; // 1 NULL, 2 not read
    TValueClass cls;
  };
  int columns;
  int count = 0;
  QByteArray data;
  std::vector<TCell> cells;
  std::vector<char> tagged;
  std::vector<TValueClass> declaredClasses;
  QByteArray scratch, packedScratch;
};

// The values of a row B gave: the reader's columns, or those of a row read as one value (taken
// apart by row), each up to as many bytes as the reader gives.
class TFetchedRow {
public:
  explicit TFetchedRow(TRowReader& reader) : reader(&reader) {}
  explicit TFetchedRow(const TSqliteRow& row) : row(&row) {}
  // Column from 1.
  QByteArrayView Value(int column, bool* null, bool* failed) const {
    if (reader)
      return reader->Value(column, null, failed);
    const TValueCell& c = row->Cell(column - 1);
    if (null)
      *null = c.cls == TValueClass::Null;
    if (failed)
      *failed = false;
    return c.bytes.first(std::min<qsizetype>(c.bytes.size(), ReadLength));
  }

private:
  TRowReader* reader = nullptr;
  const TSqliteRow* row = nullptr;
};

namespace {

// Whether a lookup's error says that B cannot answer any lookup of the table: the connection is
// gone (class 08), or the table, its schema or a column does not exist there.
bool EndsTheTable(const QString& sqlState, const QString& message) {
  static const QStringList missing = {QStringLiteral("42P01"), QStringLiteral("42S02"), QStringLiteral("3F000"),
                                      QStringLiteral("42703"), QStringLiteral("42S22")};
  return sqlState.startsWith(QLatin1String("08")) || missing.contains(sqlState) ||
         message.contains(QLatin1String("no such table"), Qt::CaseInsensitive) ||
         message.contains(QLatin1String("no such column"), Qt::CaseInsensitive);
}

// The diagnostics of a failed call on stmt, read without a box (a failed table is said once, by the
// run), and whether they end the table.
QString ReadError(TDirectDB* db, SQLHSTMT stmt, bool* fatal) {
  const bool silent = db->IsSilent();
  db->SetSilent(true);
  // A server's message may quote a bound value: never a raw byte in a message.
  const QString text = MessageValue(db->GetErrorText(SQL_HANDLE_STMT, stmt).toUtf8());
  db->SetSilent(silent);
  if (fatal) {
    *fatal = false;
    for (const TDBErrorRecord& r : db->GetErrorList())
      *fatal = *fatal || EndsTheTable(r.sqlState, r.message);
  }
  return text;
}

// A value of a column of bits as the digits of the number it holds (kind 'm' a MariaDB BIT's
// bytes, 'p' a PostgreSQL bit string's binary digits), as the transfer reads it; a value of
// another column (kind 0), or one that holds no such number, as it is.
QByteArrayView BitNumber(char kind, QByteArrayView v, QByteArray& scratch) {
  if (kind == 'm' ? BitValueDigits(v, scratch) : kind == 'p' ? BitStringDigits(v, scratch) : false)
    return scratch;
  return v;
}

// A number's digits as the binary digits of a PostgreSQL bit string of bits digits (a bit varying,
// bits 0: as few as hold it); false where it is no such number.
bool BitStringFor(QByteArrayView digits, int bits, QByteArray& out) {
  if (!BitStringOf(digits, bits > 0 ? bits : 64, out))
    return false;
  if (bits <= 0) {
    const qsizetype first = out.indexOf('1');
    out.remove(0, first < 0 ? out.size() - 1 : first);
  }
  return true;
}

} // namespace

// ---- The lookup in B ---------------------------------------------------------------------------

// The prepared lookups of one table in B.
//
// Blocks: the pivot rows whose keys hold no NULL are looked up a block at a time, with one statement
// per block size: the block's keys are bound as the rows of a VALUES list, each with its position in
// the block, and the list is joined to B's table on the key columns. The answer carries the
// position of the pivot row each of B's rows was found for, so B's rows are matched to the pivot
// rows by the server's own equality (its collations, its padding of fixed-length texts, its
// conversions between numbers and texts); the program never compares keys. On PostgreSQL and
// MariaDB the list is typed by B's key columns (a first row of empty subqueries of them), so that a
// key compares with the column exactly as a parameter in "key = ?" does (on MariaDB with the
// column's collation); on SQLite a VALUES column has no affinity, as a parameter has none. MariaDB
// names the columns of a VALUES list after its first row, so there the list is a WITH whose columns
// are named as PostgreSQL's and SQLite's are (column1, column2, ...). Other drivers look every row
// up alone.
//
// Rows alone: one statement per pattern of NULL keys (a NULL key is looked up with IS NULL), for the
// rows with a NULL key, for every row on other drivers, and for a block whose statement failed.
//
// Values are bound as parameters from the pivot block (texts in place, date-time values as ODBC
// structures held here, binary keys as their bytes, decoded here from the hex digits a driver gave);
// nothing of a value reaches the SQL text.
class TDataDifferentiator::TLookup {
public:
  struct TShape {
    SQLHSTMT stmt = SQL_NULL_HSTMT;
    std::unique_ptr<TRowReader> reader;
    // SQLite's keys: how each parameter was bound last (its C type and buffer), so that a parameter
    // bound the same way is not bound again (the driver reads the buffers when the statement runs).
    // A parameter of bytes is bound again all the same (but for a NULL, whose length stays): the
    // driver keeps the length it read at the statement's first execution until it is bound again.
    struct TBound {
      SQLSMALLINT cType = 0;
      const void* data = nullptr;
      SQLLEN size = -1;
    };
    std::vector<TBound> bound;
    // A block statement whose answer gives NULL for a key of B whose text is the bound key's
    // (keySame 1), or for a value that is the pivot's (keySame 2, where a NULL of B comes as
    // SameNull): the pivot's value stands for it.
    std::vector<char> keySame;
    // A block statement whose answer's rows come as one value each (SqliteRowOf): the position
    // first, then B's columns.
    bool wholeRows = false;
    // The parameters an instant key (instantKeys) takes: one in a block's list, one per place its
    // seconds stand in the condition of a lookup of one row (see instantEquals).
    int instantMarkers = 1;
    // A block statement with an instant key: its rows it does not find are looked up alone, which
    // finds every instant (see instantEquals).
    bool missedAlone = false;
  };
  // None: every row alone; Values: SQLite's list; TypedValues: PostgreSQL's typed list;
  // NamedValues: MariaDB's typed list in a WITH of named columns.
  enum class TBlocks { None, Values, TypedValues, NamedValues };

  TLookup(TDirectDB* db, const QString& otherName, const QStringList& listB, const QStringList& keyNames,
          const QList<int>& keyColumns, const QList<TDFRunTimeColumnData>& columns, bool keyIndexed)
      : db(db), otherName(otherName), listB(listB), keyNames(keyNames), keyColumns(keyColumns), columns(columns) {
    const QString dbms = db->GetDBMSName();
    // SQLite keeps date-time values as the text they were written with, and its driver writes a
    // bound timestamp structure as text with milliseconds: there a timestamp key is looked up by
    // its text, which is compared as stored.
    stampsAsText = dbms.compare(QStringLiteral("SQLite"), Qt::CaseInsensitive) == 0;
    // SQLite's keys go as the class they have: each takes two parameters, its text's bytes (made a
    // text again) or its number or bytes (see bind).
    keysByClass = stampsAsText;
    noNulTexts = dbms.compare(QStringLiteral("PostgreSQL"), Qt::CaseInsensitive) == 0;
    if (stampsAsText)
      blocks = TBlocks::Values;
    else if (dbms.compare(QStringLiteral("PostgreSQL"), Qt::CaseInsensitive) == 0)
      blocks = TBlocks::TypedValues;
    else if (dbms.contains(QStringLiteral("MariaDB"), Qt::CaseInsensitive))
      blocks = TBlocks::NamedValues;
    indexed = keyIndexed && blocks == TBlocks::TypedValues;
    // On SQLite both ways, a block binds the pivot's packed values of the other columns too, and B
    // gives NULL for a value that is the same (see blockSql).
    if (blocks == TBlocks::Values)
      for (qsizetype i = 0; i < columns.size(); ++i)
        if (!columns.at(i).isKey && columns.at(i).packedA && columns.at(i).packedB)
          sameColumns.push_back(int(i));
    // SQLite's block answers come as one value per row, where each column of B is read in a form
    // that is never a blob (a key read as it is may be one).
    rowsWhole = blocks == TBlocks::Values &&
                std::all_of(columns.begin(), columns.end(), [](const TDFRunTimeColumnData& c) { return c.packedB; });
    const int keys = int(std::max<qsizetype>(keyColumns.size(), 1)) * (keysByClass ? 2 : 1) + int(sameColumns.size());
    blockSize = blocks == TBlocks::None ? 1 : std::max(1, std::min(indexed ? IndexedBlockRows : LookupBlockRows, MaxBlockParameters / keys));
  }
  ~TLookup() {
    clear(singles, false);
    clear(blockShapes, false);
  }
  TLookup(const TLookup&) = delete;
  TLookup& operator=(const TLookup&) = delete;

  // How B's column i is read, from the reference ref to it (a name, or b.name in a block): an
  // expression without a name (it may stand inside CASE); the reference itself unless set.
  std::function<QString(int i, const QString& ref)> readColumn = [](int, const QString& ref) { return ref; };
  // Per key (in the order of keyNames), set before the first statement: whether the key names an
  // instant and B's column is a MariaDB TIMESTAMP. MariaDB reads a date-time as the local time of
  // the session's zone and ignores an offset written with it, so such a key is bound as its
  // seconds since 1970 in UTC (bindInstant) and found as the instant it names, whatever the zones
  // of the two sessions (instantEquals).
  std::vector<char> instantKeys;

  // Pivot rows per block statement (1: every row alone).
  int blockRows() const { return blocks == TBlocks::None ? 1 : blockSize; }
  // Whether B's statements are run by a server (PostgreSQL, MariaDB), not in the driver's own process.
  bool onServer() const { return blocks == TBlocks::TypedValues || blocks == TBlocks::NamedValues; }
  // A block statement that failed where its rows alone did not: the rest of the table goes alone.
  void blocksOff() { blocks = TBlocks::None; }

  // How row of the block is looked up: 0 in its block, 1 alone (a NULL key), 2 not at all (error
  // says why).
  int keyState(const TPivotBlock& a, int row, QString* error = nullptr) const {
    int state = 0;
    for (int column : keyColumns) {
      bool null = false, failed = false;
      const QByteArrayView v = a.value(row, column, &null, &failed);
      const QString& name = columns.at(column - 1).columnName;
      if (failed) {
        if (error)
          *error = QStringLiteral("The key value of ") + name + QStringLiteral(" could not be read.");
        return 2;
      }
      if (!null && v.size() > MaxValueLength) {
        if (error)
          *error = QStringLiteral("The key value of ") + name +
                   QStringLiteral(" is longer than %1 bytes: the row could not be looked up.").arg(MaxValueLength);
        return 2;
      }
      // PostgreSQL's texts hold no NUL byte: no row of B holds such a key, and the driver would
      // look up the text up to it.
      if (!null && noNulTexts && !columns.at(column - 1).isBinary && v.contains('\0')) {
        if (error)
          *error = QStringLiteral("The key value of ") + name +
                   QStringLiteral(" holds a NUL byte, which PostgreSQL's texts do not hold: the row could not be looked up.");
        return 2;
      }
      if (null)
        state = 1;
    }
    return state;
  }

  // The statement that looks one row up for a pattern of NULL keys ('1' a NULL key), prepared on
  // first need; nullptr (error set) when the driver refuses it.
  TShape* shape(const QByteArray& pattern, QString& error) {
    auto it = singles.find(pattern);
    if (it != singles.end())
      return it->second.get();
    if (singles.size() >= MaxLookupShapes)
      clear(singles, true);
    QStringList read;
    for (qsizetype i = 0; i < listB.size(); ++i)
      read << readColumn(int(i), listB.at(i));
    QString sql = QStringLiteral("SELECT ") + read.join(QStringLiteral(", ")) + QStringLiteral("\r\nFROM ") + otherName;
    for (qsizetype k = 0; k < keyNames.size(); ++k) {
      sql += k == 0 ? QStringLiteral("\r\nWHERE ") : QStringLiteral(" AND ");
      if (pattern.at(k) == '1')
        sql += keyNames.at(k) + QStringLiteral(" IS NULL");
      else if (instantKey(k))
        sql += instantEquals(keyNames.at(k), QLatin1String(InstantParameter), true);
      else
        sql += keyNames.at(k) + QStringLiteral(" = ") + marker(k);
    }
    std::unique_ptr<TShape> s = prepare(sql, error);
    if (!s)
      return nullptr;
    s->instantMarkers = int(instantEquals(QStringLiteral("k"), QStringLiteral("?"), true).count(u'?'));
    TShape* result = s.get();
    singles.emplace(pattern, std::move(s));
    return result;
  }

  // The other side's column types as the prepared lookup describes them (left as they are when the
  // driver cannot say before running it).
  void describe(TShape* s, QList<TDFRunTimeColumnData>& out) {
    QList<TDBFields*> fields;
    if (db->DescribeResultColumns(&fields, s->stmt) && fields.size() == out.size())
      for (qsizetype i = 0; i < out.size(); ++i)
        out[i].sqlTypeB = fields.at(i)->SQLType;
    qDeleteAll(fields);
  }

  // Looks row of the block up alone; the statement's cursor is open on success. nullptr (error set,
  // fatal when B can answer no further lookup) on failure.
  TShape* execute(const TPivotBlock& a, int row, QString& error, bool& fatal) {
    fatal = false;
    QByteArray pattern(keyColumns.size(), '0');
    for (qsizetype k = 0; k < keyColumns.size(); ++k) {
      bool null = false;
      a.value(row, keyColumns.at(k), &null);
      if (null)
        pattern[k] = '1';
    }
    TShape* s = shape(pattern, error);
    if (!s)
      return nullptr;
    reserve(1);
    SQLUSMALLINT param = 0;
    for (qsizetype k = 0; k < keyColumns.size(); ++k)
      if (pattern.at(k) == '0' && !bind(*s, param, size_t(k), a, row, keyColumns.at(k), error))
        return nullptr;
    return run(s, error, fatal);
  }

  // The statement that looks the given rows of the block up at once (their positions in the answer
  // are 1, 2, ... in this order), prepared on first need for their number and with their keys
  // bound; it is run by SQLExecute. nullptr (error set) when the driver refuses it.
  TShape* bindBlock(const TPivotBlock& a, const std::vector<int>& rows, QString& error) {
    const int n = int(rows.size());
    TShape* s = nullptr;
    auto it = blockShapes.find(QByteArray::number(n));
    if (it != blockShapes.end()) {
      s = it->second.get();
    } else {
      if (blockShapes.size() >= MaxLookupShapes)
        clear(blockShapes, false);
      std::unique_ptr<TShape> made = prepare(blockSql(n), error);
      if (!made && rowsWhole) {
        // A SQLite without JSON: the columns one by one.
        rowsWhole = false;
        made = prepare(blockSql(n), error);
      }
      if (!made)
        return nullptr;
      if (rowsWhole) {
        made->wholeRows = true;
        made->reader = std::make_unique<TRowReader>(db, std::numeric_limits<int>::max() / 2, made->stmt);
      }
      made->missedAlone = std::any_of(instantKeys.begin(), instantKeys.end(), [](char c) { return c != 0; });
      for (qsizetype i = 0; i < listB.size(); ++i)
        made->keySame.push_back(keyGivenAsBound(int(i)) >= 0                            ? 1
                                : std::count(sameColumns.begin(), sameColumns.end(), int(i)) ? 2
                                                                                             : 0);
      s = made.get();
      blockShapes.emplace(QByteArray::number(n), std::move(made));
    }
    reserve(size_t(n));
    SQLUSMALLINT param = 0;
    for (int i = 0; i < n; ++i) {
      for (qsizetype k = 0; k < keyColumns.size(); ++k)
        if (!bind(*s, param, size_t(i) * size_t(keyColumns.size()) + size_t(k), a, rows[size_t(i)],
                  keyColumns.at(k), error))
          return nullptr;
      for (size_t t = 0; t < sameColumns.size(); ++t)
        if (!bindValue(*s, param, size_t(i) * sameColumns.size() + t, a, rows[size_t(i)], sameColumns[t] + 1, error))
          return nullptr;
    }
    return s;
  }

private:
  // The statement of a block of n rows: the position of the pivot row, then B's columns. On
  // PostgreSQL and MariaDB the list begins with a row of position 0 whose keys are empty subqueries
  // of B's key columns: the list's columns take the types (and collations) of B's keys, which the
  // bound keys are converted to as "key = ?" converts them; its NULL keys never match.
  QString blockSql(int n) const {
    QString params;
    for (qsizetype k = 0; k < keyNames.size(); ++k)
      params += QStringLiteral(", ") + (instantKey(k) ? QString(QLatin1String(InstantParameter)) : marker(k));
    for (size_t t = 0; t < sameColumns.size(); ++t)
      params += QStringLiteral(", ?");
    QString values;
    if (blocks == TBlocks::TypedValues || blocks == TBlocks::NamedValues) {
      values = QStringLiteral("(0");
      for (qsizetype k = 0; k < keyNames.size(); ++k)
        values += instantKey(k) ? QStringLiteral(", CAST(NULL AS ") + QLatin1String(InstantType) + u')'
                                : QStringLiteral(", (SELECT ") + keyNames.at(k) + QStringLiteral(" FROM ") + otherName +
                                      QStringLiteral(" WHERE 1 = 0)");
      values += QStringLiteral("), ");
    }
    for (int i = 0; i < n; ++i)
      values += (i ? QStringLiteral(", (") : QStringLiteral("(")) + QString::number(i + 1) + params + u')';
    QStringList items{QStringLiteral("v.column1")};
    for (qsizetype i = 0; i < listB.size(); ++i) {
      const QString ref = QStringLiteral("b.") + listB.at(i);
      const auto same = std::find(sameColumns.begin(), sameColumns.end(), int(i));
      if (same != sameColumns.end()) {
        // A value whose stored form is the pivot's bound one (texts byte for byte, doubles as the
        // same double) is the same and read no further: NULL, where B's own NULL comes as SameNull.
        // (A long value of the pivot is bound as NULL: B's value is not loaded to be compared with it.)
        items << QStringLiteral("CASE WHEN v.column%2 IS NOT NULL AND +%1 COLLATE BINARY = v.column%2 THEN NULL "
                                "ELSE COALESCE(%3, char(1, 3)) END")
                     .arg(ref, QString::number(keyNames.size() + 2 + (same - sameColumns.begin())),
                          readColumn(int(i), ref));
        continue;
      }
      const int k = keyGivenAsBound(int(i));
      // A key whose text is the bound one's is not read again (what the driver takes for a value
      // of the answer is most of a lookup's cost).
      items << (k < 0 ? readColumn(int(i), ref)
                      : QStringLiteral("CASE WHEN CAST(%1 AS TEXT) = v.column%2 COLLATE BINARY THEN NULL ELSE %3 END")
                            .arg(ref, QString::number(k + 2), readColumn(int(i), ref)));
    }
    QString sql = QStringLiteral("SELECT ") + (rowsWhole ? SqliteRowOf(items) : items.join(QStringLiteral(", ")));
    QString on;
    for (qsizetype k = 0; k < keyNames.size(); ++k) {
      if (k)
        on += QStringLiteral(" AND ");
      const QString bound = QStringLiteral("v.column") + QString::number(k + 2);
      on += instantKey(k) ? instantEquals(QStringLiteral("b.") + keyNames.at(k), bound, false)
                          : QStringLiteral("b.") + keyNames.at(k) + QStringLiteral(" = ") + bound;
    }
    if (indexed) {
      // Each row of the list looks B up on its own (OFFSET 0 keeps the subquery apart): through
      // the index, however the planner weighs a whole scan of B against the rows of the list.
      sql += QStringLiteral("\r\nFROM (VALUES ") + values + QStringLiteral(") AS v CROSS JOIN LATERAL (SELECT ") +
             listB.join(QStringLiteral(", ")) + QStringLiteral(" FROM ") + otherName + QStringLiteral(" AS b WHERE ") + on +
             QStringLiteral(" OFFSET 0) AS b");
      return sql;
    }
    if (blocks == TBlocks::NamedValues) {
      QString names = QStringLiteral("column1");
      for (qsizetype k = 0; k < keyNames.size(); ++k)
        names += QStringLiteral(", column") + QString::number(k + 2);
      return QStringLiteral("WITH v (") + names + QStringLiteral(") AS (VALUES ") + values + QStringLiteral(")\r\n") + sql +
             QStringLiteral("\r\nFROM v CROSS JOIN ") + otherName + QStringLiteral(" AS b\r\nWHERE ") + on;
    }
    sql += QStringLiteral("\r\nFROM (VALUES ") + values + QStringLiteral(") AS v CROSS JOIN ") + otherName +
           QStringLiteral(" AS b\r\nWHERE ") + on;
    return sql;
  }

  // Whether key k (in the order of keyNames) is an instant key (instantKeys).
  bool instantKey(qsizetype k) const { return size_t(k) < instantKeys.size() && instantKeys[size_t(k)]; }

  // The type and parameter of an instant key's seconds since 1970 (nine fraction digits hold any
  // fraction a server keeps, so that an instant a TIMESTAMP cannot hold finds nothing).
  static constexpr const char* InstantType = "DECIMAL(30, 9)";
  static constexpr const char* InstantParameter = "CAST(? AS DECIMAL(30, 9))";

public:
  // The condition that MariaDB's TIMESTAMP column (a reference) holds the instant of seconds since
  // 1970 (an expression; the report's key clause writes it too), found through the column's index by the instant's local time in the
  // session's zone (FROM_UNIXTIME); the column's own seconds are the instant's. In the hour a
  // zone's clocks go back, one local time names two instants, and the server looks the later one
  // up as the earlier: exact, a lookup of one row looks the range from that local time to the
  // local time two hours later up (two hours: the most a zone's clocks go back) where the local
  // time does not name the instant alone; a block (not exact) finds every other instant.
  static QString instantEquals(const QString& column, const QString& seconds, bool exact) {
    const QString same = QStringLiteral("UNIX_TIMESTAMP(") + column + QStringLiteral(") = ") + seconds;
    if (!exact)
      return column + QStringLiteral(" = FROM_UNIXTIME(") + seconds + QStringLiteral(") AND ") + same;
    return same + QStringLiteral(" AND ") + column + QStringLiteral(" BETWEEN FROM_UNIXTIME(") + seconds +
           QStringLiteral(") AND FROM_UNIXTIME(") + seconds + QStringLiteral(" + IF(UNIX_TIMESTAMP(FROM_UNIXTIME(") +
           seconds + QStringLiteral(")) = ") + seconds + QStringLiteral(", 0, 7200))");
  }

private:

  // The parameter marker of a key. On SQLite two parameters, one of them NULL: a text's bytes, made
  // a text of the same bytes (the SQLite driver writes a bound text up to its first NUL), or the
  // key as the number or bytes it is.
  QString marker(qsizetype) const {
    return keysByClass ? QStringLiteral("COALESCE(CAST(? AS TEXT), ?)") : QStringLiteral("?");
  }

  // The position among the keys of B's column i when a block statement gives it as NULL where its
  // text is the bound key's; -1 when it reads the column. Only SQLite's blocks (whose keys are
  // never NULL) do so, for keys bound as texts or numbers.
  int keyGivenAsBound(int i) const {
    if (blocks != TBlocks::Values || i < 0 || i >= columns.size() || !columns.at(i).isKey || columns.at(i).bitA ||
        columns.at(i).bitB)
      return -1;
    const qint16 type = columns.at(i).sqlTypeB ? columns.at(i).sqlTypeB : columns.at(i).sqlType;
    if (getSQLTypeCategory(type) > 2)
      return -1;
    const int k = int(keyColumns.indexOf(i + 1));
    return k;
  }

  std::unique_ptr<TShape> prepare(const QString& text, QString& error) {
    auto s = std::make_unique<TShape>();
    if (!Ok(SQLAllocHandle(SQL_HANDLE_STMT, db->GetHDBC(), &s->stmt))) {
      s->stmt = SQL_NULL_HSTMT;
      const bool silent = db->IsSilent();
      db->SetSilent(true);
      error = db->GetErrorText(SQL_HANDLE_DBC, db->GetHDBC());
      db->SetSilent(silent);
      return nullptr;
    }
    const QByteArray sql = text.toUtf8();
    if (!Ok(SQLPrepare(s->stmt, (SQLCHAR*)sql.constData(), SQLINTEGER(sql.size())))) {
      error = ReadError(db, s->stmt, nullptr);
      SQLFreeHandle(SQL_HANDLE_STMT, s->stmt);
      return nullptr;
    }
    s->reader = std::make_unique<TRowReader>(db, ReadLength, s->stmt);
    return s;
  }

  TShape* run(TShape* s, QString& error, bool& fatal) {
    const SQLRETURN rc = SQLExecute(s->stmt);
    if (!Ok(rc) && rc != SQL_NO_DATA) {
      error = ReadError(db, s->stmt, &fatal);
      SQLFreeStmt(s->stmt, SQL_CLOSE);
      return nullptr;
    }
    return s;
  }

  void reserve(size_t rows) {
    const size_t n = rows * size_t(std::max<qsizetype>(keyColumns.size(), 1));
    if (lengths.size() < 2 * n) {
      lengths.resize(2 * n);
      stamps.resize(n);
      dates.resize(n);
      bytes.resize(n);
      integers.resize(n);
      doubles.resize(n);
      texts.resize(n);
      valueLengths.resize(n * std::max<size_t>(sameColumns.size(), 1));
      valueTexts.resize(n * std::max<size_t>(sameColumns.size(), 1));
      valueDoubles.resize(n * std::max<size_t>(sameColumns.size(), 1));
      // The buffers moved: every statement binds its parameters again.
      for (auto* shapes : {&singles, &blockShapes})
        for (auto& [key, shape] : *shapes)
          shape->bound.clear();
    }
  }

  // The class a key of the pivot is bound as into SQLite: the class it was read with, else the one
  // its column is declared with where its text is such a value (a binary key as bytes).
  static TValueClass keyClass(const TPivotBlock& a, int row, int column, const TDFRunTimeColumnData& c,
                              QByteArrayView v, qint64& integer, double& real) {
    TValueClass cls = a.cls(row, column);
    if (c.bitA)
      cls = TValueClass::Integer;
    if (cls == TValueClass::Null) {
      const qint16 type = c.sqlType;
      cls = c.isBinary && (type == SQL_BINARY || type == SQL_VARBINARY || type == SQL_LONGVARBINARY) ? TValueClass::Blob
            : DeclaredClass(type) == TValueClass::Integer                                       ? TValueClass::Integer
            : DeclaredClass(type) == TValueClass::Real                                          ? TValueClass::Real
                                                                                                 : TValueClass::Text;
    }
    if (cls == TValueClass::Integer) {
      if (!ReadInt64(v, integer))
        cls = TValueClass::Text;
    } else if (cls == TValueClass::Real) {
      // The shortest digits of the double (or SQLite's "Inf"), read exactly.
      if (v == "Inf" || v == "-Inf") {
        real = v.startsWith('-') ? -std::numeric_limits<double>::infinity() : std::numeric_limits<double>::infinity();
      } else {
        if (!ReadDouble(v, real))
          cls = TValueClass::Text;
      }
    }
    return cls;
  }

  // A key into SQLite as the class it has (marker): the first parameter a text's bytes, the second
  // an integer (64 bits), a double or a blob's bytes; the other one NULL. The values lie in buffers
  // of the slot's own, which stay where they are while they are large enough: a parameter is bound
  // again only where its C type or buffer changes, or where it holds bytes.
  bool bindByClass(TShape& shape, SQLUSMALLINT& param, size_t slot, const TPivotBlock& a, int row, int column,
                   QString& error) {
    const TDFRunTimeColumnData& c = columns.at(column - 1);
    QByteArray number;
    const QByteArrayView v = BitNumber(c.bitA, a.value(row, column), number);
    static char none = 0;
    SQLLEN* textLength = &lengths[2 * slot];
    SQLLEN* otherLength = &lengths[2 * slot + 1];
    const TValueClass cls = keyClass(a, row, column, c, v, integers[slot], doubles[slot]);
    if (shape.bound.size() < size_t(param) + 2)
      shape.bound.resize(size_t(param) + 2);
    // Binds the next parameter unless it is bound so already. Bytes are bound again (their length
    // may change), but for the NULL that stands in none, whose length never does: an integer key
    // leaves its text's parameter bound once.
    auto put = [&](SQLSMALLINT cType, SQLSMALLINT sqlType, void* data, SQLLEN size, SQLLEN* length) -> SQLRETURN {
      TShape::TBound& b = shape.bound[param];
      ++param;
      if ((cType != SQL_C_BINARY || data == &none) && b.cType == cType && b.data == data && b.size == size)
        return SQL_SUCCESS;
      b = TShape::TBound{cType, data, size};
      return SQLBindParameter(shape.stmt, param, SQL_PARAM_INPUT, cType, sqlType, SQLULEN(std::max<SQLLEN>(size, 1)), 0,
                              data, size, length);
    };
    // A buffer of the slot that holds bytes (at least one, so that its place is its own).
    auto hold = [](QByteArray& buffer, QByteArrayView bytes) {
      if (buffer.capacity() < bytes.size() + 1)
        buffer.reserve(std::max<qsizetype>(bytes.size() + 1, 32));
      buffer.resize(bytes.size());
      if (!bytes.isEmpty())
        std::memmove(buffer.data(), bytes.data(), size_t(bytes.size()));
    };
    SQLRETURN rc = SQL_SUCCESS;
    if (cls == TValueClass::Text) {
      QByteArray& buffer = texts[slot];
      hold(buffer, v);
      *textLength = SQLLEN(v.size());
      rc = put(SQL_C_BINARY, SQL_VARBINARY, buffer.data(), SQLLEN(buffer.capacity()), textLength);
    } else {
      *textLength = SQL_NULL_DATA;
      rc = put(SQL_C_BINARY, SQL_VARBINARY, &none, 1, textLength);
    }
    if (Ok(rc)) {
      switch (cls) {
      case TValueClass::Integer:
        *otherLength = 0;
        rc = put(SQL_C_SBIGINT, SQL_BIGINT, &integers[slot], 0, otherLength);
        break;
      case TValueClass::Real:
        *otherLength = 0;
        rc = put(SQL_C_DOUBLE, SQL_DOUBLE, &doubles[slot], 0, otherLength);
        break;
      case TValueClass::Blob: {
        QByteArrayView blob;
        QByteArray decoded;
        if (!BytesOf(v, c.rawA, decoded, blob))
          blob = v;
        QByteArray& buffer = bytes[slot];
        hold(buffer, blob);
        *otherLength = SQLLEN(blob.size());
        rc = put(SQL_C_BINARY, SQL_VARBINARY, buffer.data(), SQLLEN(buffer.capacity()), otherLength);
        break;
      }
      default:
        *otherLength = SQL_NULL_DATA;
        rc = put(SQL_C_CHAR, SQL_VARCHAR, &none, 1, otherLength);
        break;
      }
    }
    if (!Ok(rc)) {
      error = ReadError(db, shape.stmt, nullptr);
      return false;
    }
    return true;
  }

  // The pivot's packed value of a column B tells as the same (sameColumns), as the next parameter:
  // a text that B's packed form gives as it is (not empty, no mark, no NUL, as a text bound),
  // as it is; a double's text as SQLite shows it with a fraction, as the double (no integer equals
  // it, and B's packed form gives the same double the same text); else NULL, which nothing equals.
  bool bindValue(TShape& shape, SQLUSMALLINT& param, size_t slot, const TPivotBlock& a, int row, int column,
                 QString& error) {
    bool null = false, failed = false;
    const QByteArrayView v = a.value(row, column, &null, &failed);
    static char none = 0;
    SQLLEN* length = &valueLengths[slot];
    if (shape.bound.size() < size_t(param) + 1)
      shape.bound.resize(size_t(param) + 1);
    TShape::TBound& b = shape.bound[param];
    ++param;
    SQLSMALLINT cType = SQL_C_CHAR, sqlType = SQL_VARCHAR;
    void* data = &none;
    SQLLEN size = 1;
    *length = SQL_NULL_DATA;
    if (!null && !failed && !v.isEmpty() && v.size() <= MaxValueLength && uchar(v.front()) > 1) {
      double d = 0;
      const bool number = (v.front() == '-' || (v.front() >= '0' && v.front() <= '9')) && v.contains('.');
      if (number) {
        if (ShortFraction(v) && ReadDouble(v, d)) {
          valueDoubles[slot] = d;
          cType = SQL_C_DOUBLE;
          sqlType = SQL_DOUBLE;
          data = &valueDoubles[slot];
          size = 0;
          *length = 0;
        }
      } else if (!v.contains('\0')) {
        QByteArray& buffer = valueTexts[slot];
        if (buffer.capacity() < v.size() + 1)
          buffer.reserve(std::max<qsizetype>(v.size() + 1, 64));
        buffer.resize(v.size());
        std::memcpy(buffer.data(), v.data(), size_t(v.size()));
        data = buffer.data();
        size = SQLLEN(buffer.capacity());
        *length = SQLLEN(v.size());
      }
    }
    if (b.cType == cType && b.data == data && b.size == size)
      return true;
    b = TShape::TBound{cType, data, size};
    if (!Ok(SQLBindParameter(shape.stmt, param, SQL_PARAM_INPUT, cType, sqlType, SQLULEN(std::max<SQLLEN>(size, 1)), 0,
                             data, size, length))) {
      error = ReadError(db, shape.stmt, nullptr);
      return false;
    }
    return true;
  }

  // Binds key column of the block's row as the next parameter(s) after param.
  bool bind(TShape& shape, SQLUSMALLINT& param, size_t slot, const TPivotBlock& a, int row, int keyColumn,
            QString& error) {
    if (keysByClass)
      return bindByClass(shape, param, slot, a, row, keyColumn, error);
    if (instantKey(keyColumns.indexOf(keyColumn)))
      return bindInstant(shape, param, slot, a.value(row, keyColumn), error);
    const SQLHSTMT stmt = shape.stmt;
    const TDFRunTimeColumnData& column = columns.at(keyColumn - 1);
    QByteArrayView v = a.value(row, keyColumn);
    ++param;
    if (column.bitA || column.bitB) {
      // A key of a column of bits, or one looked up in such a column, as the number it holds: into
      // MariaDB's BIT as that number (a BIT equals the integer it holds), into PostgreSQL's bit
      // string as its binary digits, into another column as the digits.
      QByteArray& text = texts[slot];
      QByteArray number;
      const QByteArrayView digits = BitNumber(column.bitA, v, number);
      quint64 n = 0;
      const auto read = std::from_chars(digits.data(), digits.data() + digits.size(), n);
      const bool whole = !digits.isEmpty() && read.ec == std::errc() && read.ptr == digits.data() + digits.size();
      SQLRETURN rc = SQL_ERROR;
      if (column.bitB == 'm' && whole) {
        std::memcpy(&integers[slot], &n, sizeof n);
        rc = SQLBindParameter(stmt, param, SQL_PARAM_INPUT, SQL_C_UBIGINT, SQL_BIGINT, 20, 0, &integers[slot], 0, nullptr);
      } else {
        if (!(column.bitB == 'p' && whole && BitStringFor(digits, column.bitsB, text))) {
          text.resize(digits.size());
          if (!digits.isEmpty())
            std::memmove(text.data(), digits.data(), size_t(digits.size()));
        }
        lengths[slot] = SQLLEN(text.size());
        static char empty = 0;
        const qint16 type = column.sqlTypeB ? column.sqlTypeB : column.sqlType;
        const SQLSMALLINT sqlType = !column.bitB && getSQLTypeCategory(type) == 1 ? type : SQLSMALLINT(SQL_VARCHAR);
        rc = SQLBindParameter(stmt, param, SQL_PARAM_INPUT, SQL_C_CHAR, sqlType, SQLULEN(std::max<qsizetype>(text.size(), 1)),
                              0, text.isEmpty() ? &empty : text.data(), SQLLEN(text.size()), &lengths[slot]);
      }
      if (!Ok(rc)) {
        error = ReadError(db, stmt, nullptr);
        return false;
      }
      return true;
    }
    const qint16 type = column.sqlTypeB ? column.sqlTypeB : column.sqlType;
    const int category = getSQLTypeCategory(type);
    SQLRETURN rc = SQL_ERROR;
    SQL_TIMESTAMP_STRUCT ts{};
    QByteArrayView keyBytes;
    const bool binaryB = type == SQL_BINARY || type == SQL_VARBINARY || type == SQL_LONGVARBINARY;
    if (column.isBinary && binaryB && BytesOf(v, column.rawA, bytes[slot], keyBytes)) {
      // A binary key as its bytes (the drivers that give hex digits take a text bound for a binary
      // column as a text: SQLite's blob would never equal it).
      QByteArray& data = bytes[slot];
      if (column.rawA)
        data = v.toByteArray();
      data.resize(keyBytes.size());
      lengths[slot] = SQLLEN(data.size());
      static char none = 0;
      rc = SQLBindParameter(stmt, param, SQL_PARAM_INPUT, SQL_C_BINARY, type, SQLULEN(std::max<qsizetype>(data.size(), 1)),
                            0, data.isEmpty() ? &none : data.data(), SQLLEN(data.size()), &lengths[slot]);
    } else if (category == 2 && !IsTimeOnly(type) && !stampsAsText && TDataDifferentiator::parseTimestamp(v, ts)) {
      if (IsDateOnly(type)) {
        dates[slot] = SQL_DATE_STRUCT{ts.year, ts.month, ts.day};
        rc = SQLBindParameter(stmt, param, SQL_PARAM_INPUT, SQL_C_TYPE_DATE, SQL_TYPE_DATE, 10, 0, &dates[slot], 0, nullptr);
      } else {
        // The fraction of the second goes with the value: a lookup never rounds it away.
        stamps[slot] = ts;
        const int digits = std::min(FractionDigits(v), 9);
        rc = SQLBindParameter(stmt, param, SQL_PARAM_INPUT, SQL_C_TYPE_TIMESTAMP, SQL_TYPE_TIMESTAMP,
                              SQLULEN(digits ? 20 + digits : 19), SQLSMALLINT(digits), &stamps[slot], 0, nullptr);
      }
    } else {
      lengths[slot] = SQLLEN(v.size());
      // Texts as texts; numbers and others in the other side's own type, converted by its driver.
      SQLSMALLINT sqlType = SQL_VARCHAR;
      SQLSMALLINT digits = 0;
      if (category == 1 || category == 3 || category == 4)
        sqlType = type;
      else if (type == SQL_LONGVARCHAR || type == SQL_WLONGVARCHAR)
        sqlType = SQL_LONGVARCHAR;
      if (type == SQL_NUMERIC || type == SQL_DECIMAL)
        digits = SQLSMALLINT(FractionDigits(v));
      // The value is read in place: an input parameter is never written.
      static char empty = 0;
      char* data = v.isEmpty() ? &empty : const_cast<char*>(v.data());
      rc = SQLBindParameter(stmt, param, SQL_PARAM_INPUT, SQL_C_CHAR, sqlType, SQLULEN(std::max<qsizetype>(v.size(), 1)),
                            digits, data, SQLLEN(v.size()), &lengths[slot]);
    }
    if (!Ok(rc)) {
      error = ReadError(db, stmt, nullptr);
      return false;
    }
    return true;
  }

  // An instant key (instantKeys) as its seconds since 1970 in UTC, a text with nine fraction digits,
  // as the statement's parameter(s) after param; NULL, which finds nothing, where the value names
  // no instant a TIMESTAMP can hold (no date or offset, BC, before 1970).
  bool bindInstant(TShape& shape, SQLUSMALLINT& param, size_t slot, QByteArrayView v, QString& error) {
    QByteArray& text = texts[slot];
    SQLLEN& length = lengths[slot];
    if (text.size() < 32)
      text.resize(32);
    length = SQL_NULL_DATA;
    if (const int n = InstantSeconds(v, text.data(), size_t(text.size())); n > 0)
      length = SQLLEN(n);
    for (int i = 0; i < shape.instantMarkers; ++i)
      if (!Ok(SQLBindParameter(shape.stmt, ++param, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_VARCHAR, SQLULEN(text.size()), 0,
                               text.data(), SQLLEN(text.size()), &length))) {
        error = ReadError(db, shape.stmt, nullptr);
        return false;
      }
    return true;
  }

  // Frees the statements of a map (all, or all but the one-row statement without NULL keys).
  void clear(std::map<QByteArray, std::unique_ptr<TShape>>& shapes, bool keepPlain) {
    const QByteArray plain(keyColumns.size(), '0');
    for (auto it = shapes.begin(); it != shapes.end();) {
      if (keepPlain && it->first == plain) {
        ++it;
        continue;
      }
      it->second->reader.reset();
      SQLFreeHandle(SQL_HANDLE_STMT, it->second->stmt);
      it = shapes.erase(it);
    }
  }

  TDirectDB* db;
  QString otherName;      // B's table, quoted
  QStringList listB;      // B's columns, quoted
  QStringList keyNames;   // B's key columns, quoted
  QList<int> keyColumns;  // positions in the SELECT list, from 1
  const QList<TDFRunTimeColumnData>& columns;
  bool stampsAsText = false;
  bool keysByClass = false; // SQLite's keys: bound as the class they have
  bool noNulTexts = false;  // PostgreSQL: a text key holding a NUL byte cannot be looked up
  bool indexed = false;   // B's rows are found through an index of a key column (PostgreSQL)
  TBlocks blocks = TBlocks::None;
  bool rowsWhole = false;
  int blockSize = 1;
  // Per bound value (row of the statement x key): its length, and its date-time structure or bytes.
  std::vector<SQLLEN> lengths;
  std::vector<SQL_TIMESTAMP_STRUCT> stamps;
  std::vector<SQL_DATE_STRUCT> dates;
  std::vector<QByteArray> bytes; // binary keys
  std::vector<qint64> integers;  // SQLite's integer keys
  std::vector<double> doubles;   // SQLite's double keys
  std::vector<QByteArray> texts; // SQLite's text keys
  // The other columns' values of the pivot that a block binds (sameColumns, from 0), per row of the
  // statement x column.
  std::vector<int> sameColumns;
  std::vector<SQLLEN> valueLengths;
  std::vector<QByteArray> valueTexts;
  std::vector<double> valueDoubles;
  std::map<QByteArray, std::unique_ptr<TShape>> singles;     // by pattern of NULL keys
  std::map<QByteArray, std::unique_ptr<TShape>> blockShapes; // by number of rows
};

// ---- The lookup of a block, begun on the lookup thread ---------------------------------------------

// One block of pivot rows whose lookup in B was begun: its statement bound and run (SQLExecute and
// the answer's first fetch) on the lookup thread while the run's thread reads the next block of
// the pivot; finished (the answer read and compared) on the run's thread.
class TDataDifferentiator::TBlockLookup {
public:
  const TPivotBlock* block = nullptr;
  std::vector<int> rows;              // the rows of the block statement, in the order of their positions
  bool tried = false;                 // the rows have a block statement (else they go alone)
  TLookup::TShape* shape = nullptr;   // the bound statement; nullptr when it could not be bound
  QString error;                      // why it could not be bound
  SQLRETURN executed = SQL_ERROR;     // SQLExecute's return code
  SQLRETURN first = SQL_NO_DATA;      // the answer's first FetchRow
};

// ---- Construction and tables -------------------------------------------------------------------

TDataDifferentiator::TDataDifferentiator() = default;

TDataDifferentiator::~TDataDifferentiator() {
  clearResults();
  clearTables();
  deleteConnections();
}

void TDataDifferentiator::clearTables() {
  qDeleteAll(tables);
  tables.clear();
}

void TDataDifferentiator::clearResults() {
  qDeleteAll(results);
  results.clear();
}

int TDataDifferentiator::setPkArray(const TDFTableHolder* holder, QList<int>& flags) const {
  flags.clear();
  int keys = 0;
  for (const TDFTableField* f : holder->fields) {
    if (!f->selected)
      continue;
    flags << (f->isKey ? 1 : 0);
    keys += f->isKey ? 1 : 0;
  }
  return keys;
}

QString TDataDifferentiator::getSelectedFieldList(const TDFTableHolder* holder) {
  QStringList names;
  for (const TDFTableField* f : holder->fields)
    if (f->selected)
      names << f->fieldName;
  return names.join(QStringLiteral(", "));
}

int TDataDifferentiator::countSelectedFields(const TDFTableHolder* holder) {
  return int(std::count_if(holder->fields.begin(), holder->fields.end(), [](const TDFTableField* f) { return f->selected; }));
}

int TDataDifferentiator::countSelectedKeys(const TDFTableHolder* holder) {
  return int(std::count_if(holder->fields.begin(), holder->fields.end(),
                           [](const TDFTableField* f) { return f->selected && f->isKey; }));
}

void TDataDifferentiator::loadTableFields(TDFTableHolder* holder) {
  if (!holder || !holder->fields.isEmpty() || !connectionA || !connectionA->IsConnected())
    return;
  QString error;
  if (!resolveTable(holder, error)) {
    DebugLog(QStringLiteral("ERROR: ") + error);
    return;
  }
  TDBTable table(connectionA);
  table.fill(pluginA, holder->owner, holder->name, true);
  const QList<TDBFields*>* columns = table.getHolder()->FieldList;
  if (!columns)
    return;
  for (const TDBFields* c : *columns) {
    auto* f = new TDFTableField;
    f->fieldName = c->FieldName;
    f->isKey = table.isPKColumn(c->FieldName);
    f->selected = true;
    holder->fields << f;
  }
}

// ---- Names -------------------------------------------------------------------------------------

void TDFTableHolder::setCatalogName(const QString& ownerName, const QString& objectName) {
  owner = ownerName.trimmed().isEmpty() ? QString() : ownerName;
  name = objectName;
  tableName = owner.isEmpty() ? name : owner + u'.' + name;
}

bool TDataDifferentiator::resolveTable(TDFTableHolder* holder, QString& error) const {
  if (holder->hasCatalogName())
    return true;
  // The first source as the user set it: its catalog listed the table.
  TDirectDB* first = swapped ? connectionB : connectionA;
  const QString& label = swapped ? nickNameB : nickNameA;
  // Each "." may be the border: one table of the first source's catalog must fit exactly.
  TTableName found;
  bool several = false;
  if (!FindTableNamedBy(first, holder->tableName, label, found, error, &several)) {
    if (several)
      error += QStringLiteral("; choose the table again in the wizard and save the template anew.");
    return false;
  }
  holder->owner = found.owner;
  holder->name = found.name;
  return true;
}

QString TDataDifferentiator::sideName(const TDirectDB* db, const QString& schema, const TDFTableHolder* holder) const {
  QString owner = holder->owner;
  if (!db || !db->UsesOwners())
    owner.clear();
  else if (!schema.trimmed().isEmpty())
    owner = schema;
  return db ? db->QuoteName(owner, holder->name) : holder->name;
}

QString TDataDifferentiator::pivotTableName(const TDFTableHolder* holder) const {
  return sideName(connectionA, schemaA, holder);
}

QString TDataDifferentiator::otherTableName(const TDFTableHolder* holder) const {
  return sideName(connectionB, schemaB, holder);
}

bool TDataDifferentiator::keyIndexedInB(const TDFTableHolder* holder, const QList<TDFRunTimeColumnData>& columns) const {
  // Only PostgreSQL's lookups go through an index of their own (see TLookup).
  if (connectionB->GetDBMSName().compare(QStringLiteral("PostgreSQL"), Qt::CaseInsensitive) != 0)
    return false;
  QString owner = holder->owner;
  if (!connectionB->UsesOwners())
    owner.clear();
  else if (!schemaB.trimmed().isEmpty())
    owner = schemaB;
  TDBTableHolder table;
  table.Owner = owner;
  table.TableName = holder->name;
  const bool silent = connectionB->IsSilent();
  connectionB->SetSilent(true);
  connectionB->FillIndexInformation(&table);
  connectionB->SetSilent(silent);
  bool indexed = false;
  if (table.IndexList)
    for (const TDBIndex* ix : *table.IndexList)
      for (const TDFRunTimeColumnData& c : columns)
        indexed = indexed || (c.isKey && !ix->ColumnNames.isEmpty() && ix->ColumnNames.first() == c.columnName);
  ClearHolderDetails(&table);
  return indexed;
}

// ---- Values ------------------------------------------------------------------------------------

QByteArrayView TDataDifferentiator::trimmed(QByteArrayView v) {
  qsizetype b = 0, e = v.size();
  while (b < e && uchar(v[b]) <= ' ')
    ++b;
  while (e > b && uchar(v[e - 1]) <= ' ')
    --e;
  return v.sliced(b, e - b);
}

QByteArray TDataDifferentiator::normalizedDecimal(QByteArrayView value) {
  const QByteArrayView v = trimmed(value);
  qsizetype i = 0;
  bool negative = false;
  if (i < v.size() && (v[i] == '+' || v[i] == '-'))
    negative = v[i++] == '-';
  const qsizetype intStart = i;
  while (i < v.size() && v[i] >= '0' && v[i] <= '9')
    ++i;
  const qsizetype intEnd = i;
  qsizetype fracStart = i, fracEnd = i;
  if (i < v.size() && v[i] == '.') {
    fracStart = ++i;
    while (i < v.size() && v[i] >= '0' && v[i] <= '9')
      ++i;
    fracEnd = i;
  }
  if (i != v.size() || (intEnd == intStart && fracEnd == fracStart))
    return v.toByteArray(); // not a plain decimal number
  qsizetype a = intStart;
  while (a < intEnd && v[a] == '0')
    ++a;
  qsizetype z = fracEnd;
  while (z > fracStart && v[z - 1] == '0')
    --z;
  QByteArray out;
  out.reserve(v.size() + 1);
  if (a == intEnd)
    out += '0';
  else
    out += v.sliced(a, intEnd - a);
  if (z > fracStart) {
    out += '.';
    out += v.sliced(fracStart, z - fracStart);
  }
  if (negative && out != "0")
    out.prepend('-');
  return out;
}

bool TDataDifferentiator::parseTimestamp(QByteArrayView value, SQL_TIMESTAMP_STRUCT& ts) {
  ts = SQL_TIMESTAMP_STRUCT{};
  // What the structure holds: a year of four digits, no era, no zone.
  TInstant t;
  if (!ParseInstant(value, t) || t.bc || t.hasOffset || (t.hasDate && t.yearDigits != 4) || t.hour > 23)
    return false;
  ts.year = SQLSMALLINT(t.year);
  ts.month = SQLUSMALLINT(t.month);
  ts.day = SQLUSMALLINT(t.day);
  ts.hour = SQLUSMALLINT(t.hour);
  ts.minute = SQLUSMALLINT(t.minute);
  ts.second = SQLUSMALLINT(t.second);
  ts.fraction = t.fraction;
  return true;
}

bool TDataDifferentiator::valuesEqual(int category, qint16 sqlType, QByteArrayView a, bool nullA, QByteArrayView b,
                                      bool nullB) {
  if (category == 2) {
    if (nullA || nullB)
      return nullA == nullB;
    // The same text is the same instant.
    if (trimmed(a) == trimmed(b))
      return true;
    TInstant ta, tb;
    if (!ParseInstant(a, ta) || !ParseInstant(b, tb))
      return false;
    // Values of the same kind only: a date and a time of day, or a value with a zone offset and
    // one without, name no common instant (a date alone is its midnight).
    if (ta.hasDate != tb.hasDate || ta.hasOffset != tb.hasOffset || ta.fraction != tb.fraction)
      return false;
    // With a date, two offsets name instants; a time of day keeps its own offset (as PostgreSQL
    // compares times with zones).
    if (ta.hasOffset && ta.hasDate)
      return ta.days * 86400 + ta.seconds - ta.offset == tb.days * 86400 + tb.seconds - tb.offset;
    return ta.days == tb.days && ta.seconds == tb.seconds && ta.offset == tb.offset;
  }
  // A NULL reads as an empty text.
  const QByteArrayView ta = nullA ? QByteArrayView() : trimmed(a);
  const QByteArrayView tb = nullB ? QByteArrayView() : trimmed(b);
  if (ta == tb)
    return true;
  if (category != 1 || ta.isEmpty() || tb.isEmpty())
    return false;
  if (IsApproximate(sqlType)) {
    bool okA = false, okB = false;
    const double da = ta.toByteArray().toDouble(&okA);
    const double db = tb.toByteArray().toDouble(&okB);
    if (okA && okB)
      return da == db;
  }
  return normalizedDecimal(ta) == normalizedDecimal(tb);
}

bool TDataDifferentiator::bytesEqual(QByteArrayView a, bool rawA, bool nullA, QByteArrayView b, bool rawB,
                                     bool nullB) {
  if (nullA || nullB)
    return nullA == nullB;
  if (rawA == rawB && a == b)
    return true;
  // Hex digits of either case, or bytes against hex digits; a text that is no hex digits equals
  // only the same text.
  QByteArray scratchA, scratchB;
  QByteArrayView bytesA, bytesB;
  if (!BytesOf(a, rawA, scratchA, bytesA) || !BytesOf(b, rawB, scratchB, bytesB))
    return false;
  return bytesA == bytesB;
}

QByteArray TDataDifferentiator::hexShown(QByteArrayView v, bool raw) {
  QByteArray scratch;
  QByteArrayView bytes;
  if (!BytesOf(v, raw, scratch, bytes))
    return v.toByteArray();
  QByteArray hex;
  HexText(bytes, hex);
  return hex;
}

QString TDataDifferentiator::timestampLiteral(const SQL_TIMESTAMP_STRUCT& ts, qint16 sqlType) {
  const QString date = QStringLiteral("%1-%2-%3")
                           .arg(ts.year, 4, 10, QLatin1Char('0'))
                           .arg(ts.month, 2, 10, QLatin1Char('0'))
                           .arg(ts.day, 2, 10, QLatin1Char('0'));
  QString time = QStringLiteral("%1:%2:%3")
                     .arg(ts.hour, 2, 10, QLatin1Char('0'))
                     .arg(ts.minute, 2, 10, QLatin1Char('0'))
                     .arg(ts.second, 2, 10, QLatin1Char('0'));
  if (ts.fraction) {
    QString f = QStringLiteral("%1").arg(ts.fraction, 9, 10, QLatin1Char('0'));
    while (f.endsWith(u'0'))
      f.chop(1);
    time += u'.' + f;
  }
  if (IsDateOnly(sqlType))
    return QStringLiteral("{d '") + date + QStringLiteral("'}");
  if (IsTimeOnly(sqlType))
    return QStringLiteral("{t '") + time + QStringLiteral("'}");
  return QStringLiteral("{ts '") + date + u' ' + time + QStringLiteral("'}");
}

QString TDataDifferentiator::buildWhereClause(const QList<TDFRunTimeColumnData>& columns, const QList<QByteArray>& values,
                                              const QList<bool>& nulls, const QList<TValueClass>* classes) const {
  const TSqlText text = connectionB ? connectionB->SqlText() : TSqlText();
  QString where;
  bool first = true;
  for (qsizetype i = 0; i < columns.size(); ++i) {
    const TDFRunTimeColumnData& c = columns.at(i);
    if (!c.isKey)
      continue;
    where += first ? QStringLiteral(" ") : QStringLiteral(" and ");
    first = false;
    const QByteArray value = values.value(i);
    // A key that names an instant, into B's MariaDB TIMESTAMP: found by its seconds since 1970 as
    // the lookups find it (MariaDB ignores an offset written with a date-time, and reads a local
    // time in the zone of the session that runs the query).
    char seconds[40];
    if (c.instantB && !nulls.value(i)) {
      if (const int n = InstantSeconds(value, seconds, sizeof seconds); n > 0) {
        where += TLookup::instantEquals(text.Name(c.columnName), text.Value(QString::fromLatin1(seconds, n)), true);
        continue;
      }
    }
    where += text.Name(c.columnName);
    if (nulls.value(i)) {
      where += QStringLiteral(" IS NULL");
      continue;
    }
    where += QStringLiteral(" = ");
    const qint16 type = c.sqlTypeB ? c.sqlTypeB : c.sqlType;
    SQL_TIMESTAMP_STRUCT ts;
    if (c.isDate && parseTimestamp(value, ts)) {
      where += timestampLiteral(ts, type);
      continue;
    }
    // A key of a column of bits, or one into such a column, as the number it holds: B's number,
    // or the binary digits of B's bit string.
    if (c.bitA || c.bitB) {
      QByteArray number, digits;
      const QByteArrayView n = BitNumber(c.bitA, value, number);
      if (c.bitB == 'p' && BitStringFor(n, c.bitsB, digits))
        where += text.Literal(QString::fromLatin1(digits));
      else
        where += text.Value(MessageValue(n));
      continue;
    }
    // A binary key as B's hex literal, whatever form the pivot's driver gave it in.
    if (c.isBinary) {
      const QByteArray hex = hexShown(value, c.rawA);
      QByteArray prefix, suffix, scratch;
      QByteArrayView bytes;
      if (connectionB && BytesOf(hex, false, scratch, bytes) &&
          BinaryLiteralForm(connectionB->GetDBMSName(), QString(), QString(), prefix, suffix))
        where += QString::fromLatin1(prefix + hex + suffix);
      else
        where += text.Literal(QString::fromUtf8(hex));
      continue;
    }
    // A key read with its class that is a number: its literal, which B reads back as the same number.
    const TValueClass cls = classes ? classes->value(i, TValueClass::Null) : TValueClass::Null;
    if (connectionB && (cls == TValueClass::Integer || cls == TValueClass::Real)) {
      TValueCell cell;
      cell.cls = cls;
      cell.bytes = value;
      QByteArray literal;
      if (AppendNumberLiteral(literal, cell, ValueServerOf(connectionB->GetDBMSName()))) {
        where += QString::fromLatin1(literal);
        continue;
      }
    }
    // A number bare only when it is a plain number; anything else as the server's text literal.
    where += getSQLTypeCategory(type) == 1 ? text.Value(QString::fromUtf8(value)) : text.Literal(QString::fromUtf8(value));
  }
  return where;
}

// ---- Progress and stop ---------------------------------------------------------------------------

void TDataDifferentiator::sendProgressHeadline(const QString& text) {
  if (progressWindow)
    SendMessage(progressWindow, WM_PROGRESS_TEXT, 1, 0, text);
}

void TDataDifferentiator::sendProgressDetail(const QString& text) {
  if (progressWindow)
    SendMessage(progressWindow, WM_PROGRESS_TEXT, 2, 0, text);
}

bool TDataDifferentiator::stopTest() {
  if (!stopRequested)
    return false;
  DebugLog(StopText);
  return true;
}

void TDataDifferentiator::pumpMessages() {
  ProcessMessages();
  lastPump = Now();
}

// ---- One table -------------------------------------------------------------------------------------

bool TDataDifferentiator::compareData(TDFTableHolder* holder, qint32& counter) {
  // A table known only by its text (read from a template) is found in the first source first.
  QString unresolved;
  if (!resolveTable(holder, unresolved)) {
    lastErrorText = unresolved;
    DebugLog(QStringLiteral("ERROR: ") + lastErrorText);
    return false;
  }
  QStringList listA, listB, keyNames;
  QList<int> keyColumns;
  QList<TDFRunTimeColumnData> columns;
  for (const TDFTableField* f : holder->fields) {
    if (!f->selected)
      continue;
    listA << connectionA->SqlText().Name(f->fieldName);
    listB << connectionB->SqlText().Name(f->fieldName);
    TDFRunTimeColumnData c;
    c.columnName = f->fieldName;
    columns << c;
  }
  if (columns.isEmpty()) {
    lastErrorText = QStringLiteral("No column of the table is selected.");
    DebugLog(QStringLiteral("ERROR: ") + lastErrorText + QStringLiteral(" Table = ") + holder->tableName);
    return false;
  }
  QList<int> flags;
  const bool noKey = setPkArray(holder, flags) == 0;
  for (qsizetype i = 0; i < columns.size(); ++i) {
    // Without a key every chosen column identifies the row.
    columns[i].isKey = noKey || flags.value(i) == 1;
    if (columns[i].isKey) {
      keyColumns << int(i + 1);
      keyNames << listB.at(i);
    }
  }
  otherName = otherTableName(holder);
  errorStreak = 0;
  streakError.clear();
  // The compared values are read whole (ValueIO.h): the columns as declared first, then each
  // column through the expression that reads it whole (keys as said below).
  QList<TDBFields*> declaredA, declaredB;
  const auto freeDeclared = qScopeGuard([&declaredA, &declaredB] {
    FreeRecords(&declaredA);
    FreeRecords(&declaredB);
  });
  const QString pivotName = pivotTableName(holder);
  const QString selectA = QStringLiteral("SELECT ") + listA.join(QStringLiteral(", ")) + QStringLiteral("\r\nFROM ") + pivotName;
  const QString selectB = QStringLiteral("SELECT ") + listB.join(QStringLiteral(", ")) + QStringLiteral("\r\nFROM ") + otherName;
  TRowReader::ExactQuery(connectionA, selectA, &declaredA, nullptr, false);
  TRowReader::ExactQuery(connectionB, selectB, &declaredB, nullptr, false);
  const TValueServer serverA = ValueServerOf(connectionA->GetDBMSName());
  const TValueServer serverB = ValueServerOf(connectionB->GetDBMSName());
  // Where a column's text follows the session's zone or IntervalStyle (instants inside PostgreSQL's
  // arrays, ranges and rows, intervals), both PostgreSQL sessions read the table in UTC and the
  // default style.
  // A MariaDB TIMESTAMP compared with a column that names no instants is read in UTC, as the
  // transfer reads it: where the session's clocks go back one local time names two instants, and a
  // copy in a column without a zone holds its time in UTC. (Against instants it is compared as the
  // instant it names, in any zone.)
  std::optional<TUtcSession> utcA, utcB;
  if (WrittenBySession(connectionA, serverA, declaredA, selectA) ||
      WrittenBySession(connectionB, serverB, declaredB, selectB)) {
    if (serverA == TValueServer::PostgreSQL)
      utcA.emplace(connectionA);
    if (serverB == TValueServer::PostgreSQL)
      utcB.emplace(connectionB);
  }
  const auto instantsAgainstTimes = [](TValueServer server, const QList<TDBFields*>& declared, TValueServer other,
                                      const QList<TDBFields*>& against) {
    if (server != TValueServer::MariaDB)
      return false;
    for (qsizetype i = 0; i < declared.size() && i < against.size(); ++i)
      if (NamesInstants(server, *declared.at(i)) && !NamesInstants(other, *against.at(i)))
        return true;
    return false;
  };
  if (instantsAgainstTimes(serverA, declaredA, serverB, declaredB))
    utcA.emplace(connectionA);
  if (instantsAgainstTimes(serverB, declaredB, serverA, declaredA))
    utcB.emplace(connectionB);
  // A SQLite pivot table whose pages hold no value longer than the part compared has its values
  // read without the test of a long one. (B's lookups read a value in its form only where it is not
  // the pivot's: the test costs little there.)
  const bool shortA =
      serverA == TValueServer::SQLite &&
      SqliteHoldsNoValueOver(connectionA,
                             TTableName{connectionA->UsesOwners() ? (schemaA.trimmed().isEmpty() ? holder->owner : schemaA)
                                                                  : QString(),
                                        holder->name},
                             ComparedPart);
  const TDBFields unknown;
  // Keys are bound into B's lookups as they were read. SQLite's keys are read whole with their
  // class (whatever the column is declared with, it may hold a value of any class: a double in an
  // INTEGER column, an integer in one without a type, a text past a NUL byte), the pivot keeps
  // them as their text and class, and B's lookups bind each as the class it has (TLookup::bind).
  // B's own SQLite keys are read whole too. PostgreSQL's date-time keys are read as the server's
  // text, which keeps the era, a year past 9999 and the zone offset (psqlODBC's read loses them):
  // such a key is bound as that text, which the server reads back as the same instant whatever the
  // zone of B's session.
  auto keyWhole = [](TValueServer server, const TDBFields& f) {
    if (server == TValueServer::PostgreSQL)
      return getSQLTypeCategory(f.SQLType) == 2 && ExactColumnChanges(server, f);
    return server == TValueServer::SQLite && ValuesPacked(server, f) && DeclaredClass(f.SQLType) != TValueClass::Blob;
  };
  std::vector<char> keysTagged(size_t(columns.size()), 0);
  std::vector<TValueClass> keyClasses(size_t(columns.size()), TValueClass::Text);
  std::vector<char> instants(size_t(columns.size()), 0);
  // SQLite's pivot rows are read as one value each (core/ValueIO.h, SqliteRowOf): the same forms,
  // which the driver hands over for less than a column each.
  QStringList valuesA;
  const QStringList refsA = listA; // each column's name, as the select list reads it as it is
  for (qsizetype i = 0; i < columns.size(); ++i) {
    const TDBFields& a = i < declaredA.size() ? *declaredA.at(i) : unknown;
    const TDBFields& b = i < declaredB.size() ? *declaredB.at(i) : unknown;
    const QString ref = listA.at(i);
    if (columns[i].isKey) {
      columns[i].packedB = keyWhole(serverB, b);
      if (serverA == TValueServer::SQLite && i < declaredA.size()) {
        keysTagged[size_t(i)] = 1;
        keyClasses[size_t(i)] = DeclaredClass(a.SQLType);
        listA[i] = ExactColumn(serverA, ref, a, ref, true);
        valuesA << ExactValue(serverA, ref, a, true);
      } else if (keyWhole(serverA, a)) {
        listA[i] = ExactColumn(serverA, ref, a, ref, false);
      } else if (NamesInstants(serverA, a) && NamesInstants(serverB, b)) {
        // A MariaDB TIMESTAMP key as the instant it names (with its offset), which B's zone-aware
        // column reads as that instant whatever B's zone; into a MariaDB TIMESTAMP it is bound as
        // the instant (TLookup::instantKeys), and B's key is read with its offset too.
        listA[i] = PackedColumn(serverA, ref, a, ref, true);
      }
      instants[size_t(i)] = NamesInstants(serverA, a) && NamesInstants(serverB, b);
      columns[i].instantB = instants[size_t(i)] && serverB == TValueServer::MariaDB;
      continue;
    }
    columns[i].packedA = ValuesPacked(serverA, a);
    columns[i].packedB = ValuesPacked(serverB, b);
    // Two columns that name instants (a MariaDB TIMESTAMP, a timestamptz) are read as the instants,
    // whatever the zones of the sessions that read them.
    instants[size_t(i)] = NamesInstants(serverA, a) && NamesInstants(serverB, b);
    // A long text or binary value is read only in the part compared.
    const bool instant = instants[size_t(i)];
    const QString read = ComparedRead(
        serverA, a, ref, [serverA, &a, instant](const QString& e) { return PackedValue(serverA, e, a, instant); }, shortA);
    listA[i] = read == ref ? ref : read + QStringLiteral(" AS ") + ref;
    valuesA << ComparedRead(
        serverA, a, ref, [serverA, &a, instant](const QString& e) { return PackedRowValue(serverA, e, a, instant); },
        shortA);
  }
  const QString sql = QStringLiteral("SELECT ") + listA.join(QStringLiteral(", ")) + QStringLiteral("\r\nFROM ") + pivotName;
  const bool wholeRows = serverA == TValueServer::SQLite && declaredA.size() == columns.size() &&
                         valuesA.size() == columns.size();
  const QString rowSql =
      wholeRows ? QStringLiteral("SELECT ") + SqliteRowOf(valuesA) + QStringLiteral("\r\nFROM ") + pivotName : QString();
  if (stopTest())
    return true;
  sendProgressHeadline(QStringLiteral("Processing records from: ") + holder->tableName + QStringLiteral(" in ") +
                       nickNameA);
  sendProgressDetail(QStringLiteral("Records processed so far: 0"));

  // The lookup in B first: a table that B cannot look up in is not read at all.
  TLookup lookup(connectionB, otherName, listB, keyNames, keyColumns, columns, keyIndexedInB(holder, columns));
  lookup.readColumn = [&](int i, const QString& ref) {
    if (columns.at(i).isKey && !columns.at(i).packedB && !instants[size_t(i)])
      return ref;
    const TDBFields& b = i < declaredB.size() ? *declaredB.at(i) : unknown;
    const bool instant = instants[size_t(i)];
    if (columns.at(i).isKey)
      return PackedValue(serverB, ref, b, instant);
    // A long text or binary value is read only in the part compared.
    return ComparedRead(serverB, b, ref, [serverB, &b, instant](const QString& e) {
      return PackedValue(serverB, e, b, instant);
    });
  };
  if (serverB == TValueServer::MariaDB)
    for (int column : keyColumns)
      lookup.instantKeys.push_back(instants[size_t(column - 1)]);
  QString error;
  TLookup::TShape* plain = lookup.shape(QByteArray(keyColumns.size(), '0'), error);
  if (!plain) {
    lastErrorText = QStringLiteral("The lookup in ") + nickNameB + QStringLiteral(" could not be prepared: ") + error;
    DebugLog(QStringLiteral("ERROR: ") + lastErrorText);
    return false;
  }
  // Where SQLite does not take the row's form (it has no JSON), the columns are read one by one.
  bool rowsWhole = false;
  if (wholeRows) {
    const bool silent = connectionA->IsSilent();
    connectionA->SetSilent(true);
    {
      const TStreamedQuery streamed(connectionA, rowSql);
      rowsWhole = connectionA->ExecSQL(rowSql);
    }
    connectionA->SetSilent(silent);
    if (!rowsWhole)
      connectionA->CloseCursor();
  }
  // MariaDB's pivot rows of a keyed table a page at a time, in one snapshot (core/RowPages.h): the
  // key's columns are read as they are.
  std::optional<TRowPages> pages;
  if (serverA == TValueServer::MariaDB && !rowsWhole) {
    QStringList names;
    for (qsizetype i = 0; i < columns.size(); ++i)
      names << (listA.at(i) == refsA.at(i) ? columns.at(i).columnName : QString());
    pages.emplace(connectionA, TTableName{QString(), holder->name}, listA, names);
    if (!pages->on())
      pages.reset();
  }
  const auto runPlain = [this, &sql, &pages] {
    if (pages) {
      connectionA->CloseCursor();
      const SQLRETURN rc = pages->Execute(connectionA->GetHSTMT());
      if (!SQL_SUCCEEDED(rc))
        DebugLog(connectionA->GetErrorText(SQL_HANDLE_STMT, connectionA->GetHSTMT()));
      return SQL_SUCCEEDED(rc);
    }
    const TStreamedQuery streamed(connectionA, sql);
    return connectionA->ExecSQL(sql);
  };
  if (!rowsWhole && !runPlain()) {
    lastErrorText = connectionA->GetErrorList().isEmpty() ? QStringLiteral("The query failed.")
                                                          : connectionA->GetErrorList().constLast().message;
    DebugLog(QStringLiteral("Could not execute query to compareData. Query = ") + sql);
    connectionA->CloseCursor();
    return false;
  }
  QList<TDBFields*> described;
  if (declaredA.size() != columns.size() && !rowsWhole)
    connectionA->DescribeResultColumns(&described);
  const QList<TDBFields*>& typesA = declaredA.size() == columns.size() ? declaredA : described;
  // Money is exact, whatever type the driver calls it: compared as a decimal, never as a double.
  auto comparedType = [](const TDBFields* f) {
    return f->TypeName.compare(QLatin1String("money"), Qt::CaseInsensitive) == 0 ? qint16(SQL_DECIMAL) : f->SQLType;
  };
  for (qsizetype i = 0; i < columns.size() && i < typesA.size(); ++i) {
    columns[i].sqlType = comparedType(typesA.at(i));
    columns[i].displaySize = typesA.at(i)->Size;
  }
  qDeleteAll(described);
  if (declaredB.size() == columns.size())
    for (qsizetype i = 0; i < columns.size(); ++i)
      columns[i].sqlTypeB = comparedType(declaredB.at(i));
  else
    lookup.describe(plain, columns);
  // Binary values: MariaDB's driver gives their bytes (and a BIT column's), the others hex digits.
  auto binary = [](TValueServer server, qint16 type) {
    return type == SQL_BINARY || type == SQL_VARBINARY || type == SQL_LONGVARBINARY ||
           (server == TValueServer::MariaDB && type == SQL_BIT);
  };
  // Columns of bits (MariaDB's BIT, PostgreSQL's bit strings), as the servers declare them (the
  // drivers call a BIT binary, psqlODBC a bit varying "unknown"): 'm' or 'p' and the bits.
  auto bitsOf = [&columns, holder](TDirectDB* db, TValueServer server, const QString& schema,
                               const QList<TDBFields*>& declared) {
    std::vector<std::pair<char, int>> kinds(size_t(columns.size()), {0, 0});
    const bool some = std::any_of(declared.cbegin(), declared.cend(), [](const TDBFields* f) {
      return f->TypeName.startsWith(QLatin1String("bit"), Qt::CaseInsensitive) || f->TypeName == QLatin1String("varbit") ||
             f->TypeName == QLatin1String("unknown");
    });
    QHash<QString, TDeclaredType> types;
    if (!some || (server != TValueServer::MariaDB && server != TValueServer::PostgreSQL))
      return kinds;
    QString owner = holder->owner;
    if (!db->UsesOwners())
      owner.clear();
    else if (!schema.trimmed().isEmpty())
      owner = schema;
    if (!ReadDeclaredTypes(db, owner, holder->name, &types))
      return kinds;
    for (qsizetype i = 0; i < columns.size(); ++i) {
      const auto t = types.constFind(columns.at(i).columnName);
      if (t == types.cend())
        continue;
      if (IsBitColumn(server, t->dataType) || IsBitStringColumn(server, t->dataType))
        kinds[size_t(i)] = {server == TValueServer::MariaDB ? 'm' : 'p',
                            t->dataType == QLatin1String("bit") ? int(server == TValueServer::MariaDB ? t->precision : t->length) : 0};
    }
    return kinds;
  };
  const auto bitsA = bitsOf(connectionA, serverA, schemaA, declaredA);
  const auto bitsB = bitsOf(connectionB, serverB, schemaB, declaredB);
  for (qsizetype i = 0; i < columns.size(); ++i) {
    TDFRunTimeColumnData& c = columns[i];
    c.isDate = getSQLTypeCategory(c.sqlType) == 2 || getSQLTypeCategory(c.sqlTypeB) == 2;
    const bool binaryA = binary(serverA, c.sqlType), binaryB = binary(serverB, c.sqlTypeB);
    c.isBinary = binaryA || binaryB;
    c.rawA = binaryA && serverA == TValueServer::MariaDB;
    c.rawB = binaryB && serverB == TValueServer::MariaDB;
    // A column of bits against a column of another kind, not binary: the numbers the bits hold,
    // as the transfer moves them. Two MariaDB BITs, or two bit strings, stay as they are.
    const char kindA = bitsA[size_t(i)].first, kindB = bitsB[size_t(i)].first;
    if (kindA != kindB && !(binaryA && !kindA) && !(binaryB && !kindB)) {
      c.bitA = kindA;
      c.bitB = kindB;
      c.bitsB = bitsB[size_t(i)].second;
      c.isBinary = c.rawA = c.rawB = c.isDate = false;
    }
  }

  TRowReader reader(connectionA, rowsWhole ? std::numeric_limits<int>::max() / 2 : ReadLength);
  reader.SetPages(pages ? &*pages : nullptr);
  reader.Begin(rowsWhole ? 1 : int(columns.size()));
  TSqliteRow row;
  // Two blocks of the pivot: the rows of one are looked up in B on the lookup thread while the
  // next one is read. The lookups run there only when B is a server's (its statements wait for the
  // server, while an in-process driver's work only moves to the other thread) and the two sides
  // are connections of their own.
  TPivotBlock first(int(columns.size())), second(int(columns.size()));
  first.setTagged(keysTagged, keyClasses);
  second.setTagged(keysTagged, keyClasses);
  TPivotBlock* block = &first; // the block being read
  TBlockLookup pending;        // the block whose lookup was begun last (none when its block is unset)
  int inBlock = 0;             // rows of the block that are looked up in it
  qint32 compared = 0;         // rows whose lookups are finished
  qint32 shown = 0;            // the count of the last progress line
  bool ok = true;
  const bool apart =
      lookup.onServer() && connectionA != connectionB && connectionA->GetHDBC() != connectionB->GetHDBC();
  // Runs the block statements in B, one at a time. The run's thread waits for a statement before
  // it uses B again, so that a connection is never used by two threads at once; the worker calls
  // nothing but the driver (no diagnostics are read there: they stay on the statement for the
  // run's thread). Last: it is joined before anything its statements use goes.
  TSerialWorker thread;
  // Finishes the lookup begun before (records keep the pivot's order), then begins the lookup of
  // the block read since, if it has rows; false when the table fails.
  auto flush = [&]() {
    if (pending.block) {
      if (apart)
        thread.WaitAll();
      const bool done = finishBlock(lookup, columns, pending);
      compared += pending.block->rows();
      if (!done) {
        // The table fails with the rows up to this block, as read.
        totalRows -= counter - compared;
        counter = compared;
      }
      const_cast<TPivotBlock*>(pending.block)->clear();
      pending = TBlockLookup();
      if (compared / ProgressEvery > shown / ProgressEvery) {
        shown = compared;
        sendProgressDetail(QStringLiteral("Records processed so far: ") + QString::number(compared));
        pumpMessages();
      } else if (Now() - lastPump >= PumpIntervalMs) {
        pumpMessages();
      }
      if (!done)
        return false;
    }
    if (block->rows() == 0)
      return true;
    beginBlock(lookup, columns, *block, pending, apart ? &thread : nullptr);
    block = block == &first ? &second : &first;
    inBlock = 0;
    return true;
  };
  // Every block read is looked up and finished.
  auto drain = [&]() { return flush() && flush(); };
  for (;;) {
    if (stopTest())
      break;
    const SQLRETURN rc = reader.FetchRow();
    if (rc == SQL_NO_DATA)
      break;
    if (!Ok(rc)) {
      const QString text = connectionA->GetErrorText(SQL_HANDLE_STMT, connectionA->GetHSTMT());
      // The rows read before are compared first.
      if (drain()) {
        lastErrorText = QStringLiteral("Reading the rows failed after %1 rows: ").arg(counter) + text;
        DebugLog(QStringLiteral("ERROR: ") + lastErrorText);
      }
      ok = false;
      break;
    }
    ++counter;
    ++totalRows;
    if (rowsWhole)
      block->add(reader, row);
    else
      block->add(reader);
    if (lookup.keyState(*block, block->rows() - 1) == 0)
      ++inBlock;
    // A block ends at its number of rows, or earlier when its values take much memory or its rows
    // are mostly looked up alone.
    if (inBlock >= lookup.blockRows() || block->bytes() >= MaxBlockBytes || block->rows() >= 4 * lookup.blockRows()) {
      if (!flush()) {
        ok = false;
        break;
      }
    }
  }
  if (ok && !drain())
    ok = false;
  // A lookup still running (the table failed) ends before its statement is closed.
  thread.WaitAll();
  if (pending.shape)
    SQLFreeStmt(pending.shape->stmt, SQL_CLOSE);
  connectionA->CloseCursor();
  sendProgressDetail(QStringLiteral("Records processed so far: ") + QString::number(counter));
  DebugLog(QStringLiteral("Total number of messages that did not match are: ") + QString::number(results.size()));
  return ok;
}

void TDataDifferentiator::beginBlock(TLookup& lookup, const QList<TDFRunTimeColumnData>& columns, const TPivotBlock& block,
                                     TBlockLookup& job, TSerialWorker* thread) {
  job = TBlockLookup();
  job.block = &block;
  for (int row = 0; row < block.rows(); ++row)
    if (lookup.keyState(block, row) == 0)
      job.rows.push_back(row);
  if (lookup.blockRows() <= 1 || job.rows.empty())
    return;
  job.tried = true;
  ++lookups;
  job.shape = lookup.bindBlock(block, job.rows, job.error);
  if (!job.shape)
    return;
  // The answer's columns are bound before the statement runs: the first fetch of the answer reads
  // a block of its rows on the lookup thread.
  TRowReader* reader = job.shape->reader.get();
  reader->Begin(job.shape->wholeRows ? 1 : int(columns.size()) + 1);
  const SQLHSTMT stmt = job.shape->stmt;
  auto work = [&job, stmt, reader] {
    job.executed = SQLExecute(stmt);
    if (Ok(job.executed) || job.executed == SQL_NO_DATA)
      job.first = reader->FetchRow();
  };
  if (thread)
    thread->Post(work);
  else
    work();
}

bool TDataDifferentiator::finishBlock(TLookup& lookup, const QList<TDFRunTimeColumnData>& columns, TBlockLookup& job) {
  const TPivotBlock& block = *job.block;
  const int n = block.rows();
  std::vector<std::unique_ptr<TDFResultRecord>> outcome;
  outcome.resize(size_t(n));
  std::vector<char> done(size_t(n), 0);
  const std::vector<int>& rows = job.rows;
  bool blockFailed = false;
  if (job.tried) {
    QString error;
    bool fatal = false;
    if (!readBlock(columns, job, outcome, done, error, fatal)) {
      if (fatal) {
        lastErrorText = QStringLiteral("The lookup in ") + nickNameB + QStringLiteral(" failed: ") + error;
        DebugLog(QStringLiteral("ERROR: ") + lastErrorText);
        return false;
      }
      // The rows go alone, each with its own outcome.
      DebugLog(QStringLiteral("The lookup of a block of rows failed; its rows are looked up one by one: ") + error);
      for (int row : rows) {
        outcome[size_t(row)].reset();
        done[size_t(row)] = 0;
      }
      blockFailed = true;
    }
  }
  bool aloneFailed = false;
  for (int row = 0; row < n; ++row) {
    std::unique_ptr<TDFResultRecord> record;
    QString error;
    if (lookup.keyState(block, row, &error) == 2) {
      record = std::make_unique<TDFResultRecord>();
      record->status = DFLookupError;
      record->errorText = error;
    } else if (done[size_t(row)]) {
      record = std::move(outcome[size_t(row)]);
    } else {
      bool fatal = false;
      record = lookupRow(lookup, columns, block, row, fatal);
      if (fatal) {
        lastErrorText = QStringLiteral("The lookup in ") + nickNameB + QStringLiteral(" failed: ") + record->errorText;
        DebugLog(QStringLiteral("ERROR: ") + lastErrorText);
        return false;
      }
      aloneFailed = aloneFailed || (record && record->status == DFLookupError);
    }
    if (!keepRecord(std::move(record), block, row, columns))
      return false;
  }
  // A block statement that fails where its rows alone do not is of no use for this table.
  if (blockFailed && !aloneFailed)
    lookup.blocksOff();
  return true;
}

bool TDataDifferentiator::readBlock(const QList<TDFRunTimeColumnData>& columns, TBlockLookup& job,
                                    std::vector<std::unique_ptr<TDFResultRecord>>& outcome, std::vector<char>& done,
                                    QString& error, bool& fatal) {
  fatal = false;
  if (!job.shape) {
    error = job.error;
    return false;
  }
  TLookup::TShape* s = job.shape;
  const TPivotBlock& block = *job.block;
  const std::vector<int>& rows = job.rows;
  if (!Ok(job.executed) && job.executed != SQL_NO_DATA) {
    error = ReadError(connectionB, s->stmt, &fatal);
    SQLFreeStmt(s->stmt, SQL_CLOSE);
    return false;
  }
  TRowReader& b = *s->reader;
  TSqliteRow whole;
  const TFetchedRow fetched = s->wholeRows ? TFetchedRow(whole) : TFetchedRow(b);
  for (SQLRETURN rc = job.first;; rc = b.FetchRow()) {
    if (rc == SQL_NO_DATA)
      break;
    bool failed = false;
    if (Ok(rc) && s->wholeRows) {
      bool null = false;
      const QByteArrayView value = b.Value(1, &null, &failed);
      failed = failed || null || !whole.Split(value, columns.size() + 1, false);
    }
    const QByteArrayView position = Ok(rc) && !failed ? fetched.Value(1, nullptr, &failed) : QByteArrayView();
    const qsizetype p = failed ? 0 : Position(position);
    if (!Ok(rc) || p < 1 || p > qsizetype(rows.size())) {
      error = !Ok(rc)  ? ReadError(connectionB, s->stmt, &fatal)
              : failed ? QStringLiteral("The lookup of a block gave a row whose values could not be read.")
                       : QStringLiteral("The lookup of a block gave an unknown row position.");
      SQLFreeStmt(s->stmt, SQL_CLOSE);
      return false;
    }
    // Only the first row B gives for a pivot row is compared.
    const int row = rows[size_t(p - 1)];
    if (done[size_t(row)])
      continue;
    done[size_t(row)] = 1;
    outcome[size_t(row)] = compareFetched(block, row, fetched, 1, columns, &s->keySame);
  }
  SQLFreeStmt(s->stmt, SQL_CLOSE);
  // Rows not found by a block statement that does not find every instant go alone (finishBlock).
  if (s->missedAlone)
    return true;
  for (int row : rows) {
    if (done[size_t(row)])
      continue;
    done[size_t(row)] = 1;
    outcome[size_t(row)] = std::make_unique<TDFResultRecord>();
    outcome[size_t(row)]->status = DFNotFound;
  }
  return true;
}

std::unique_ptr<TDFResultRecord> TDataDifferentiator::lookupRow(TLookup& lookup,
                                                                const QList<TDFRunTimeColumnData>& columns,
                                                                const TPivotBlock& block, int row, bool& fatal) {
  auto failure = [](const QString& error) {
    auto r = std::make_unique<TDFResultRecord>();
    r->status = DFLookupError;
    r->errorText = error;
    return r;
  };
  QString error;
  ++lookups;
  TLookup::TShape* s = lookup.execute(block, row, error, fatal);
  if (!s) {
    DebugLog(QStringLiteral("Could not execute query to compareData. Query = ") +
             lookupText(keyClauseOf(block, row, columns)));
    return failure(error);
  }
  TRowReader& b = *s->reader;
  b.Begin(int(columns.size()));
  const SQLRETURN rc = b.FetchRow();
  if (rc == SQL_NO_DATA) {
    SQLFreeStmt(s->stmt, SQL_CLOSE);
    auto r = std::make_unique<TDFResultRecord>();
    r->status = DFNotFound;
    return r;
  }
  if (!Ok(rc)) {
    error = ReadError(connectionB, s->stmt, &fatal);
    SQLFreeStmt(s->stmt, SQL_CLOSE);
    return failure(error);
  }
  // Only the first row the lookup gives is compared.
  std::unique_ptr<TDFResultRecord> r = compareFetched(block, row, TFetchedRow(b), 0, columns);
  SQLFreeStmt(s->stmt, SQL_CLOSE);
  return r;
}

std::unique_ptr<TDFResultRecord> TDataDifferentiator::compareFetched(const TPivotBlock& a, int row, const TFetchedRow& b,
                                                                     int offset,
                                                                     const QList<TDFRunTimeColumnData>& columns,
                                                                     const std::vector<char>* keySame) const {
  std::unique_ptr<TDFResultRecord> record;
  QStringList partly;
  // A detail of the row's record (made a partial match by its first one) for a differing column.
  auto detail = [&record](int column, const QString& name) {
    if (!record) {
      record = std::make_unique<TDFResultRecord>();
      record->status = DFPartialMatch;
    }
    auto* d = new TDFDetailResultRecord;
    d->fieldNumber = column;
    d->fieldName = name;
    record->details << d;
    return d;
  };
  for (qsizetype i = 0; i < columns.size(); ++i) {
    const TDFRunTimeColumnData& c = columns.at(i);
    const int column = int(i + 1);
    bool nullA = false, nullB = false, failedA = false, failedB = false;
    QByteArrayView va = a.value(row, column, &nullA, &failedA);
    QByteArrayView vb = b.Value(column + offset, &nullB, &failedB);
    const char same = keySame && size_t(i) < keySame->size() ? (*keySame)[size_t(i)] : 0;
    if (same && nullB && !failedB) {
      vb = va;
      nullB = nullA;
      failedB = failedA;
    } else if (same == 2 && vb == SameNull) {
      vb = QByteArrayView();
      nullB = true;
    }
    // Packed values are taken apart only where they differ: the same packed bytes are the same value.
    QByteArray unpackedA, unpackedB;
    if (va != vb) {
      if (c.packedA)
        va = Unpacked(va, unpackedA);
      if (c.packedB)
        vb = Unpacked(vb, unpackedB);
    }
    if (failedA || failedB) {
      record = std::make_unique<TDFResultRecord>();
      record->status = DFLookupError;
      record->errorText = QStringLiteral("The value of ") + c.columnName + QStringLiteral(" could not be read from ") +
                          (failedA ? nickNameA : nickNameB) + u'.';
      return record;
    }
    if (c.isBinary) {
      // Bytes up to MaxValueLength of them where both sides give bytes, else up to the bytes that
      // MaxValueLength hex digits hold; shown as hex digits.
      const qsizetype limit = c.rawA && c.rawB ? MaxValueLength : MaxValueLength / 2;
      bool cutA = false, cutB = false;
      const QByteArrayView ba = nullA ? QByteArrayView() : CutBinary(va, c.rawA, limit, cutA);
      const QByteArrayView bb = nullB ? QByteArrayView() : CutBinary(vb, c.rawB, limit, cutB);
      if (bytesEqual(ba, c.rawA, nullA, bb, c.rawB, nullB)) {
        if (cutA || cutB)
          partly << c.columnName;
        continue;
      }
      TDFDetailResultRecord* d = detail(column, c.columnName);
      // Whole bytes only: an even number of digits.
      d->valueA = nullA ? QStringLiteral("NULL") : Shown(hexShown(ba, c.rawA), d->truncatedA);
      d->valueB = nullB ? QStringLiteral("NULL") : Shown(hexShown(bb, c.rawB), d->truncatedB);
      if (d->truncatedA)
        d->valueA.chop(MaxShownChars % 2);
      if (d->truncatedB)
        d->valueB.chop(MaxShownChars % 2);
      d->truncated = d->truncatedA || d->truncatedB;
      continue;
    }
    // Values are compared up to MaxValueLength bytes; a longer one is said in the record.
    const bool cut = va.size() > MaxValueLength || vb.size() > MaxValueLength;
    if (va.size() > MaxValueLength)
      va = va.first(MaxValueLength);
    if (vb.size() > MaxValueLength)
      vb = vb.first(MaxValueLength);
    int category = getSQLTypeCategory(c.sqlType);
    QByteArray numberA, numberB;
    if (c.bitA || c.bitB) {
      // Columns of bits against others: the numbers the bits hold.
      if (!nullA)
        va = BitNumber(c.bitA, va, numberA);
      if (!nullB)
        vb = BitNumber(c.bitB, vb, numberB);
      category = 1;
    } else if (c.isDate)
      category = 2;
    else if ((category == 0 || category == 4) && getSQLTypeCategory(c.sqlTypeB) == 1)
      category = 1;
    if (valuesEqual(category, IsApproximate(c.sqlTypeB) ? c.sqlTypeB : c.sqlType, va, nullA, vb, nullB)) {
      if (cut)
        partly << c.columnName;
      continue;
    }
    TDFDetailResultRecord* d = detail(column, c.columnName);
    d->valueA = Shown(va, d->truncatedA);
    d->valueB = Shown(vb, d->truncatedB);
    d->truncated = d->truncatedA || d->truncatedB;
  }
  if (!partly.isEmpty()) {
    if (!record) {
      record = std::make_unique<TDFResultRecord>();
      record->status = DFPartlyCompared;
    }
    record->partlyCompared = partly;
  }
  return record;
}

QString TDataDifferentiator::keyClauseOf(const TPivotBlock& block, int row,
                                         const QList<TDFRunTimeColumnData>& columns) const {
  QList<QByteArray> values;
  QList<bool> nulls;
  QList<TValueClass> classes;
  values.resize(columns.size());
  nulls.resize(columns.size());
  classes.resize(columns.size());
  for (qsizetype i = 0; i < columns.size(); ++i) {
    if (!columns.at(i).isKey)
      continue;
    bool null = false;
    values[i] = block.value(row, int(i + 1), &null).toByteArray();
    nulls[i] = null;
    classes[i] = block.cls(row, int(i + 1));
  }
  return buildWhereClause(columns, values, nulls, &classes);
}

bool TDataDifferentiator::keepRecord(std::unique_ptr<TDFResultRecord> record, const TPivotBlock& block, int row,
                                     const QList<TDFRunTimeColumnData>& columns) {
  if (!record) {
    errorStreak = 0;
    return true;
  }
  // The key clause is made only for the rows that are kept.
  record->keyClause = keyClauseOf(block, row, columns);
  if (record->status != DFLookupError) {
    errorStreak = 0;
  } else if (record->errorText == streakError) {
    ++errorStreak;
  } else {
    streakError = record->errorText;
    errorStreak = 1;
  }
  results << record.release();
  if (errorStreak < MaxRepeatedErrors)
    return true;
  // The same error row after row: the table fails once, with that error, instead of a record per row.
  for (int i = 0; i < errorStreak; ++i)
    delete results.takeLast();
  lastErrorText = QStringLiteral("%1 rows in a row could not be compared: ").arg(errorStreak) + streakError;
  DebugLog(QStringLiteral("ERROR: ") + lastErrorText);
  return false;
}

// ---- Passes and the run ----------------------------------------------------------------------------

bool TDataDifferentiator::compareTables(const QString& fileName, QStringList& lines) {
  if (stopTest())
    return false;
  const bool write = !fileName.isEmpty();
  QStringList main, details;
  if (write)
    writeReportHead(main);
  bool ok = true;
  for (TDFTableHolder* holder : tables) {
    if (!holder->selected)
      continue;
    clearResults();
    qint32 counter = 0;
    if (!compareData(holder, counter)) {
      holder->rowCount = counter;
      ++failedTables;
      const QString text = QStringLiteral("Error occurred while comparing data for ") + holder->tableName;
      DebugLog(QStringLiteral("ERROR: ") + text + QStringLiteral(": ") + lastErrorText);
      if (progressWindow)
        ShowError(text);
      if (write)
        writeTableSummary(holder->tableName, counter, main, details,
                          QStringLiteral("The comparison of this table failed: ") + lastErrorText);
      ok = false;
      break;
    }
    holder->rowCount = counter;
    if (stopRequested) {
      // The table was not read to its end: its block says so, and the pass ends here.
      if (write)
        writeTableSummary(holder->tableName, counter, main, details,
                          QStringLiteral("The run was stopped before this table was compared to its end."));
      break;
    }
    if (write)
      writeTableSummary(holder->tableName, counter, main, details);
  }
  if (write) {
    main += details;
    closeReport(main);
    lines = main;
  }
  return ok;
}

bool TDataDifferentiator::run(QObject* window) {
  progressWindow = window;
  lastErrorText.clear();
  stoppedRun = false;
  totalRows = 0;
  lookups = 0;
  failedTables = 0;
  reportFailed = false;
  for (const auto& [db, label] : {std::pair{connectionA, nickNameA}, std::pair{connectionB, nickNameB}}) {
    if (!db || !db->IsConnected()) {
      lastErrorText = QStringLiteral("The database \"") + label + QStringLiteral("\" is not connected.");
      DebugLog(QStringLiteral("ERROR: ") + lastErrorText + QStringLiteral(" Cannot continue"));
      return false;
    }
  }
  if (!prepareReportFolder(&lastErrorText))
    return false;
  sendProgressHeadline(QStringLiteral("Preparing test..."));
  stopRequested = false;
  const QString fileA = getPivotFileName(reportFileName, 2);
  const QString fileB = getPivotFileName(reportFileName, 3);
  SetBusy(true);
  lastPump = Now();
  TReportFiles files;
  bool written = true;
  // A pass that a stop keeps from beginning still gets its page, which says so.
  auto pass = [this](const QString& fileName, QStringList& lines) {
    if (!stopRequested) {
      compareTables(fileName, lines);
      return;
    }
    DebugLog(StopText);
    if (!fileName.isEmpty())
      writeStoppedPage(lines);
  };
  if (bothDirections) {
    QStringList lines;
    DebugLog(QStringLiteral("Starting DBDiff report for first pivot"));
    pass(fileA, lines);
    const QString firstError = lastErrorText;
    if (!fileA.isEmpty())
      written = files.add(fileA, lines);
    lines.clear();
    swapPivot();
    swapped = true;
    DebugLog(QStringLiteral("Starting DBDiff report for second pivot"));
    pass(fileB, lines);
    // The sides go back as the user set them, so that a later save or run sees them unchanged.
    swapPivot();
    swapped = false;
    if (lastErrorText.isEmpty())
      lastErrorText = firstError;
    if (written && !fileB.isEmpty())
      written = files.add(fileB, lines);
    if (written && !reportFileName.isEmpty()) {
      lines.clear();
      writeFrameset(lines, fileA, fileB);
      written = files.add(reportFileName, lines);
    }
  } else {
    QStringList lines;
    DebugLog(QStringLiteral("Starting one-way DBDiff report"));
    pass(reportFileName, lines);
    if (!reportFileName.isEmpty())
      written = files.add(reportFileName, lines);
  }
  stoppedRun = stopRequested;
  if (written)
    written = files.commit();
  SetBusy(false);
  if (!written) {
    reportFailed = true;
    lastErrorText = QStringLiteral("Unable to save report file ") + files.errorString();
    files.cancel();
    DebugLog(QStringLiteral("ERROR: ") + lastErrorText);
    return false;
  }
  return true;
}
