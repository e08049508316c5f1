// Values that move whole. The contract is in ValueIO.h.
#include "core/ValueIO.h"
#include "core/TypeFamilies.h"

#include "core/TodbcRecords.h"
#include "platform/ShownText.h"

#include <QStringDecoder>

#include <sql.h>
#include <sqlext.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <limits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <limits>

namespace {

// A decimal number taken apart: value = 0.digits * 10^exponent, digits without leading or
// trailing zeros (empty for zero).
struct TDecimal {
  bool negative = false;
  QByteArray digits;
  int exponent = 0;
  bool operator==(const TDecimal& o) const {
    return negative == o.negative && digits == o.digits && exponent == o.exponent;
  }
};

bool ParseDecimal(QByteArrayView v, TDecimal& out) {
  out = TDecimal();
  qsizetype i = 0;
  if (i < v.size() && (v[i] == '+' || v[i] == '-'))
    out.negative = v[i++] == '-';
  int pointAt = -1;
  int count = 0;
  bool anyDigit = false;
  QByteArray all;
  for (; i < v.size(); ++i) {
    const char c = v[i];
    if (c >= '0' && c <= '9') {
      all.append(c);
      ++count;
      anyDigit = true;
    } else if (c == '.' && pointAt < 0) {
      pointAt = count;
    } else {
      break;
    }
  }
  if (!anyDigit)
    return false;
  long long exp10 = 0;
  if (i < v.size() && (v[i] == 'e' || v[i] == 'E')) {
    ++i;
    bool negExp = false;
    if (i < v.size() && (v[i] == '+' || v[i] == '-'))
      negExp = v[i++] == '-';
    bool expDigit = false;
    for (; i < v.size() && v[i] >= '0' && v[i] <= '9'; ++i) {
      expDigit = true;
      if (exp10 < 100000)
        exp10 = exp10 * 10 + (v[i] - '0');
    }
    if (!expDigit)
      return false;
    if (negExp)
      exp10 = -exp10;
  }
  if (i != v.size())
    return false;
  if (pointAt < 0)
    pointAt = count;
  qsizetype lead = 0;
  while (lead < all.size() && all[lead] == '0')
    ++lead;
  qsizetype end = all.size();
  while (end > lead && all[end - 1] == '0')
    --end;
  if (lead == end) {
    out.negative = false; // a zero; -0 is told apart by the caller where it matters
    return true;
  }
  out.digits = all.mid(lead, end - lead);
  out.exponent = int(pointAt - lead + exp10);
  return true;
}

// A decimal number's shape, read in place without copying its digits (ParseDecimal's grammar):
// value = 0.d1d2...dn * 10^exponent with n significant digits (0 and exponent 0 for zero).
struct TDecimalShape {
  bool valid = false;
  int significant = 0;
  long long exponent = 0;
};

TDecimalShape ScanDecimal(QByteArrayView v) {
  TDecimalShape out;
  const char* p = v.data();
  const char* const end = p + v.size();
  if (p < end && (*p == '+' || *p == '-'))
    ++p;
  long long count = 0, pointAt = -1, lead = -1, last = -1; // lead, last: first and last nonzero digit
  for (; p < end; ++p) {
    const char c = *p;
    if (c >= '0' && c <= '9') {
      if (c != '0') {
        if (lead < 0)
          lead = count;
        last = count;
      }
      ++count;
    } else if (c == '.' && pointAt < 0) {
      pointAt = count;
    } else {
      break;
    }
  }
  if (count == 0)
    return out;
  long long exp10 = 0;
  if (p < end && (*p == 'e' || *p == 'E')) {
    ++p;
    bool negExp = false;
    if (p < end && (*p == '+' || *p == '-'))
      negExp = *p++ == '-';
    bool expDigit = false;
    for (; p < end && *p >= '0' && *p <= '9'; ++p) {
      expDigit = true;
      if (exp10 < 100000)
        exp10 = exp10 * 10 + (*p - '0');
    }
    if (!expDigit)
      return out;
    if (negExp)
      exp10 = -exp10;
  }
  if (p != end)
    return out;
  out.valid = true;
  if (lead < 0)
    return out; // a zero
  if (pointAt < 0)
    pointAt = count;
  out.significant = int(std::min<long long>(last - lead + 1, std::numeric_limits<int>::max()));
  out.exponent = pointAt - lead + exp10;
  return out;
}

bool IsSpecial(QByteArrayView v) {
  QByteArrayView t = v;
  if (!t.isEmpty() && (t[0] == '-' || t[0] == '+'))
    t = t.sliced(1);
  return t.compare("inf", Qt::CaseInsensitive) == 0 || t.compare("infinity", Qt::CaseInsensitive) == 0 ||
         t.compare("nan", Qt::CaseInsensitive) == 0;
}

bool ParseDouble(QByteArrayView text, double& d) { return ReadDouble(text.trimmed(), d); }

bool IsBinarySqlType(qint16 t) { return t == SQL_BINARY || t == SQL_VARBINARY || t == SQL_LONGVARBINARY; }

bool IsExactNumericSqlType(qint16 t) {
  return t == SQL_NUMERIC || t == SQL_DECIMAL || DeclaredClass(t) == TValueClass::Integer;
}

bool IsIntegerSqlType(qint16 t) {
  return t == SQL_TINYINT || t == SQL_SMALLINT || t == SQL_INTEGER || t == SQL_BIGINT || t == SQL_BIT;
}

bool IsApproximateSqlType(qint16 t) { return t == SQL_REAL || t == SQL_FLOAT || t == SQL_DOUBLE; }

bool IsDateTimeSqlType(qint16 t) {
  return t == SQL_DATE || t == SQL_TIME || t == SQL_TIMESTAMP || t == SQL_TYPE_DATE || t == SQL_TYPE_TIME ||
         t == SQL_TYPE_TIMESTAMP;
}

// PostgreSQL types whose values the driver does not read whole as text.
bool PgNeedsText(const TDBFields& f) {
  const QString t = f.TypeName.toLower();
  if (t == QLatin1String("money") || t == QLatin1String("uuid") || t.startsWith(QLatin1String("timestamp")) ||
      t.startsWith(QLatin1String("time")) || t == QLatin1String("date") || t.startsWith(QLatin1String("interval")) ||
      t == QLatin1String("numeric") || t == QLatin1String("float4") || t == QLatin1String("float8"))
    return true;
  switch (f.SQLType) {
  case SQL_NUMERIC:
  case SQL_DECIMAL:
  case SQL_FLOAT:
  case SQL_REAL:
  case SQL_DOUBLE:
  case SQL_DATE:
  case SQL_TIME:
  case SQL_TIMESTAMP:
  case SQL_TYPE_DATE:
  case SQL_TYPE_TIME:
  case SQL_TYPE_TIMESTAMP:
    return true;
  default:
    return false;
  }
}

// MariaDB types whose values the driver does not read whole as text: the server writes a FLOAT in
// six digits, which read back as another float; and a TIMESTAMP, an instant, in the session's zone
// without its offset, which a server of another zone (or a zone-aware column) reads as its own time.
// The offset is written only where the values go into another server: MariaDB itself reads none.
bool MariaIsTimestamp(const TDBFields& f) {
  return f.TypeName.compare(QLatin1String("timestamp"), Qt::CaseInsensitive) == 0;
}

// A TIMESTAMP read with its offset (MariaText): into another server's column.
bool MariaTimestampWithOffset(const TDBFields& f, TValueServer target) {
  return MariaIsTimestamp(f) && target != TValueServer::Other && target != TValueServer::MariaDB;
}

// A date or time read into a table (a transfer; a TIMESTAMP whose offset is not written) as the
// server's own text of it: the same characters the driver makes of the value it reads in binary,
// which libmariadb writes with sprintf at a cost larger than the rest of the row's reading.
bool MariaDateAsText(const TDBFields& f, TValueServer target) {
  return target != TValueServer::Other && IsDateTimeSqlType(f.SQLType) && !MariaTimestampWithOffset(f, target);
}

bool MariaIsSingle(const TDBFields& f) {
  return f.SQLType == SQL_REAL || f.TypeName.compare(QLatin1String("float"), Qt::CaseInsensitive) == 0;
}

bool MariaNeedsText(const TDBFields& f, TValueServer target) {
  return MariaIsSingle(f) || MariaTimestampWithOffset(f, target) || MariaDateAsText(f, target);
}

// A MariaDB column read whole: a FLOAT as the double it holds, which the server writes in the
// digits that read back as the same double (and so as the same float); a TIMESTAMP as the session's
// text with the session's offset at that instant (its local time less the instant's seconds since
// the epoch, which UNIX_TIMESTAMP takes from the stored value, so a time that a change of clocks
// writes twice keeps its own offset). A zero timestamp has no instant and stays as it is.
QString MariaText(const QString& e, const TDBFields& f) {
  if (!MariaIsTimestamp(f))
    return QStringLiteral("CAST(%1 AS DOUBLE)").arg(e);
  const QString offset = QStringLiteral("(TIMESTAMPDIFF(SECOND, '1970-01-01', %1) - FLOOR(UNIX_TIMESTAMP(%1)))").arg(e);
  return QStringLiteral("COALESCE(CONCAT(CAST(%1 AS CHAR), IF(%2 < 0, '-', '+'), "
                        "TIME_FORMAT(SEC_TO_TIME(ABS(%2)), '%H:%i')), CAST(%1 AS CHAR))")
      .arg(e, offset);
}

// A SQLite double's text in digits that always read back as the same double. SQLite's own forms do
// not: quote() and "%!.17g" are made by a digit generator that is off in the last of seventeen
// digits for some doubles, and quote() checks fifteen digits with SQLite's number reader, which is
// not exact either. Eighteen digits leave room for that error. SQLite writes a negative zero as
// "0.0": its sign is told by atan2. Infinities are "Inf" and "-Inf".
QString SqliteReal(const QString& e) {
  return QStringLiteral("CASE WHEN %1 <> 0 THEN printf('%!.18g', %1) WHEN atan2(%1, -1) < 0 THEN '-0.0' ELSE '0.0' END")
      .arg(e);
}

// The SQLite driver hands a text over up to its first NUL byte: a text that holds one is read as
// hex digits of its bytes.
//
// A value of the class its column is declared with comes as it is (TagMark never begins one), so
// that SQLite does no more than one test of its class for it: an integer's digits, a double's
// digits (not a zero, whose sign is told apart below), a blob's hex digits, and a text from
// "\x02" on without a NUL byte, told by its length in characters (which SQLite counts up to the
// first NUL) being its length in bytes; a text holding other characters than ASCII goes the long
// way. Any other value comes after TagMark and its class letter.
constexpr char TagMark = '\x01';

// The mark and the class letter go before the value in one concatenation of a constant: SQLite
// copies a long value once for them, where a mark put before the lettered value copied it twice.
QString SqliteTaggedAny(const QString& e) {
  return QStringLiteral("CASE typeof(%1) WHEN 'integer' THEN char(1, 105) || %1 WHEN 'real' THEN char(1, 114) || %2 "
                        "WHEN 'text' THEN CASE WHEN instr(%1, char(0)) THEN char(1, 120) || hex(%1) "
                        "ELSE char(1, 116) || %1 END WHEN 'blob' THEN char(1, 98) || hex(%1) END")
      .arg(e, SqliteReal(e));
}

// SqliteTagged's value of e (value), where a value that apart takes comes as NULL: an integer or
// a double (never apart) in a column declared for its class is told by its class before that test,
// and comes as SqliteTagged gives it.
QString SqliteTaggedApart(const QString& e, TValueClass declared, const QString& apart, const QString& value) {
  switch (declared) {
  case TValueClass::Integer:
    return QStringLiteral("CASE WHEN typeof(%1) = 'integer' THEN %1 WHEN %2 THEN NULL ELSE %3 END").arg(e, apart, value);
  case TValueClass::Real:
    return QStringLiteral("CASE WHEN typeof(%1) = 'real' AND %1 <> 0 THEN printf('%!.18g', %1) WHEN %2 THEN NULL ELSE %3 END")
        .arg(e, apart, value);
  default:
    return QStringLiteral("CASE WHEN %1 THEN NULL ELSE %2 END").arg(apart, value);
  }
}

QString SqliteTagged(const QString& e, TValueClass declared) {
  QString plain;
  switch (declared) {
  case TValueClass::Integer:
    plain = QStringLiteral("WHEN typeof(%1) = 'integer' THEN %1").arg(e);
    break;
  case TValueClass::Real:
    plain = QStringLiteral("WHEN typeof(%1) = 'real' AND %1 <> 0 THEN printf('%!.18g', %1)").arg(e);
    break;
  case TValueClass::Blob:
    plain = QStringLiteral("WHEN +%1 >= x'' THEN hex(%1)").arg(e);
    break;
  default:
    plain = QStringLiteral("WHEN +%1 COLLATE BINARY >= char(2) AND +%1 < x'' AND length(%1) = length(CAST(%1 AS BLOB)) "
                           "THEN %1")
                .arg(e);
    break;
  }
  // NULL is told before the class tests of the long way, which cost it as much as any value.
  return QStringLiteral("CASE ") + plain + QStringLiteral(" WHEN %1 IS NULL THEN NULL ELSE ").arg(e) + SqliteTaggedAny(e) +
         QStringLiteral(" END");
}

// The packed form (PackedColumn). The values a table mostly holds come as they are, each taken by
// tests that cost SQLite little (comparisons, and at most one call of a function that does not
// copy the value):
//   - a text of ASCII from "\x02" on without a NUL byte, told by its length in characters (which
//     SQLite counts up to the first NUL) being its length in bytes;
//   - an integer, and a double that is the nearest one to a decimal of at most four places and
//     fifteen digits (not a zero): the driver writes it as SQLite shows a double ("%!.15g"), which
//     for these values is the decimal itself, as SqliteShownDouble lays it out, so it reads as the
//     same text whichever of its classes it has.
// Every other value takes the long way (SqlitePackedRest).
constexpr char PackMark = '\x01';
constexpr char PackHexText = '\x02';
constexpr int PackPlaces = 4;
constexpr long long PackScale = 10000;

// A double that does not come as it is: after a mark byte, a zero as its scaled decimal ("0", "-0"),
// any other in SqliteReal's digits, mark and digits written by one call of printf.
QString SqlitePackedDouble(const QString& e) {
  return QStringLiteral("CASE WHEN %1 <> 0 THEN printf(char(1) || '%!.18g', %1) WHEN atan2(%1, -1) < 0 THEN char(1) || '-0' "
                        "ELSE char(1) || '0' END")
      .arg(e);
}

// The long way, for the values the tests of those that come as they are leave: a double as
// SqlitePackedDouble writes it (a double of a few places came as it is). A text that holds a NUL
// comes after the mark and a second byte 0x02, in hex digits; a blob in hex digits. The mark is
// the first byte of nothing else: the texts that begin with it (or are empty) get it once more.
QString SqlitePackedRest(const QString& e) {
  // Texts first, by comparisons, which cost SQLite less than typeof: a text from "\x02" on and a
  // blob (greater than any text); then doubles; then the texts that get the mark; integers and
  // NULL as they are.
  return QStringLiteral("CASE WHEN +%1 COLLATE BINARY >= char(2) THEN CASE WHEN +%1 < x'' THEN "
                        "CASE WHEN instr(%1, char(0)) THEN char(1, 2) || hex(%1) ELSE %1 END ELSE hex(%1) END "
                        "WHEN typeof(%1) = 'real' THEN %2 "
                        "WHEN +%1 >= '' THEN char(1) || CASE WHEN instr(%1, char(0)) THEN char(2) || hex(%1) ELSE %1 END "
                        "ELSE %1 END")
      .arg(e, SqlitePackedDouble(e));
}

// The tests of the values that come as they are (see above). The number's test compares without
// affinity (a text never equals a number), and a text fails it. Its bounds are one range of the
// value's square, which SQLite tests for less than three comparisons of the value: a number that
// passes the first test and is not zero is at least 10^-4 away from zero (its square above
// 10^-9), and one below 10^11 is at most 99999999999.9999, whose square is below the upper bound
// by far more than the rounding of a product (10^11's square, exactly 10^22, is above it).
QString PlainText(const QString& e) {
  return QStringLiteral("+%1 COLLATE BINARY >= char(2) AND +%1 < x'' AND length(%1) = length(CAST(%1 AS BLOB))").arg(e);
}

QString PlainNumber(const QString& e) {
  return QStringLiteral("+%1 = round(%1 * %2) / %2 AND %1 * %1 BETWEEN 1e-9 AND 9.99999999999999e21").arg(e, QString::number(PackScale));
}

QString SqlitePacked(const QString& e) {
  return QStringLiteral("CASE WHEN ") + PlainText(e) + QStringLiteral(" THEN ") + e + QStringLiteral(" WHEN ") +
         PlainNumber(e) + QStringLiteral(" THEN ") + e + QStringLiteral(" ELSE ") + SqlitePackedRest(e) +
         QStringLiteral(" END");
}

// The packed form inside a row read as one value (SqliteRowOf), whose JSON escapes a NUL: a text
// from "\x02" on comes as it is by two comparisons, and the reader gives one that holds a NUL the
// packed form's bytes (PackedRowCell). The other values as in the packed form.
QString SqliteRowPacked(const QString& e) {
  return QStringLiteral("CASE WHEN +%1 COLLATE BINARY >= char(2) AND +%1 < x'' THEN %1 WHEN ").arg(e) + PlainNumber(e) +
         QStringLiteral(" THEN ") + e + QStringLiteral(" ELSE ") + SqlitePackedRest(e) + QStringLiteral(" END");
}

// The packed form of a column read as a whole (ExactSelect without class): the test of the class
// the column is declared with comes first (an integer by one test of its class). The bytes are the
// packed form's.
QString SqlitePackedPlainFirst(const QString& e, TValueClass declared) {
  switch (declared) {
  case TValueClass::Integer:
    return QStringLiteral("CASE WHEN typeof(%1) = 'integer' THEN %1 ELSE %2 END").arg(e, SqlitePacked(e));
  case TValueClass::Real:
    return QStringLiteral("CASE WHEN ") + PlainNumber(e) + QStringLiteral(" THEN ") + e +
           QStringLiteral(" WHEN typeof(") + e + QStringLiteral(") = 'real' THEN ") + SqlitePackedDouble(e) +
           QStringLiteral(" WHEN ") + PlainText(e) + QStringLiteral(" THEN ") + e + QStringLiteral(" ELSE ") +
           SqlitePackedRest(e) + QStringLiteral(" END");
  default:
    return SqlitePacked(e);
  }
}

// The packed form for a reader that keeps only the start of each value (ExactSelect with kept),
// by the value's class (typeof, which SQLite answers without reading the value). A text: one of
// at most kept characters that the packed form takes as it is (PlainText) as it is, told first by
// its bytes so that a long text is read as few times as may be; any other cut at kept characters
// (SQLite's substr counts them up to a NUL), after the mark where the packed form has one, or, when
// it holds a NUL (told by the whole text), in the hex digits of its first kept bytes. An integer as
// it is; a double as the packed form has it; a blob in the hex digits of its first kept bytes; NULL.
// The class the column is declared with is asked about first; in a column declared for doubles a
// number the packed form takes as it is is told before any class (PlainNumber), and in a column
// declared for texts a short text that comes as it is, by comparisons and its lengths.
QString SqliteKeptPacked(const QString& e, qint64 kept, const TDBFields& column) {
  const QString k = QString::number(kept);
  // A text that comes as it is has as many characters as bytes: its bytes are compared with kept
  // first (a long text fails there, before any count of its characters), and its characters are
  // counted once; being a text, it needs no comparison with a blob.
  const QString text = QStringLiteral("WHEN 'text' THEN CASE WHEN length(CAST(%1 AS BLOB)) <= %2 AND "
                                      "+%1 COLLATE BINARY >= char(2) AND length(%1) = length(CAST(%1 AS BLOB)) THEN %1 "
                                      "WHEN instr(%1, char(0)) THEN char(1, 2) || hex(substr(CAST(%1 AS BLOB), 1, %2)) "
                                      "WHEN +%1 COLLATE BINARY >= char(2) THEN substr(%1, 1, %2) "
                                      "ELSE char(1) || substr(%1, 1, %2) END ")
                           .arg(e, k);
  const QString integer = QStringLiteral("WHEN 'integer' THEN %1 ").arg(e);
  const QString real = QStringLiteral("WHEN 'real' THEN CASE WHEN %1 THEN %2 ELSE %3 END ").arg(PlainNumber(e), e, SqlitePackedDouble(e));
  const QString blob = QStringLiteral("WHEN 'blob' THEN hex(substr(%1, 1, %2)) ").arg(e, k);
  const QString head = QStringLiteral("CASE typeof(%1) ").arg(e);
  switch (DeclaredClass(column.SQLType)) {
  case TValueClass::Integer:
    return head + integer + real + text + blob + QStringLiteral("END");
  case TValueClass::Real:
    // A double or an integer the packed form takes as it is comes by its test alone, before typeof
    // (a text or a blob fails it: it compares without affinity).
    return QStringLiteral("CASE WHEN ") + PlainNumber(e) + QStringLiteral(" THEN ") + e + QStringLiteral(" ELSE ") + head +
           real + integer + text + blob + QStringLiteral("END END");
  case TValueClass::Blob:
    return head + blob + text + integer + real + QStringLiteral("END");
  default:
    break;
  }
  const QString byClass = head + text + integer + real + blob + QStringLiteral("END");
  // A blob (greater than any text) and a number (less than any text) fail the comparisons, which
  // cost SQLite less than typeof and its answer's comparisons. A text's bytes equal its characters
  // modulo kept + 1 exactly where it has as many characters as bytes, at most kept: a longer one
  // has more bytes than kept, and the remainder is at most kept. (A remainder costs SQLite less
  // than a call of min.)
  return QStringLiteral("CASE WHEN +%1 COLLATE BINARY >= char(2) AND +%1 < x'' AND "
                        "length(CAST(%1 AS BLOB)) = length(%1) % %2 THEN %1 ELSE ")
             .arg(e, QString::number(kept + 1)) +
         byClass + QStringLiteral(" END");
}

// The elements of a JSON row (SqliteRowSelect). SQLite writes an integer, a text (escaped) and
// NULL whole; a double in fifteen digits, and a blob not at all. So a text from "\x02" on comes as
// it is, and so does a double that PlainNumber takes (and a positive zero, "0.0"); any other value
// comes as a text of RowMark, a class letter and its text: 'r' and SqliteReal's digits, 'b' and a
// blob's hex digits, 't' and a text that is empty or begins below "\x02".
constexpr char RowMark = '\x01';

QString SqliteJsonReal(const QString& e) {
  return QStringLiteral("CASE WHEN %1 <> 0 THEN printf(char(1) || 'r%!.18g', %1) WHEN atan2(%1, -1) < 0 THEN "
                        "char(1) || 'r-0.0' ELSE %1 END")
      .arg(e);
}

// Texts first, by two comparisons (a text from "\x02" on and a blob, greater than any text); then
// doubles by their class; integers and NULL as they are.
QString SqliteJsonAny(const QString& e) {
  return QStringLiteral("CASE WHEN +%1 COLLATE BINARY >= char(2) THEN CASE WHEN +%1 < x'' THEN %1 "
                        "ELSE char(1) || 'b' || hex(%1) END WHEN typeof(%1) = 'real' THEN %2 "
                        "WHEN +%1 >= '' THEN char(1) || 't' || %1 ELSE %1 END")
      .arg(e, SqliteJsonReal(e));
}

// A column of REAL affinity has two elements (SqliteRowSelect): most doubles come as two integers,
// which SQLite writes for far less than a double's digits, and which hold the double exactly.
//   - From 0.002 up to 4e18 either way: I, the whole part (CAST truncates toward zero), and F, the
//     fraction times 2^62. The fraction's last bit is worth at least 2^-61 there, and both are
//     below 2^62.
//   - From 5e-22 up to 0.002: the same two of the double times 2^62 (which that does not round),
//     whose last bit is then worth at least 2^-61 too. I comes offset by 2^62, which tells it
//     from the first kind.
//   - Any other double comes as SqliteJsonReal writes it.
// The second element is F for every value, of one or the other kind by the same test as the
// first element's: no more tests of its class or range. It is of no meaning where the first
// element is no integer (NULL stays NULL; a text or a blob gives the number it begins with, and no
// arithmetic here can fail). So an integer in the first element comes after the mark and 'i'.
constexpr long long PairOffset = 4611686018427387904LL; // 2^62

bool SqliteRealPair(const TDBFields& column) {
  return DeclaredClass(column.SQLType) == TValueClass::Real && SqliteAffinity(column.TypeName) == 'r';
}

// The two elements; a value apart takes (see SqliteApartSelect) comes as NULL in the first one.
QString SqliteJsonRealPair(const QString& e, const QString& apart = QString()) {
  const QString whole = QStringLiteral("+%1 NOT BETWEEN -0.002 AND 0.002").arg(e);
  // A double is never apart: it is told by its class before the test of a value apart.
  const QString held = apart.isEmpty() ? QString() : QStringLiteral("WHEN %1 THEN NULL ").arg(apart);
  return QStringLiteral("CASE WHEN typeof(%1) = 'real' THEN CASE WHEN %3 THEN CASE WHEN +%1 BETWEEN -4e18 AND 4e18 "
                        "THEN CAST(%1 AS INTEGER) ELSE %2 END WHEN +%1 NOT BETWEEN -5e-22 AND 5e-22 "
                        "THEN CAST(%1 * 4611686018427387904.0 AS INTEGER) + 4611686018427387904 ELSE %2 END "
                        "%4WHEN +%1 COLLATE BINARY >= char(2) THEN CASE WHEN +%1 < x'' THEN %1 "
                        "ELSE char(1) || 'b' || hex(%1) END WHEN +%1 >= '' THEN char(1) || 't' || %1 "
                        "ELSE char(1) || 'i' || %1 END, "
                        "CASE WHEN %3 THEN CAST((%1 - CAST(%1 AS INTEGER)) * 4611686018427387904.0 AS INTEGER) "
                        "ELSE CAST((%1 * 4611686018427387904.0 - CAST(%1 * 4611686018427387904.0 AS INTEGER)) * "
                        "4611686018427387904.0 AS INTEGER) END")
      .arg(e, SqliteJsonReal(e), whole, held);
}

// The values a column's declared type says it mostly holds come by one test: an integer by its
// class; in a column of REAL affinity a double by its class, in another column declared for
// numbers (NUMERIC, DECIMAL) by PlainNumber, which takes its decimals of a few places (and its
// integers) for less than the digits of SqliteJsonReal cost.
QString SqliteJsonValue(const QString& e, const TDBFields& column);

// The same, where a value that apart takes comes as NULL (SqliteApartSelect).
QString SqliteJsonValueApart(const QString& e, const TDBFields& column, const QString& apart) {
  if (apart.isEmpty())
    return SqliteJsonValue(e, column);
  if (SqliteRealPair(column))
    return SqliteJsonRealPair(e, apart);
  // An integer is never apart: one of a column declared for them is told by its class alone.
  if (DeclaredClass(column.SQLType) == TValueClass::Integer)
    return QStringLiteral("CASE WHEN typeof(%1) = 'integer' THEN %1 WHEN %2 THEN NULL ELSE %3 END")
        .arg(e, apart, SqliteJsonAny(e));
  return QStringLiteral("CASE WHEN %1 THEN NULL ELSE %2 END").arg(apart, SqliteJsonValue(e, column));
}

QString SqliteJsonValue(const QString& e, const TDBFields& column) {
  switch (DeclaredClass(column.SQLType)) {
  case TValueClass::Integer:
    return QStringLiteral("CASE WHEN typeof(%1) = 'integer' THEN %1 ELSE %2 END").arg(e, SqliteJsonAny(e));
  case TValueClass::Real:
    if (SqliteRealPair(column))
      return SqliteJsonRealPair(e);
    return QStringLiteral("CASE WHEN ") + PlainNumber(e) + QStringLiteral(" THEN ") + e + QStringLiteral(" ELSE ") +
           SqliteJsonAny(e) + QStringLiteral(" END");
  case TValueClass::Blob:
    return QStringLiteral("CASE WHEN +%1 >= x'' THEN char(1) || 'b' || hex(%1) ELSE %2 END").arg(e, SqliteJsonAny(e));
  default:
    return SqliteJsonAny(e);
  }
}

// A JSON string from its opening quote at i: its bytes (escapes decoded into decoded), i then
// just after its closing quote. False where it is not one. With marked, a string that begins with
// the escaped RowMark and has no other escape is taken where it lies: out is what follows the
// mark, and marked stays true (else it is set false). decoded gets room at its first use in a row
// for all that the rest of the row may decode into it (never more than the rest's own bytes), so
// the views into it stay put; a row without escapes costs it nothing.
bool JsonString(QByteArrayView row, qsizetype& i, QByteArray& decoded, QByteArrayView& out, bool& marked) {
  if (i >= row.size() || row[i] != '"')
    return false;
  const qsizetype from = ++i;
  const char* begin = row.data() + from;
  const auto* quote = static_cast<const char*>(std::memchr(begin, '"', size_t(row.size() - from)));
  if (!quote)
    return false;
  const auto* escape = static_cast<const char*>(std::memchr(begin, '\\', size_t(quote - begin)));
  const bool takeMark = marked;
  marked = false;
  if (!escape) {
    out = QByteArrayView(begin, quote);
    i = from + (quote - begin) + 1;
    return true;
  }
  i = from + (escape - begin);
  // A marked value (RowMark, escaped by the row as "\u0001") with no other escape: what follows
  // the mark, where it lies (a long value is never copied); else the mark byte and the rest.
  if (escape == begin && quote - begin >= 6 && std::memcmp(begin, "\\u0001", 6) == 0 &&
      !std::memchr(begin + 6, '\\', size_t(quote - begin - 6))) {
    i = from + (quote - begin) + 1;
    if (takeMark) {
      out = QByteArrayView(begin + 6, quote);
      marked = true;
      return true;
    }
    if (decoded.isEmpty() && decoded.capacity() < row.size() - from)
      decoded.reserve(row.size() - from);
    const qsizetype start = decoded.size();
    decoded.append(RowMark).append(QByteArrayView(begin + 6, quote));
    out = QByteArrayView(decoded).sliced(start);
    return true;
  }
  if (decoded.isEmpty() && decoded.capacity() < row.size() - from)
    decoded.reserve(row.size() - from);
  // Escapes: the text is made anew at the end of decoded, which the caller reserved room for.
  const qsizetype start = decoded.size();
  decoded.append(row.sliced(from, i - from));
  auto hex4 = [&](qsizetype at, uint& code) {
    if (at + 4 > row.size())
      return false;
    code = 0;
    for (qsizetype k = at; k < at + 4; ++k) {
      const char c = row[k];
      const int d = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
      if (d < 0)
        return false;
      code = code * 16 + uint(d);
    }
    return true;
  };
  while (i < row.size() && row[i] != '"') {
    if (row[i] != '\\') {
      decoded.append(row[i++]);
      continue;
    }
    if (++i >= row.size())
      return false;
    const char c = row[i++];
    switch (c) {
    case '"': case '\\': case '/': decoded.append(c); break;
    case 'b': decoded.append('\b'); break;
    case 'f': decoded.append('\f'); break;
    case 'n': decoded.append('\n'); break;
    case 'r': decoded.append('\r'); break;
    case 't': decoded.append('\t'); break;
    case 'u': {
      uint code = 0;
      if (!hex4(i, code))
        return false;
      i += 4;
      if (code >= 0xD800 && code < 0xDC00 && i + 6 <= row.size() && row[i] == '\\' && row[i + 1] == 'u') {
        uint low = 0;
        if (hex4(i + 2, low) && low >= 0xDC00 && low < 0xE000) {
          code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
          i += 6;
        }
      }
      // As UTF-8 (SQLite escapes only the control characters).
      if (code < 0x80) {
        decoded.append(char(code));
      } else if (code < 0x800) {
        decoded.append(char(0xC0 | (code >> 6))).append(char(0x80 | (code & 0x3F)));
      } else if (code < 0x10000) {
        decoded.append(char(0xE0 | (code >> 12))).append(char(0x80 | ((code >> 6) & 0x3F))).append(char(0x80 | (code & 0x3F)));
      } else {
        decoded.append(char(0xF0 | (code >> 18)))
            .append(char(0x80 | ((code >> 12) & 0x3F)))
            .append(char(0x80 | ((code >> 6) & 0x3F)))
            .append(char(0x80 | (code & 0x3F)));
      }
      break;
    }
    default:
      return false;
    }
  }
  if (i >= row.size())
    return false;
  ++i;
  out = QByteArrayView(decoded).sliced(start);
  return true;
}

bool PgIsSingle(const TDBFields& f) {
  return f.TypeName.compare(QLatin1String("float4"), Qt::CaseInsensitive) == 0 || f.SQLType == SQL_REAL;
}

// money as its exact numeric; a float4 as the double it holds: its own shortest text ("3.4028235e+38")
// reads back as the same float only where a float reads it, as another double elsewhere.
QString PgText(const QString& e, const TDBFields& f) {
  if (f.TypeName.compare(QLatin1String("money"), Qt::CaseInsensitive) == 0)
    return QStringLiteral("(%1)::numeric::text").arg(e);
  if (PgIsSingle(f))
    return QStringLiteral("(%1)::float8::text").arg(e);
  return QStringLiteral("(%1)::text").arg(e);
}

// The query without the semicolons and blanks it may end with.
QString Body(const QString& sql) {
  qsizetype end = sql.size();
  while (end > 0 && (sql[end - 1].isSpace() || sql[end - 1] == u';'))
    --end;
  return sql.left(end);
}

// A SQLite query up to its last token: without the blanks, semicolons and comments it ends with.
// SQLite takes a block comment that is never closed as running to the end of the text, which
// would swallow what the wrapping query puts after it.
QString SqliteBody(const QString& sql) {
  qsizetype end = 0; // just after the last character of a token
  const qsizetype n = sql.size();
  for (qsizetype i = 0; i < n;) {
    const QChar c = sql[i];
    if (c == u'-' && i + 1 < n && sql[i + 1] == u'-') {
      while (i < n && sql[i] != u'\n')
        ++i;
    } else if (c == u'/' && i + 1 < n && sql[i + 1] == u'*') {
      i += 2;
      while (i < n && !(sql[i] == u'*' && i + 1 < n && sql[i + 1] == u'/'))
        ++i;
      i = std::min(i + 2, n);
    } else if (c == u'\'' || c == u'"' || c == u'`' || c == u'[') {
      const QChar close = c == u'[' ? QChar(u']') : c;
      ++i;
      // A quote doubled inside is part of the text; an unclosed one runs to the end.
      while (i < n) {
        if (sql[i] == close) {
          if (close != u']' && i + 1 < n && sql[i + 1] == close) {
            i += 2;
            continue;
          }
          ++i;
          break;
        }
        ++i;
      }
      end = i;
    } else if (c.isSpace() || c == u';') {
      ++i;
    } else {
      end = ++i;
    }
  }
  return sql.left(end);
}

// A SQLite query's columns, named inner, read through the select list forms (which name them
// anew) under a select of plain columns outer. SQLite runs a query that ends in ORDER BY as a
// co-routine of a wrapping select whose columns call functions, copying every value the wrapping
// expressions name; it folds it into a select of plain columns. So the read forms stand in a
// subquery of their own, which SQLite folds into the plain select first; the user's query then
// folds in too, ORDER BY and all. The user's query stands on lines of its own: a line comment at
// its end ends there.
QString SqliteValuesQuery(const QString& sql, const QStringList& inner, const QString& outer, const QString& forms) {
  return QStringLiteral("WITH korvel_values(%1) AS (\n%2\n)\nSELECT %3\nFROM (SELECT %4 FROM korvel_values)")
      .arg(inner.join(u','), SqliteBody(sql), outer, forms);
}

} // namespace

TValueServer ValueServerOf(const QString& dbmsName) {
  if (dbmsName.compare(QLatin1String("SQLite"), Qt::CaseInsensitive) == 0)
    return TValueServer::SQLite;
  if (dbmsName.compare(QLatin1String("PostgreSQL"), Qt::CaseInsensitive) == 0)
    return TValueServer::PostgreSQL;
  if (dbmsName.contains(QLatin1String("MariaDB"), Qt::CaseInsensitive) ||
      dbmsName.compare(QLatin1String("MySQL"), Qt::CaseInsensitive) == 0)
    return TValueServer::MariaDB;
  return TValueServer::Other;
}

TValueClass DeclaredClass(qint16 sqlType) {
  switch (sqlType) {
  case SQL_INTEGER:
  case SQL_SMALLINT:
  case SQL_TINYINT:
  case SQL_BIGINT:
  case SQL_BIT:
    return TValueClass::Integer;
  case SQL_FLOAT:
  case SQL_REAL:
  case SQL_DOUBLE:
    return TValueClass::Real;
  case SQL_BINARY:
  case SQL_VARBINARY:
  case SQL_LONGVARBINARY:
    return TValueClass::Blob;
  default:
    return TValueClass::Text;
  }
}

bool ValuesTagged(TValueServer server) { return server == TValueServer::SQLite; }

bool BlobsInHex(TValueServer server) { return server == TValueServer::SQLite; }

bool ExactColumnChanges(TValueServer server, const TDBFields& column, bool withClass, TValueServer target) {
  switch (server) {
  case TValueServer::SQLite:
    // Any column may hold a value of any class, whatever its declared type: a blob or a text
    // with a NUL in a TEXT column, which the driver does not read whole.
    Q_UNUSED(column);
    Q_UNUSED(withClass);
    return true;
  case TValueServer::PostgreSQL:
    return PgNeedsText(column);
  case TValueServer::MariaDB:
    return MariaNeedsText(column, target);
  default:
    return false;
  }
}

QString ExactValue(TValueServer server, const QString& expr, const TDBFields& column, bool withClass,
                   TValueServer target) {
  if (!ExactColumnChanges(server, column, withClass, target))
    return expr;
  if (server == TValueServer::MariaDB && MariaDateAsText(column, target))
    return QStringLiteral("CAST(%1 AS CHAR)").arg(expr);
  return server == TValueServer::MariaDB    ? MariaText(expr, column)
         : server != TValueServer::SQLite ? PgText(expr, column)
         : withClass                      ? SqliteTagged(expr, DeclaredClass(column.SQLType))
                                          : SqlitePackedPlainFirst(expr, DeclaredClass(column.SQLType));
}

QString ExactColumn(TValueServer server, const QString& expr, const TDBFields& column, const QString& name,
                    bool withClass, TValueServer target) {
  if (!ExactColumnChanges(server, column, withClass, target))
    return expr;
  return ExactValue(server, expr, column, withClass, target) + QStringLiteral(" AS ") + name;
}

QString SqliteRowOf(const QStringList& values) {
  return QStringLiteral("json_array(") + values.join(QStringLiteral(", ")) + u')';
}

QString ExactSelect(TValueServer server, const QString& sql, const QList<TDBFields*>& columns, const TSqlText& text,
                    bool withClass, bool packed, TValueServer target, qint64 kept) {
  Q_UNUSED(packed); // SQLite's values without class are always read packed
  bool any = false;
  for (const TDBFields* f : columns)
    any = any || ExactColumnChanges(server, *f, withClass, target);
  if (!any || columns.isEmpty())
    return sql;
  QStringList inner, list, outer;
  for (qsizetype i = 0; i < columns.size(); ++i) {
    const QString c = QStringLiteral("c%1").arg(i + 1);
    inner << c;
    const QString name = text.QuotedName(columns.at(i)->FieldName);
    if (server == TValueServer::SQLite) {
      const QString k = QStringLiteral("k%1").arg(i + 1);
      outer << k + QStringLiteral(" AS ") + name;
      if (kept > 0 && !withClass)
        list << SqliteKeptPacked(c, kept, *columns.at(i)) + QStringLiteral(" AS ") + k;
      else
        list << (ExactColumnChanges(server, *columns.at(i), withClass, target)
                     ? ExactColumn(server, c, *columns.at(i), k, withClass, target)
                     : c + QStringLiteral(" AS ") + k);
      continue;
    }
    list << (ExactColumnChanges(server, *columns.at(i), withClass, target)
                 ? ExactColumn(server, c, *columns.at(i), name, withClass, target)
                                                                    : c + QStringLiteral(" AS ") + name);
  }
  // The user's query stands on lines of its own: a line comment at its end ends there. MariaDB
  // names the columns of a WITH, not those of a subquery. SQLite's read forms name their columns
  // apart from the user's names, which may repeat (SqliteValuesQuery).
  if (server == TValueServer::SQLite)
    return SqliteValuesQuery(sql, inner, outer.join(QStringLiteral(", ")), list.join(QStringLiteral(", ")));
  if (server == TValueServer::MariaDB)
    return QStringLiteral("WITH korvel_values(%1) AS (\n%2\n)\nSELECT %3\nFROM korvel_values")
        .arg(inner.join(u','), Body(sql), list.join(QStringLiteral(", ")));
  return QStringLiteral("SELECT %1\nFROM (\n%2\n) AS korvel_values(%3)")
      .arg(list.join(QStringLiteral(", ")), Body(sql), inner.join(u','));
}

QString SqliteRowSelect(const QString& sql, const QList<TDBFields*>& columns) {
  QStringList inner, list;
  for (qsizetype i = 0; i < columns.size(); ++i) {
    const QString c = QStringLiteral("c%1").arg(i + 1);
    inner << c;
    list << SqliteJsonValue(c, *columns.at(i));
  }
  return SqliteValuesQuery(sql, inner, QStringLiteral("k"), SqliteRowOf(list) + QStringLiteral(" AS k"));
}

QString SqliteApartSelect(const QString& sql, const QList<TDBFields*>& columns, int sqlColumns, bool rows,
                          TValueServer target, const std::function<QString(const QString&)>& apart,
                          const QStringList& more) {
  QStringList inner, list, outer;
  for (int i = 0; i < sqlColumns; ++i)
    inner << QStringLiteral("c%1").arg(i + 1);
  for (qsizetype i = 0; i < columns.size(); ++i) {
    const QString c = inner.at(i), k = QStringLiteral("k%1").arg(i + 1);
    const QString test = apart ? apart(c) : QString();
    if (rows) {
      list << SqliteJsonValueApart(c, *columns.at(i), test);
      continue;
    }
    const QString value = ExactValue(TValueServer::SQLite, c, *columns.at(i), true, target);
    list << (test.isEmpty() ? value : SqliteTaggedApart(c, DeclaredClass(columns.at(i)->SQLType), test, value)) +
                QStringLiteral(" AS ") + k;
    outer << k;
  }
  if (rows) {
    list = QStringList{SqliteRowOf(list) + QStringLiteral(" AS k")};
    outer << QStringLiteral("k");
  }
  for (qsizetype j = 0; j < more.size(); ++j) {
    list << more.at(j) + QStringLiteral(" AS m%1").arg(j + 1);
    outer << QStringLiteral("m%1").arg(j + 1);
  }
  return SqliteValuesQuery(sql, inner, outer.join(QStringLiteral(", ")), list.join(QStringLiteral(", ")));
}

QString SqlitePackedApartSelect(const QString& sql, const QList<TDBFields*>& columns, const TSqlText& text,
                                int sqlColumns, const std::function<QString(const QString&)>& apart,
                                const QStringList& more) {
  QStringList inner, list, outer;
  for (int i = 0; i < sqlColumns; ++i)
    inner << QStringLiteral("c%1").arg(i + 1);
  for (qsizetype i = 0; i < columns.size(); ++i) {
    const QString c = inner.at(i), k = QStringLiteral("k%1").arg(i + 1);
    // ExactSelect's value, so that a value in the row reads as it reads it.
    const QString value = ExactValue(TValueServer::SQLite, c, *columns.at(i), false);
    list << QStringLiteral("CASE WHEN %1 THEN NULL ELSE %2 END AS %3").arg(apart(c), value, k);
    outer << k + QStringLiteral(" AS ") + text.QuotedName(columns.at(i)->FieldName);
  }
  for (qsizetype j = 0; j < more.size(); ++j) {
    list << more.at(j) + QStringLiteral(" AS m%1").arg(j + 1);
    outer << QStringLiteral("m%1").arg(j + 1);
  }
  return SqliteValuesQuery(sql, inner, outer.join(QStringLiteral(", ")), list.join(QStringLiteral(", ")));
}

namespace {

// The class of a value after the mark of SQLite's tagged and row forms, by its letter; false for a
// letter neither form writes.
bool TakeClassLetter(char letter, TValueCell& c) {
  switch (letter) {
  case 'i':
    c.cls = TValueClass::Integer;
    return true;
  case 'r':
    c.cls = TValueClass::Real;
    c.longDouble = true;
    return true;
  case 'b':
    c.cls = TValueClass::Blob;
    c.hexBlob = true;
    return true;
  case 't':
    c.cls = TValueClass::Text;
    return true;
  default:
    return false;
  }
}

// A JSON integer of at most nineteen digits (every one of a pair, SqliteJsonRealPair).
bool JsonInteger(QByteArrayView t, qint64& out) {
  const char* p = t.data();
  const char* const end = p + t.size();
  const bool negative = p < end && *p == '-';
  if (negative)
    ++p;
  if (p == end || end - p > 19)
    return false;
  quint64 v = 0;
  for (; p < end; ++p) {
    if (*p < '0' || *p > '9')
      return false;
    v = v * 10 + quint64(*p - '0');
  }
  if (v > quint64(std::numeric_limits<qint64>::max()))
    return false;
  out = negative ? -qint64(v) : qint64(v);
  return true;
}

// The double of a pair: I and F as SqliteJsonRealPair gives them; false where they are no pair it
// gives.
bool PairDouble(qint64 whole, qint64 fraction, double& out) {
  constexpr qint64 Limit = PairOffset, Near = qint64(1) << 54;
  double scale = 1;
  if (whole > Limit - Near && whole < Limit + Near) {
    whole -= Limit;
    scale = 0x1p-62;
  } else if (whole <= -Limit || whole >= Limit) {
    return false;
  }
  if (fraction <= -Limit || fraction >= Limit || (whole == 0 && fraction == 0) ||
      (whole != 0 && fraction != 0 && (whole < 0) != (fraction < 0)))
    return false;
  // SQLite's pairs are exact as doubles, and so is their sum, the double itself (or that times
  // 2^62); one that is not was not written by SQLite. |whole| >= 1 > |part| where both count.
  const double w = double(whole), part = double(fraction) * 0x1p-62, sum = w + part;
  if (qint64(w) != whole || qint64(part * 0x1p62) != fraction || sum - w != part)
    return false;
  out = sum * scale;
  return true;
}

} // namespace

bool TSqliteRow::Split(QByteArrayView row, qsizetype columns, bool marked) {
  cells.resize(size_t(std::max<qsizetype>(columns, 0)));
  // Decoded texts are never longer than their escaped form: JsonString gives decoded room for them
  // at its first use, and the views into it stay put.
  decoded.resize(0);
  qsizetype i = 0;
  if (row.isEmpty() || row[i++] != '[')
    return false;
  for (qsizetype n = 0; n < columns; ++n) {
    if (n && (i >= row.size() || row[i++] != ','))
      return false;
    if (i >= row.size())
      return false;
    TValueCell& c = cells[size_t(n)];
    c = TValueCell();
    const char first = row[i];
    if (first == '"') {
      c.cls = TValueClass::Text;
      bool mark = marked;
      if (!JsonString(row, i, decoded, c.bytes, mark))
        return false;
      // A value after the mark and its class letter (the mark is the first byte of no text that
      // comes as it is).
      if (mark) {
        if (c.bytes.isEmpty() || !TakeClassLetter(c.bytes[0], c))
          return false;
        c.bytes = c.bytes.sliced(1);
      } else if (marked && !c.bytes.isEmpty() && c.bytes.front() == RowMark) {
        if (c.bytes.size() < 2)
          return false;
        if (!TakeClassLetter(c.bytes[1], c))
          return false;
        c.bytes = c.bytes.sliced(2);
      }
    } else if (first == 'n') {
      if (row.size() - i < 4 || std::memcmp(row.data() + i, "null", 4) != 0)
        return false;
      i += 4;
    } else {
      const qsizetype from = i;
      bool real = false;
      while (i < row.size() && row[i] != ',' && row[i] != ']') {
        real = real || row[i] == '.' || row[i] == 'e' || row[i] == 'E';
        ++i;
      }
      if (i == from)
        return false;
      c.cls = real ? TValueClass::Real : TValueClass::Integer;
      c.bytes = row.sliced(from, i - from);
    }
    if (marked && pairs.size() == size_t(columns) && pairs[size_t(n)]) {
      // The second element: F, where the first one is I, else of no meaning (an integer or null).
      if (i >= row.size() || row[i++] != ',')
        return false;
      const char* p = row.data() + i;
      const char* const rowEnd = row.data() + row.size();
      bool secondNull = false;
      qint64 fraction = 0;
      if (rowEnd - p >= 4 && std::memcmp(p, "null", 4) == 0) {
        secondNull = true;
        p += 4;
      } else {
        const bool negative = p < rowEnd && *p == '-';
        if (negative)
          ++p;
        const char* const digits = p;
        quint64 v = 0;
        while (p < rowEnd && quint8(*p - '0') < 10 && p - digits < 19)
          v = v * 10 + quint64(*p++ - '0');
        if (p == digits || v > quint64(std::numeric_limits<qint64>::max()) + (negative ? 1 : 0))
          return false;
        fraction = negative ? qint64(0 - v) : qint64(v);
      }
      i = p - row.data();
      if (c.cls == TValueClass::Integer && first != '"') {
        qint64 whole = 0;
        if (secondNull || !JsonInteger(c.bytes, whole) || !PairDouble(whole, fraction, c.number))
          return false;
        c.cls = TValueClass::Real;
        c.held = true;
        c.bytes = {};
      }
    }
  }
  return i + 1 == row.size() && row[i] == ']';
}

void TSqliteRow::Describe(const QList<TDBFields*>& columns) {
  pairs.assign(size_t(columns.size()), 0);
  for (qsizetype i = 0; i < columns.size(); ++i)
    pairs[size_t(i)] = SqliteRealPair(*columns.at(i)) ? 1 : 0;
}

bool ValuesPacked(TValueServer server, const TDBFields& column) {
  return server == TValueServer::SQLite && ExactColumnChanges(server, column, false);
}

bool NamesInstants(TValueServer server, const TDBFields& column) {
  if (server == TValueServer::MariaDB)
    return MariaIsTimestamp(column);
  if (server != TValueServer::PostgreSQL)
    return false;
  const QString t = column.TypeName.trimmed().toLower();
  return t.startsWith(QLatin1String("timestamptz")) || t.startsWith(QLatin1String("timestamp with time zone"));
}

QString PackedColumn(TValueServer server, const QString& expr, const TDBFields& column, const QString& name,
                     bool instant) {
  if (instant && server == TValueServer::MariaDB && MariaIsTimestamp(column))
    return MariaText(expr, column) + QStringLiteral(" AS ") + name;
  if (!ValuesPacked(server, column))
    return ExactColumn(server, expr, column, name, false);
  return SqlitePacked(expr) + QStringLiteral(" AS ") + name;
}

QString PackedValue(TValueServer server, const QString& expr, const TDBFields& column, bool instant) {
  if (instant && server == TValueServer::MariaDB && MariaIsTimestamp(column))
    return MariaText(expr, column);
  if (ValuesPacked(server, column))
    return SqlitePacked(expr);
  if (!ExactColumnChanges(server, column, false))
    return expr;
  return server == TValueServer::MariaDB ? MariaText(expr, column) : PgText(expr, column);
}

QString PackedRowValue(TValueServer server, const QString& expr, const TDBFields& column, bool instant) {
  return ValuesPacked(server, column) ? SqliteRowPacked(expr) : PackedValue(server, expr, column, instant);
}

// The length psqlODBC describes a varchar of no length by (its MaxVarcharSize by default).
constexpr qint32 PgUnsizedVarcharLength = 255;

QString ValueStart(TValueServer server, const QString& expr, qint64 count) {
  const QString n = QString::number(count);
  if (server == TValueServer::MariaDB)
    return QStringLiteral("LEFT(") + expr + QStringLiteral(", ") + n + u')';
  return QStringLiteral("substr(") + expr + QStringLiteral(", 1, ") + n + u')';
}

QString KeptValue(TValueServer server, const QString& expr, const TDBFields& column, qint64 kept) {
  if (kept <= 0)
    return expr;
  const QString t = column.TypeName.trimmed().toLower();
  const auto named = [&t](std::initializer_list<const char*> names) {
    for (const char* n : names)
      if (t == QLatin1String(n))
        return true;
    return false;
  };
  switch (server) {
  case TValueServer::PostgreSQL:
    // A varchar described shorter than psqlODBC's length for one of no length (MaxVarcharSize,
    // 255) has that length and is whole anyway; a char is not cut (its cast to text would drop
    // its padding).
    if (t == QLatin1String("varchar") && column.Size > 0 && column.Size < PgUnsizedVarcharLength)
      return expr;
    if (named({"text", "varchar", "json", "jsonb", "xml"}))
      return ValueStart(server, QStringLiteral("(%1)::text").arg(expr), kept);
    if (t == QLatin1String("bytea"))
      return ValueStart(server, expr, kept);
    return expr;
  case TValueServer::MariaDB:
    // LEFT counts a text's characters and a binary string's bytes, and keeps the column's kind.
    if (column.Size > 0 && column.Size <= kept)
      return expr;
    if (named({"char", "varchar", "tinytext", "text", "mediumtext", "longtext", "json", "binary", "varbinary", "tinyblob",
               "blob", "mediumblob", "longblob"}))
      return ValueStart(server, expr, kept);
    return expr;
  default:
    return expr;
  }
}

QByteArrayView PackedRowCell(const TValueCell& cell, QByteArray& scratch) {
  if (cell.cls != TValueClass::Text || !cell.bytes.contains('\0'))
    return cell.bytes;
  scratch.resize(0);
  scratch.append(PackMark).append(PackHexText).append(QByteArray::fromRawData(cell.bytes.data(), cell.bytes.size()).toHex().toUpper());
  return scratch;
}

QByteArrayView Unpacked(QByteArrayView raw, QByteArray& scratch) {
  if (raw.isEmpty() || raw.front() != PackMark)
    return raw;
  // After the mark: a text that was empty or began with the mark, a text in hex digits, a scaled
  // decimal (an integer), or a double's digits, written as SQLite shows it in the shortest digits
  // that read back the same.
  const QByteArrayView rest = raw.sliced(1);
  if (rest.isEmpty() || rest.front() == PackMark)
    return rest;
  if (rest.front() == PackHexText) {
    const QByteArrayView hex = rest.sliced(1);
    scratch.resize(hex.size() / 2);
    qsizetype length = 0;
    if (!DecodeHex(hex, scratch.data(), length))
      return rest;
    return QByteArrayView(scratch);
  }
  const bool negative = rest.front() == '-';
  const QByteArrayView digits = rest.sliced(negative ? 1 : 0);
  bool scaled = !digits.isEmpty() && digits.size() <= 18;
  for (qsizetype i = 0; scaled && i < digits.size(); ++i)
    scaled = digits[i] >= '0' && digits[i] <= '9';
  if (!scaled)
    return SqliteShownDouble(rest, scratch) ? QByteArrayView(scratch) : rest;
  // Written as SQLite writes the double ("%!.15g"), which for these values is the decimal itself:
  // the scale's places after the point, without trailing zeros but with at least one.
  const qsizetype wholeDigits = std::max<qsizetype>(digits.size() - PackPlaces, 0);
  // Place k (from 0) after the point: a digit, or a zero before the first one.
  auto place = [&digits](qsizetype k) {
    const qsizetype at = digits.size() - PackPlaces + k;
    return at < 0 ? '0' : digits[at];
  };
  qsizetype places = PackPlaces;
  while (places > 1 && place(places - 1) == '0')
    --places;
  scratch.resize((negative ? 1 : 0) + std::max<qsizetype>(wholeDigits, 1) + 1 + places);
  char* out = scratch.data();
  if (negative)
    *out++ = '-';
  if (wholeDigits == 0)
    *out++ = '0';
  else
    out = std::copy(digits.begin(), digits.begin() + wholeDigits, out);
  *out++ = '.';
  for (qsizetype k = 0; k < places; ++k)
    *out++ = place(k);
  return QByteArrayView(scratch);
}

TValueCell Cell(QByteArrayView raw, bool isNull, bool tagged, TValueClass declared) {
  TValueCell c;
  if (isNull)
    return c;
  if (!tagged || raw.isEmpty() || raw[0] != TagMark) {
    c.cls = declared == TValueClass::Null ? TValueClass::Text : declared;
    c.bytes = raw;
    // Without its mark a tagged value is of its declared class, in the form that class is read in.
    c.hexBlob = tagged && c.cls == TValueClass::Blob;
    c.longDouble = tagged && c.cls == TValueClass::Real;
    return c;
  }
  const char letter = raw.size() > 1 ? raw[1] : 't';
  if (letter == 'x') { // a text that holds a NUL, in hex digits
    c.cls = TValueClass::Text;
    c.hexBlob = true;
  } else if (!TakeClassLetter(letter, c)) {
    c.cls = TValueClass::Text;
  }
  c.bytes = raw.sliced(std::min<qsizetype>(raw.size(), 2));
  return c;
}

// ---- Doubles -------------------------------------------------------------------------------------

namespace {

// The text of a double that has no digits: "NaN", "Inf", "-Inf"; false for any other.
bool NoDigitsText(double d, QByteArray& out) {
  if (std::isnan(d))
    out = QByteArrayLiteral("NaN");
  else if (std::isinf(d))
    out = d < 0 ? QByteArrayLiteral("-Inf") : QByteArrayLiteral("Inf");
  else
    return false;
  return true;
}

// The shortest digits of a finite v (a double or a float): the plain form writes a large integral
// value in all the digits of its exact value, and where those are more than most (the digits its
// type holds), the exponent form.
template <class T>
QByteArray ShortestDigits(T v, int most) {
  char buf[64];
  auto r = std::to_chars(buf, buf + sizeof buf, v);
  const qsizetype digits = (r.ptr - buf) - (v < 0 ? 1 : 0);
  if (digits > most && !std::memchr(buf, '.', size_t(r.ptr - buf)) && !std::memchr(buf, 'e', size_t(r.ptr - buf)))
    r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::scientific);
  return QByteArray(buf, int(r.ptr - buf));
}

} // namespace

bool ShortestDouble(QByteArrayView text, QByteArray& out) {
  double d = 0;
  if (!ParseDouble(text, d))
    return false;
  if (!NoDigitsText(d, out))
    out = ShortestDigits(d, 17);
  return true;
}

bool ReadAsSingles(TValueServer server, const TDBFields& column) {
  return (server == TValueServer::MariaDB && MariaIsSingle(column)) ||
         (server == TValueServer::PostgreSQL && PgIsSingle(column));
}

bool ShortestSingle(QByteArrayView text, QByteArray& out) {
  double d = 0;
  if (!ParseDouble(text, d))
    return false;
  if (NoDigitsText(d, out))
    return true;
  const float f = float(d);
  if (std::isinf(f) || double(f) != d)
    return ShortestDouble(text, out);
  out = ShortestDigits(f, 9);
  return true;
}

bool SqliteShownDouble(QByteArrayView text, QByteArray& out) {
  double d = 0;
  if (!ParseDouble(text, d))
    return false;
  SqliteShownDouble(d, out);
  return true;
}

void SqliteShownDouble(double d, QByteArray& out) {
  if (NoDigitsText(d, out))
    return;
  if (d == 0) {
    out = std::signbit(d) ? QByteArrayLiteral("-0.0") : QByteArrayLiteral("0.0");
    return;
  }
  // The shortest digits, then laid out as SQLite's "%!.15g" lays out fifteen digits ("%!.17g"
  // more): plain from 1e-4 up to 10 to the precision, an exponent of two digits or more outside
  // it, and a point with a digit after it always. Laid out in place: the export writes one per
  // value of a column of doubles.
  char sci[40];
  const auto r = std::to_chars(sci, sci + sizeof sci, d, std::chars_format::scientific);
  const char* p = sci;
  const char* const end = r.ptr;
  char text[48];
  char* o = text;
  if (*p == '-') {
    *o++ = '-';
    ++p;
  }
  // "d.ddde+XX", or "de+XX" for one digit; at most seventeen digits.
  const char* const mark = static_cast<const char*>(std::memchr(p, 'e', size_t(end - p)));
  if (!mark || mark == p || mark - p > 18 || (mark - p > 1 && p[1] != '.')) {
    out = QByteArray(sci, int(end - sci)); // not what to_chars writes
    return;
  }
  char digits[20];
  digits[0] = *p;
  const int count = mark - p > 1 ? int(mark - p) - 1 : 1;
  std::memcpy(digits + 1, p + 2, size_t(count - 1));
  p = mark;
  int exponent = 0;
  std::from_chars(p + (p[1] == '+' ? 2 : 1), end, exponent);
  const int precision = count <= 15 ? 15 : 17;
  auto put = [&o](const char* from, int n) {
    std::memcpy(o, from, size_t(n));
    o += n;
  };
  if (exponent < -4 || exponent >= precision) {
    *o++ = digits[0];
    *o++ = '.';
    if (count > 1)
      put(digits + 1, count - 1);
    else
      *o++ = '0';
    *o++ = 'e';
    *o++ = exponent < 0 ? '-' : '+';
    const int e = std::abs(exponent);
    if (e < 10)
      *o++ = '0';
    o = std::to_chars(o, text + sizeof text, e).ptr;
  } else if (exponent < 0) {
    *o++ = '0';
    *o++ = '.';
    for (int k = 1; k < -exponent; ++k)
      *o++ = '0';
    put(digits, count);
  } else {
    // exponent < precision <= 17, count <= 17: at most 19 digits, a point and one after it.
    const int whole = exponent + 1;
    put(digits, std::min(whole, count));
    for (int k = count; k < whole; ++k)
      *o++ = '0';
    *o++ = '.';
    if (count > whole)
      put(digits + whole, count - whole);
    else
      *o++ = '0';
  }
  out.resize(o - text);
  std::memcpy(out.data(), text, size_t(o - text));
}

namespace {
QByteArrayView WithoutPlus(QByteArrayView t) { return !t.isEmpty() && t[0] == '+' ? t.sliced(1) : t; }
} // namespace

bool ReadInt64(QByteArrayView text, qint64& out) {
  const QByteArrayView t = WithoutPlus(text);
  const auto r = std::from_chars(t.data(), t.data() + t.size(), out);
  return r.ec == std::errc() && r.ptr == t.data() + t.size();
}

bool ReadDouble(QByteArrayView text, double& out) {
  const QByteArrayView t = WithoutPlus(text);
  const auto r = std::from_chars(t.data(), t.data() + t.size(), out);
  return r.ec == std::errc() && r.ptr == t.data() + t.size();
}

bool IsDecimalNumber(QByteArrayView text) {
  // A special (Inf, NaN) has no digit, so no decimal number is one.
  return ScanDecimal(text).valid;
}

namespace {

// Whether text is an integer written out (a sign, then digits only) and d, the double nearest to
// it, is that integer exactly. An integer's nearest double may have the integer's shortest digits
// and still be another integer (19979435118457450 reads as 19979435118457448): it is held only
// when the double's exact value is it. -1 when text is no such integer.
int DoubleIsWrittenInteger(QByteArrayView text, double d) {
  QByteArrayView t = text;
  if (!t.isEmpty() && (t[0] == '+' || t[0] == '-'))
    t = t.sliced(1);
  if (t.isEmpty() || t.size() > 400)
    return -1;
  for (const char c : t)
    if (c < '0' || c > '9')
      return -1;
  while (t.size() > 1 && t[0] == '0')
    t = t.sliced(1);
  if (std::isinf(d) || std::isnan(d))
    return 0;
  char exact[400];
  const int n = std::snprintf(exact, sizeof exact, "%.0f", std::fabs(d));
  return n > 0 && n < int(sizeof exact) && QByteArrayView(exact, n) == t ? 1 : 0;
}

// The significant digits of a decimal in the exponent form ("d.ddde+xx", a sign before it read
// past), trailing zeros left out, and its exponent.
void ExponentFormDigits(const char* s, const char* end, QByteArray& digits, long long& exponent) {
  const char* e = std::find(s, end, 'e');
  digits.clear();
  for (const char* p = s; p < e; ++p)
    if (*p >= '0' && *p <= '9' && !(digits.isEmpty() && *p == '0'))
      digits += *p;
  while (digits.endsWith('0'))
    digits.chop(1);
  exponent = 0;
  if (e < end)
    std::from_chars(e + 1 + (e + 1 < end && e[1] == '+' ? 1 : 0), end, exponent);
}

// The text of d a writer gives that takes no decimal on the bound between two doubles
// (PostgreSQL's): where d's shortest digits (shortest, to_chars' exponent form) lie exactly
// halfway to a neighbour, which a reader takes for d only as the even one of a tie, it writes the
// first correctly rounded form of more digits that reads as d (5.8128208371659184e+16, whose
// shortest digits 5.812820837165918e+16 are such a tie). False where the shortest digits lie
// within the bounds, as they mostly do. Only called where a text is not the shortest digits.
bool TextPastBound(double d, const char* shortest, const char* end, QByteArray& out) {
  static_assert(std::numeric_limits<long double>::digits >= 55, "the point halfway needs one bit more than a double");
  const double a = std::fabs(d);
  const QByteArray text(shortest, int(end - shortest));
  const long double x = std::fabs(std::strtold(text.constData(), nullptr));
  const double neighbour = std::nextafter(a, x > a ? std::numeric_limits<double>::infinity() : 0.0);
  if (std::isinf(a) || std::isinf(neighbour) || neighbour == a)
    return false;
  // Halfway between two doubles takes a bit more than a double: a long double holds it exactly,
  // and printf writes its exact digits (a double's are at most 767 significant ones).
  const long double half = (static_cast<long double>(a) + static_cast<long double>(neighbour)) / 2;
  if (x != half)
    return false;
  char exact[840];
  const int n = std::snprintf(exact, sizeof exact, "%.800Le", half);
  if (n <= 0 || n >= int(sizeof exact))
    return false;
  QByteArray halfDigits, shortDigits;
  long long halfExponent = 0, shortExponent = 0;
  ExponentFormDigits(exact, exact + n, halfDigits, halfExponent);
  ExponentFormDigits(shortest, end, shortDigits, shortExponent);
  if (halfDigits != shortDigits || halfExponent != shortExponent)
    return false;
  // The fewest digits that read back as d and are not the halfway point itself: with one more
  // digit the nearest text may still be the shortest one with a zero after it (5.984703637513830e16),
  // which such a writer does not take either.
  for (int digits = int(shortDigits.size()) + 1; digits <= 17; ++digits) {
    char buf[48];
    const int m = std::snprintf(buf, sizeof buf, "%.*e", digits - 1, d);
    double back = 0;
    if (m > 0 && m < int(sizeof buf) && std::from_chars(buf, buf + m, back).ec == std::errc() && back == d &&
        std::fabs(std::strtold(buf, nullptr)) != half) {
      out = QByteArray(buf, m);
      return true;
    }
  }
  return false;
}

} // namespace

bool DoubleKeepsDecimal(QByteArrayView text, bool exactIntegers) {
  const TDecimalShape shape = ScanDecimal(text);
  if (!shape.valid)
    return false;
  if (exactIntegers) {
    double nearest = 0;
    const int integer = ParseDouble(text, nearest) ? DoubleIsWrittenInteger(text, nearest) : -1;
    if (integer >= 0)
      return integer == 1;
  }
  // Fifteen significant digits a double always holds, between its smallest and largest normal
  // values: their nearest double's shortest digits are theirs.
  if (shape.significant <= 15 && shape.exponent > -300 && shape.exponent < 300)
    return true;
  // An integer of 64 bits: held when the nearest double converts back to it (2^63, to which the
  // largest ones round, is past them); its shortest digits may be fewer (2^62: 4.611686018427388e18).
  qint64 whole = 0;
  if (ReadInt64(text, whole)) {
    const double nearest = double(whole);
    return nearest < 9223372036854775808.0 && qint64(nearest) == whole;
  }
  TDecimal want, have;
  double d = 0;
  if (!ParseDecimal(text, want) || !ParseDouble(text, d) || std::isinf(d))
    return false;
  // The shortest digits of the double, in the exponent form: the plain one writes a large
  // integral double in all the digits of its exact value.
  char buf[64];
  const auto r = std::to_chars(buf, buf + sizeof buf, d, std::chars_format::scientific);
  if (ParseDecimal(QByteArrayView(buf, r.ptr - buf), have) && have == want)
    return true;
  QByteArray past;
  return TextPastBound(d, buf, r.ptr, past) && ParseDecimal(past, have) && have == want;
}

// ---- Writing -------------------------------------------------------------------------------------

QByteArrayView ExportText(const TValueCell& cell, QByteArray& scratch) {
  if (cell.cls == TValueClass::Real && cell.held) {
    SqliteShownDouble(cell.number, scratch);
    return scratch;
  }
  if (cell.cls == TValueClass::Real && cell.longDouble)
    return SqliteShownDouble(cell.bytes, scratch) ? QByteArrayView(scratch) : cell.bytes;
  if (cell.cls == TValueClass::Real && (cell.bytes.contains('e') || cell.bytes.contains('E')) &&
      ShortestDouble(cell.bytes, scratch))
    return scratch;
  if (cell.cls == TValueClass::Text && cell.hexBlob) {
    scratch.resize(cell.bytes.size() / 2);
    qsizetype length = 0;
    return DecodeHex(cell.bytes, scratch.data(), length) ? QByteArrayView(scratch) : cell.bytes;
  }
  return cell.bytes;
}

namespace {
bool SqliteReadsBack(const char* from, const char* to, double x);
} // namespace

bool AppendNumberLiteral(QByteArray& out, const TValueCell& cell, TValueServer server) {
  if (cell.cls == TValueClass::Integer) {
    if (!IsDecimalNumber(cell.bytes))
      return false;
    out.append(cell.bytes);
    return true;
  }
  if (cell.cls != TValueClass::Real)
    return false;
  char heldText[40];
  QByteArrayView bytes = cell.bytes;
  if (cell.held) {
    if (server == TValueServer::SQLite) {
      AppendSqliteDouble(out, cell.number);
      return true;
    }
    bytes = QByteArrayView(heldText, std::to_chars(heldText, heldText + sizeof heldText, cell.number).ptr);
  }
  if (server == TValueServer::SQLite) {
    double x = 0;
    if (!ParseDouble(bytes, x) || std::isnan(x))
      return false;
    // A double in the fifteen digits SQLite shows it in (SQLite's row form gives those that hold
    // it) is written in them where SQLite reads them back as the same double.
    if (!cell.longDouble && x != 0 && std::isfinite(x) && (bytes.contains('.') || bytes.contains('e')) &&
        SqliteReadsBack(bytes.begin(), bytes.end(), x)) {
      out.append(bytes);
      return true;
    }
    AppendSqliteDouble(out, x);
    return true;
  }
  QByteArray s;
  if (!ShortestDouble(bytes, s))
    return false;
  if (server == TValueServer::PostgreSQL) {
    // The server's own text, quoted: the column's type reads it back.
    out.append('\'').append(bytes.trimmed()).append('\'');
    return true;
  }
  if (s == "Inf" || s == "-Inf")
    return false;
  if (s == "NaN")
    return false;
  out.append(s);
  if (!s.contains('.') && !s.contains('e'))
    out.append(".0");
  return true;
}

namespace {

char AffinityOf(const QString& declaredType) {
  // SQLite's rules, in their order.
  const QString t = declaredType.toUpper();
  if (t.contains(QLatin1String("INT")))
    return 'i';
  if (t.contains(QLatin1String("CHAR")) || t.contains(QLatin1String("CLOB")) || t.contains(QLatin1String("TEXT")))
    return 't';
  if (t.contains(QLatin1String("BLOB")) || t.trimmed().isEmpty())
    return 'b';
  if (t.contains(QLatin1String("REAL")) || t.contains(QLatin1String("FLOA")) || t.contains(QLatin1String("DOUB")))
    return 'r';
  return 'n';
}

} // namespace

char SqliteAffinity(const QString& declaredType) {
  // Asked for once per value by the writers, with the same few strings: the answers for the last
  // few are kept per thread. A kept string holds its text, so the same text data is the same type.
  struct TKept {
    QString type;
    char affinity = 0;
  };
  thread_local std::array<TKept, 8> kept;
  thread_local size_t next = 0;
  for (const TKept& k : kept)
    if (k.affinity && k.type.constData() == declaredType.constData() && k.type.size() == declaredType.size())
      return k.affinity;
  const char affinity = AffinityOf(declaredType);
  kept[next] = TKept{declaredType, affinity};
  next = (next + 1) % kept.size();
  return affinity;
}

namespace {

// Whether text is an integer that a signed 64-bit integer holds.
bool FitsInt64(QByteArrayView text) {
  qint64 whole = 0;
  return ReadInt64(text.trimmed(), whole);
}

} // namespace

TBindTarget BindTargetOf(TValueServer server, const QString& declaredType, qint16 sqlType,
                         const TDeclaredType* declared) {
  TBindTarget t;
  t.server = server;
  t.affinity = SqliteAffinity(declaredType);
  t.sqlType = sqlType;
  const bool named = declared && !declared->dataType.isEmpty();
  t.family = TypeFamilyOf(server, named ? declared->dataType : declaredType, named && declared->strict);
  if (server == TValueServer::SQLite) {
    // A STRICT table's ANY keeps each value as its class, as a column without affinity does.
    if (t.family == TTypeFamily::Any)
      t.affinity = 'b';
    return t; // SQLite keeps a value as its class; BindFor's own rules
  }
  if (!named)
    return t;
  const QString& d = declared->dataType;
  auto is = [&d](const char* name) { return d == QLatin1String(name); };
  t.number = is("real") || is("float") ? 's'
             : is("double precision") || is("double") ? 'd'
             : is("numeric") || is("decimal") ? 'x'
                                              : 0;
  // A decimal's scale, and MariaDB's FLOAT(M,D) and DOUBLE(M,D), which round a value to D digits
  // after the point as a decimal does (information_schema gives no scale of a float otherwise).
  if (t.number != 0 && declared->precision >= 0 && declared->scale >= 0)
    t.scale = qint16(declared->scale);
  if ((d.startsWith(QLatin1String("time")) || d.startsWith(QLatin1String("interval")) || is("datetime")) &&
      declared->fraction >= 0)
    t.fraction = qint16(declared->fraction);
  if ((is("character varying") || is("character") || is("varchar") || is("char")) && declared->length >= 0)
    t.chars = declared->length;
  if (server == TValueServer::MariaDB && is("binary") && declared->length >= 0)
    t.fixedBytes = declared->length;
  // PostgreSQL reads a number from a text with blanks around it, in hex ('0x10' into a float), or
  // from a word ('nan'): a text goes into a number column only as a decimal number. (MariaDB's
  // rule is BindFor's own.)
  t.decimalText = server == TValueServer::PostgreSQL &&
                  (t.number != 0 || (IsExactNumericSqlType(sqlType) && sqlType != SQL_BIT));
  return t;
}

namespace {

// Whether a double holds the decimal number text (ScanDecimal's grammar) as written, and with
// single whether a float holds that double too: the shortest digits of the nearest double are the
// text's own (up to zeros), or the digits a writer that takes no tie gives in their place
// (TextPastBound). With exactIntegers (a value of the integer class), an integer written
// out is held only as itself (DoubleIsWrittenInteger). Reads the text in place.
// d is the double the text reads as, read once by the caller; with shortest the text is d's own
// shortest digits (TValueCell::shortest). With typed (a value a user typed, single), the float
// nearest the text shows back as written instead: its shortest digits are the text's (0.1 lands,
// 16777217 does not).
bool DoubleHoldsText(QByteArrayView text, const TDecimalShape& shape, double d, bool single, bool exactIntegers,
                     bool shortest, bool typed = false) {
  if (std::isinf(d))
    return false;
  typed = typed && single;
  if (single && !typed && double(float(d)) != d)
    return false;
  if (exactIntegers && !typed) {
    const int integer = DoubleIsWrittenInteger(text, d);
    if (integer >= 0)
      return integer == 1;
  }
  // The shortest digits of d are the text's by how it was written: the comparison below would
  // find them so. (A float's check above and an integer's still ask.)
  if (shortest && !typed)
    return true;
  if (shape.significant == 0 || (!typed && shape.significant <= 15 && shape.exponent > -300 && shape.exponent < 300))
    return true;
  if (shape.significant > (typed ? 9 : 17))
    return false;
  // The text's significant digits beside the shortest ones of the double ("d.ddde-xx").
  char mine[17];
  int count = 0;
  bool lead = true;
  for (const char c : text) {
    if (c == 'e' || c == 'E')
      break;
    if (c < '0' || c > '9' || (lead && c == '0'))
      continue;
    lead = false;
    if (count < shape.significant)
      mine[count++] = c;
  }
  auto same = [&](const char* s, const char* end) {
    const char* e = std::find(s, end, 'e');
    char theirs[20];
    int n = 0;
    for (const char* p = s; p < e; ++p)
      if (*p >= '0' && *p <= '9' && n < 20)
        theirs[n++] = *p;
    while (n > 0 && theirs[n - 1] == '0')
      --n;
    long long exponent = 0;
    std::from_chars(e + 1 + (e[1] == '+' ? 1 : 0), end, exponent);
    return n == count && exponent + 1 == shape.exponent && std::memcmp(mine, theirs, size_t(n)) == 0;
  };
  char buf[40];
  if (typed) {
    // The nearest float to the text itself (not to its double, which may round twice).
    const QByteArrayView magnitude = text.startsWith('+') || text.startsWith('-') ? text.sliced(1) : text;
    float f = 0;
    const auto p = std::from_chars(magnitude.data(), magnitude.data() + magnitude.size(), f);
    if (p.ec != std::errc() || p.ptr != magnitude.data() + magnitude.size() || std::isinf(f) || f == 0)
      return false;
    const auto r = std::to_chars(buf, buf + sizeof buf, f, std::chars_format::scientific);
    return same(buf, r.ptr);
  }
  const auto r = std::to_chars(buf, buf + sizeof buf, std::fabs(d), std::chars_format::scientific);
  if (same(buf, r.ptr))
    return true;
  QByteArray past;
  return TextPastBound(std::fabs(d), buf, r.ptr, past) && same(past.constData(), past.constData() + past.size());
}

// The digits of a second's fraction a time's text gives (those after the point that follows the
// first colon), trailing zeros left out.
int FractionDigits(QByteArrayView v) {
  const qsizetype colon = v.indexOf(':');
  if (colon < 0)
    return 0;
  const qsizetype point = v.indexOf('.', colon);
  if (point < 0)
    return 0;
  int digits = 0, significant = 0;
  for (qsizetype i = point + 1; i < v.size() && v[i] >= '0' && v[i] <= '9'; ++i) {
    ++digits;
    if (v[i] != '0')
      significant = digits;
  }
  return significant;
}

// Whether UTF-8 text is longer than chars characters (bytes other than continuation bytes) only by
// blanks, which PostgreSQL drops without a word where it refuses any other character past a
// length.
bool OnlyBlanksPast(QByteArrayView v, qint64 chars) {
  qint64 n = 0;
  qsizetype i = 0;
  for (; i < v.size(); ++i)
    if ((uchar(v[i]) & 0xC0) != 0x80 && n++ == chars)
      break;
  if (i == v.size())
    return false;
  for (; i < v.size(); ++i)
    if (v[i] != ' ')
      return false;
  return true;
}

// A value's text read as a number once for all the checks of BindFor and DeclaredTypeKeeps: its
// decimal shape (ScanDecimal) and the double it reads as (ParseDouble), both of the text without the
// blanks around it; each read on first asking. A cell that carries the double its digits read back
// as (TValueCell::shortest) is not read again.
struct TNumberRead {
  explicit TNumberRead(const TValueCell& cell)
      : text(cell.bytes.trimmed()), whole(text.size() == cell.bytes.size()), state(cell.shortest ? 1 : 0),
        d(cell.shortest ? cell.number : 0) {}
  const TDecimalShape& Shape() {
    if (!scanned)
      shape = ScanDecimal(text);
    scanned = true;
    return shape;
  }
  bool Double(double& out) {
    if (state == 0)
      state = ReadDouble(text, d) ? 1 : 2;
    out = d;
    return state == 1;
  }
  QByteArrayView text;
  bool whole; // the text is all of the value's bytes
  bool scanned = false;
  TDecimalShape shape;
  int state; // 0 the double not read yet, 1 read, 2 the text is none
  double d;
};

} // namespace

QString NulTextWhy() { return QStringLiteral("the text holds a NUL byte, which PostgreSQL's texts do not hold"); }

QString BlanksPastWhy(qint64 chars, QByteArrayView value) {
  return QStringLiteral("the column holds %1 character(s), and the server would drop the blanks past them in '%2'")
      .arg(chars)
      .arg(QString::fromUtf8(value.first(std::min<qsizetype>(value.size(), 200))));
}

namespace {

// Whether a value is one a boolean column reads as the same truth value: the numbers 0 and 1, and
// the words PostgreSQL writes its own values in.
bool IsTruthValue(QByteArrayView v) {
  for (const char* word : {"0", "1", "t", "f", "true", "false"})
    if (v.compare(QByteArrayView(word), Qt::CaseInsensitive) == 0)
      return true;
  return false;
}

// Whether a timestamp's text ("2024-01-02 00:00:00.000", a date alone, an era or offset after
// the time) names midnight, whose date a column of dates keeps whole.
bool AtMidnight(QByteArrayView v) {
  qsizetype i = v.indexOf(' ');
  if (i < 0)
    i = v.indexOf('T');
  if (i < 0 || (i + 2 < v.size() && v[i + 1] == 'B' && v[i + 2] == 'C'))
    return true;
  bool zero = false;
  for (++i; i < v.size(); ++i) {
    if (v[i] == '0')
      zero = true;
    else if (v[i] != ':' && v[i] != '.')
      break;
  }
  const QByteArrayView rest = v.sliced(i);
  return zero && (rest.isEmpty() || rest == " BC" || rest.front() == '+' || rest.front() == '-');
}

bool KeepsDeclared(const TValueCell& cell, const TBindTarget& target, QString* why, TNumberRead& read,
                   bool typed = false) {
  auto fails = [why](const QString& text) {
    if (why)
      *why = text;
    return false;
  };
  auto value = [&cell] { return QString::fromUtf8(cell.bytes.first(std::min<qsizetype>(cell.bytes.size(), 200))); };
  if (target.number || target.decimalText) {
    // The value's own bytes are the number's text: blanks around it make it none.
    const QByteArrayView v = cell.bytes;
    const TDecimalShape shape = read.whole ? read.Shape() : ScanDecimal(v);
    // NaN and the infinities of a number (a double, or a PostgreSQL numeric's, whose numeric holds
    // them too) are the same value in a column of numbers; a text's word is not.
    const bool special = !shape.valid && IsSpecial(v) &&
                         (cell.cls == TValueClass::Real ||
                          (cell.cls == TValueClass::Text && (target.from == TTypeFamily::Decimal ||
                                                             target.from == TTypeFamily::Float)));
    if (target.decimalText && !shape.valid && !special && cell.cls != TValueClass::Blob)
      return fails(QStringLiteral("the column holds numbers, and the server would read the text %1 as another one")
                       .arg(value()));
    double d = 0;
    if (shape.valid && (target.number == 's' || target.number == 'd') &&
        (!read.Double(d) ||
         !DoubleHoldsText(v, shape, d, target.number == 's', cell.cls == TValueClass::Integer,
                          cell.shortest && read.whole, typed)))
      return fails((target.number == 's'
                        ? QStringLiteral("the column keeps numbers as single-precision floats, which do not hold %1")
                        : QStringLiteral("the column keeps numbers as doubles, which do not hold %1"))
                       .arg(value()));
    if (shape.valid && target.scale >= 0 && shape.significant - shape.exponent > target.scale)
      return fails(QStringLiteral("the column keeps %1 digit(s) after the point, and would round %2")
                       .arg(target.scale)
                       .arg(value()));
  }
  if (target.rule == TFamilyRule::ZeroOne && !IsTruthValue(cell.bytes))
    return fails(QStringLiteral("the column holds true or false, and would read %1 as one of them").arg(value()));
  if (target.rule == TFamilyRule::Zoneless)
    return fails(QStringLiteral("the column keeps no zone, and would drop the one of %1").arg(value()));
  if (target.rule == TFamilyRule::DateOnly && !AtMidnight(cell.bytes))
    return fails(QStringLiteral("the column keeps dates alone, and would drop the time of day of %1").arg(value()));
  if (target.rule == TFamilyRule::NoDate)
    return fails(QStringLiteral("the column keeps a time of day alone, and would drop the date of %1").arg(value()));
  if (target.rule == TFamilyRule::TimeAsDate)
    return fails(QStringLiteral("the column holds dates, and would read the time %1 as one").arg(value()));
  if (target.fraction >= 0 && cell.cls == TValueClass::Text && FractionDigits(cell.bytes) > target.fraction)
    return fails(QStringLiteral("the column keeps %1 digit(s) of a second's fraction, and would cut or round %2")
                     .arg(target.fraction)
                     .arg(value()));
  if (target.chars >= 0 && cell.cls != TValueClass::Blob && !cell.hexBlob && cell.bytes.size() > target.chars &&
      OnlyBlanksPast(cell.bytes, target.chars))
    return fails(BlanksPastWhy(target.chars, cell.bytes));
  if (target.fixedBytes >= 0) {
    const qsizetype bytes = cell.hexBlob ? cell.bytes.size() / 2 : cell.bytes.size();
    if (bytes != target.fixedBytes)
      return fails(QStringLiteral("the column holds binary values of exactly %1 byte(s), and would pad or cut one of %2")
                       .arg(target.fixedBytes)
                       .arg(bytes));
  }
  return true;
}

} // namespace

bool DeclaredTypeKeeps(const TValueCell& cell, const TBindTarget& target, QString* why) {
  TNumberRead read(cell);
  return KeepsDeclared(cell, target, why, read);
}

bool TypedValueKeeps(const TValueCell& cell, const TBindTarget& target, QString* why) {
  TNumberRead read(cell);
  return KeepsDeclared(cell, target, why, read, true);
}

TBindForm BindFor(const TValueCell& cell, const TBindTarget& target, QString* why) {
  const TValueServer targetServer = target.server;
  const qint16 targetSqlType = target.sqlType;
  auto fails = [why](const QString& text) {
    if (why)
      *why = text;
    return TBindForm::Fails;
  };
  if (cell.cls == TValueClass::Null)
    return TBindForm::Text;
  TNumberRead read(cell);
  if (targetServer == TValueServer::MariaDB && cell.cls != TValueClass::Blob && !IsBinarySqlType(targetSqlType)) {
    // MariaDB keeps the number a text begins with, rounds a fraction into an integer column and
    // keeps a negative zero as zero, with no more than a warning.
    const bool number = IsIntegerSqlType(targetSqlType) || IsApproximateSqlType(targetSqlType) ||
                        targetSqlType == SQL_DECIMAL || targetSqlType == SQL_NUMERIC;
    const TDecimalShape& d = read.Shape();
    const bool decimal = d.valid;
    if (number && !decimal && !IsSpecial(read.text))
      return fails(QStringLiteral("the value ") + MessageValue(cell.bytes) + QStringLiteral(" is no number"));
    if (IsIntegerSqlType(targetSqlType) && decimal && d.exponent < d.significant)
      return fails(QStringLiteral("the column holds whole numbers, and MariaDB would round ") +
                   MessageValue(cell.bytes));
    double v = 0;
    if (IsApproximateSqlType(targetSqlType) && read.Double(v) && v == 0 && std::signbit(v))
      return fails(QStringLiteral("MariaDB holds no negative zero"));
    // A number into a date or time column is read as digits of a date (1700000000 as 2017-00-00),
    // without a warning.
    if ((cell.cls == TValueClass::Integer || cell.cls == TValueClass::Real) && IsDateTimeSqlType(targetSqlType))
      return fails(QStringLiteral("the column holds dates or times, and MariaDB would read the number ") +
                   MessageValue(cell.bytes) + QStringLiteral(" as the digits of one"));
  }
  if (targetServer != TValueServer::SQLite) {
    if (!KeepsDeclared(cell, target, why, read))
      return TBindForm::Fails;
    // The target column's type decides: a blob goes as bytes into a column that holds bytes and
    // nowhere else (its hex digits are no number and no text); a number or a text goes into a
    // column of bytes as the bytes of its text.
    const bool bytesColumn = IsBinarySqlType(targetSqlType);
    if (cell.cls == TValueClass::Blob && !bytesColumn)
      return fails(QStringLiteral("the value is binary data, which the column does not hold"));
    if (bytesColumn)
      return TBindForm::Bytes;
    // Decimals and integers have no negative zero, nor have MariaDB's doubles.
    double z = 1;
    if (cell.cls == TValueClass::Real && read.Double(z) && z == 0 && std::signbit(z) &&
        (IsExactNumericSqlType(targetSqlType) ||
         (targetServer == TValueServer::MariaDB && DeclaredClass(targetSqlType) == TValueClass::Real)))
      return fails(QStringLiteral("the column does not keep the sign of a negative zero"));
    if (targetServer == TValueServer::PostgreSQL && cell.cls == TValueClass::Text &&
        (cell.hexBlob || cell.bytes.contains('\0')))
      return fails(NulTextWhy());
    return TBindForm::Text;
  }
  // The SQLite driver takes a bound text only up to its first NUL byte: such a text goes as its
  // bytes, which the statement casts back to a text whole (a column of any affinity keeps it so).
  if (cell.cls == TValueClass::Text && (cell.hexBlob || cell.bytes.contains('\0')))
    return TBindForm::TextBytes;
  const char affinity = target.affinity;
  switch (cell.cls) {
  case TValueClass::Blob:
    return TBindForm::Bytes;
  case TValueClass::Integer:
    // SQLite keeps integers of 64 bits; a larger one it keeps as text only in a column of TEXT
    // affinity (elsewhere it would turn it into a double, or keep it as a text of another class).
    if (!FitsInt64(cell.bytes)) {
      if (affinity == 't')
        return TBindForm::Text;
      return fails(QStringLiteral("SQLite's integers hold 64 bits, not the integer ") + MessageValue(cell.bytes));
    }
    if (affinity == 'b')
      return TBindForm::Int64;
    if (affinity == 'r' && !DoubleKeepsDecimal(cell.bytes, true))
      return fails(QStringLiteral("the column keeps numbers as doubles, which do not hold the integer ") +
                   MessageValue(cell.bytes));
    return TBindForm::Text;
  case TValueClass::Real: {
    double d = 0;
    if (!ParseDouble(cell.bytes, d))
      return fails(QStringLiteral("the value ") + MessageValue(cell.bytes) + QStringLiteral(" is no number"));
    if (std::isnan(d))
      return fails(QStringLiteral("SQLite holds no NaN"));
    if (affinity == 't')
      return TBindForm::Text;
    // A column of another affinity than none keeps an integral double as an integer: the sign of
    // a zero is lost.
    if (d == 0 && std::signbit(d) && affinity != 'b')
      return fails(QStringLiteral("the column does not keep the sign of a negative zero"));
    // The double itself: SQLite's reader of a number's text is not exact.
    return TBindForm::Double;
  }
  default:
    break;
  }
  // A text: SQLite turns one that reads as a number into a number in a numeric column, an integer
  // of 64 bits into an integer (outside REAL affinity), anything else into a double, which goes as
  // the double itself.
  if ((affinity == 'i' || affinity == 'r' || affinity == 'n') && !cell.hexBlob && IsDecimalNumber(cell.bytes)) {
    if (affinity != 'r' && FitsInt64(cell.bytes))
      return TBindForm::Text;
    if (!DoubleKeepsDecimal(cell.bytes))
      return fails(QStringLiteral("the column would keep %1 as the double nearest to it").arg(MessageValue(cell.bytes)));
    return TBindForm::Double;
  }
  return TBindForm::Text;
}

bool IntegerLandsFromDouble(QByteArrayView text, const TBindTarget& target, double& d) {
  constexpr qint64 Limit = qint64(1) << 53; // every integer up to it is a double exactly
  if (target.server == TValueServer::SQLite && target.affinity != 'i' && target.affinity != 'n' &&
      target.affinity != 'r')
    return false;
  qint64 n = 0;
  if (!ReadInt64(text, n) || n < -Limit || n > Limit)
    return false;
  d = double(n);
  return true;
}

QString MessageValue(QByteArrayView value) {
  static const char digits[] = "0123456789ABCDEF";
  QString out;
  out.reserve(value.size());
  QStringDecoder decode(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
  for (qsizetype i = 0; i < value.size();) {
    const uchar c = uchar(value[i]);
    const int len = c < 0x80 ? 1 : (c & 0xE0) == 0xC0 ? 2 : (c & 0xF0) == 0xE0 ? 3 : (c & 0xF8) == 0xF0 ? 4 : 0;
    if (c >= 0x20 && c != 0x7F && len == 1) {
      out += QLatin1Char(char(c));
      ++i;
      continue;
    }
    if (len > 1 && i + len <= value.size()) {
      decode.resetState();
      const QString character = decode(value.sliced(i, len));
      if (!decode.hasError()) {
        out += ShownText(character);
        i += len;
        continue;
      }
    }
    out += QLatin1String("\\x");
    out += QLatin1Char(digits[c >> 4]);
    out += QLatin1Char(digits[c & 0xF]);
    ++i;
  }
  return out;
}

bool IsBitColumn(TValueServer server, const QString& typeName) {
  return (server == TValueServer::MariaDB || server == TValueServer::PostgreSQL) &&
         typeName.compare(QLatin1String("bit"), Qt::CaseInsensitive) == 0;
}

bool BitValueDigits(QByteArrayView bytes, QByteArray& out) {
  if (bytes.size() > 8)
    return false;
  quint64 n = 0;
  for (const char c : bytes)
    n = (n << 8) | uchar(c);
  char digits[24];
  out = QByteArray(digits, qsizetype(std::to_chars(digits, digits + sizeof digits, n).ptr - digits));
  return true;
}

namespace {

// An integer's digits ("+" allowed) from 0 to 2^64 - 1.
bool ReadBitNumber(QByteArrayView text, quint64& n) {
  if (!text.isEmpty() && text.front() == '+')
    text = text.sliced(1);
  const auto r = std::from_chars(text.data(), text.data() + text.size(), n);
  return !text.isEmpty() && r.ec == std::errc() && r.ptr == text.data() + text.size();
}

} // namespace

bool BitValueBytes(QByteArrayView text, QByteArray& out, int bits) {
  quint64 n = 0;
  if (!ReadBitNumber(text, n) || bits < 1 || (bits < 64 && (n >> bits) != 0))
    return false;
  int bytes = 1;
  while (bytes < 8 && (n >> (8 * bytes)) != 0)
    ++bytes;
  out.resize(bytes);
  for (int i = 0; i < bytes; ++i)
    out[i] = char((n >> (8 * (bytes - 1 - i))) & 0xFF);
  return true;
}

bool BitStringOf(QByteArrayView text, int digits, QByteArray& out) {
  quint64 n = 0;
  if (!ReadBitNumber(text, n) || digits < 0 || (digits > 0 && digits < 64 && (n >> digits) != 0))
    return false;
  if (digits == 0)
    for (digits = 1; digits < 64 && (n >> digits) != 0;)
      ++digits;
  out.resize(digits);
  for (int i = 0; i < digits; ++i)
    out[digits - 1 - i] = i < 64 && ((n >> i) & 1) ? '1' : '0';
  return true;
}

bool IsBitStringColumn(TValueServer server, const QString& typeName) {
  return server == TValueServer::PostgreSQL &&
         (typeName.compare(QLatin1String("bit"), Qt::CaseInsensitive) == 0 ||
          typeName.compare(QLatin1String("varbit"), Qt::CaseInsensitive) == 0 ||
          typeName.compare(QLatin1String("bit varying"), Qt::CaseInsensitive) == 0);
}

bool BitStringDigits(QByteArrayView bits, QByteArray& out) {
  if (bits.isEmpty())
    return false;
  quint64 n = 0;
  int significant = 0;
  for (const char c : bits) {
    if (c != '0' && c != '1')
      return false;
    if (significant > 0 || c == '1')
      ++significant;
    n = (n << 1) | quint64(c - '0');
  }
  if (significant > 64)
    return false;
  char digits[24];
  out = QByteArray(digits, qsizetype(std::to_chars(digits, digits + sizeof digits, n).ptr - digits));
  return true;
}

bool BinaryReadRaw(TValueServer server, qint16 sqlType) {
  return server == TValueServer::MariaDB && (IsBinarySqlType(sqlType) || sqlType == SQL_BIT);
}

bool ShownInHex(TValueServer server, qint16 sqlType) { return IsBinarySqlType(sqlType) || BinaryReadRaw(server, sqlType); }

void WriteHexDigits(QByteArrayView bytes, char* out) {
  static const char digits[] = "0123456789ABCDEF";
  for (const char c : bytes) {
    *out++ = digits[(uchar(c) >> 4) & 0xF];
    *out++ = digits[uchar(c) & 0xF];
  }
}

QByteArrayView HexText(QByteArrayView bytes, QByteArray& scratch) {
  scratch.resize(bytes.size() * 2);
  WriteHexDigits(bytes, scratch.data());
  return QByteArrayView(scratch);
}

bool DecodeHex(QByteArrayView hex, char* out, qsizetype& length) {
  auto nibble = [](char c) -> int {
    if (c >= '0' && c <= '9')
      return c - '0';
    if (c >= 'a' && c <= 'f')
      return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
      return c - 'A' + 10;
    return -1;
  };
  if (hex.size() % 2 != 0)
    return false;
  length = hex.size() / 2;
  for (qsizetype i = 0; i < length; ++i) {
    const int hi = nibble(hex[2 * i]), lo = nibble(hex[2 * i + 1]);
    if (hi < 0 || lo < 0)
      return false;
    out[i] = char(hi * 16 + lo);
  }
  return true;
}

// ---- SQLite doubles in scripts -------------------------------------------------------------------

namespace {

// The double SQLite 3.40 reads from the digits of a number's literal (no sign: a minus before a
// literal negates the double read). Its reader is not exact: it gathers up to eighteen digits in
// a 64-bit integer and divides or multiplies it by a power of ten made in long double, so the
// quotient is rounded twice (to 64 bits, then to 53).
double SqliteReadsDigits(QByteArrayView t) {
  constexpr qint64 Largest = std::numeric_limits<qint64>::max();
  qint64 s = 0;
  int d = 0, e = 0, esign = 1;
  qsizetype i = 0;
  const qsizetype n = t.size();
  auto digit = [&t](qsizetype k) { return t[k] >= '0' && t[k] <= '9'; };
  while (i < n && digit(i)) {
    s = s * 10 + (t[i++] - '0');
    if (s >= (Largest - 9) / 10)
      while (i < n && digit(i))
        ++i, ++d;
  }
  if (i < n && t[i] == '.') {
    ++i;
    for (; i < n && digit(i); ++i)
      if (s < (Largest - 9) / 10) {
        s = s * 10 + (t[i] - '0');
        --d;
      }
  }
  if (i < n && (t[i] == 'e' || t[i] == 'E')) {
    ++i;
    if (i < n && (t[i] == '-' || t[i] == '+'))
      esign = t[i++] == '-' ? -1 : 1;
    for (; i < n && digit(i); ++i)
      e = e < 10000 ? e * 10 + (t[i] - '0') : 10000;
  }
  e = e * esign + d;
  esign = e < 0 ? -1 : 1;
  e = e < 0 ? -e : e;
  if (s == 0)
    return 0.0;
  while (e > 0) {
    if (esign > 0) {
      if (s >= Largest / 10)
        break;
      s *= 10;
    } else {
      if (s % 10 != 0)
        break;
      s /= 10;
    }
    --e;
  }
  if (e == 0)
    return double(s);
  // Past 10^27 the power of ten is itself rounded, by steps that differ between SQLite's builds:
  // such a literal is not trusted (NaN reads back as nothing).
  if (e > 27)
    return std::numeric_limits<double>::quiet_NaN();
  long double scale = 1.0;
  while (e % 22) {
    scale *= 1.0e+1;
    e -= 1;
  }
  while (e > 0) {
    scale *= 1.0e+22;
    e -= 22;
  }
  return esign < 0 ? double(s / scale) : double(s * scale);
}

bool SameDouble(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// Whether SQLite reads the literal digits (with their sign) as x.
bool SqliteReadsBack(const char* from, const char* to, double x) {
  const bool negative = *from == '-';
  const double read = SqliteReadsDigits(QByteArrayView(from + (negative ? 1 : 0), to));
  return SameDouble(negative ? -read : read, x);
}

// Whether the literal digits (with their sign) read back as x both exactly and in SQLite.
bool ReadsBack(const char* from, const char* to, double x) {
  double exact = 0;
  const auto r = std::from_chars(from, to, exact);
  if (r.ec != std::errc() || r.ptr != to || !SameDouble(exact, x))
    return false;
  return SqliteReadsBack(from, to, x);
}

} // namespace

void AppendSqliteDouble(QByteArray& out, double x) {
  if (std::isinf(x)) {
    out.append(x < 0 ? "-1e999" : "1e999");
    return;
  }
  if (x == 0) {
    out.append(std::signbit(x) ? "-0.0" : "0.0");
    return;
  }
  // The shortest digits; else more of them (the nearest decimals of sixteen to eighteen digits),
  // the first that SQLite too reads as x.
  char buf[64];
  auto written = [&](std::to_chars_result r) {
    // A literal without a point or exponent is an integer to SQLite.
    if (!std::memchr(buf, '.', size_t(r.ptr - buf)) && !std::memchr(buf, 'e', size_t(r.ptr - buf))) {
      *r.ptr++ = '.';
      *r.ptr++ = '0';
    }
    return r.ptr;
  };
  auto r = std::to_chars(buf, buf + 48, x);
  const qsizetype digits = (r.ptr - buf) - (x < 0 ? 1 : 0);
  if (digits > 17 && !std::memchr(buf, '.', size_t(r.ptr - buf)) && !std::memchr(buf, 'e', size_t(r.ptr - buf)))
    r = std::to_chars(buf, buf + 48, x, std::chars_format::scientific);
  const char* end = written(r);
  if (ReadsBack(buf, end, x)) {
    out.append(buf, end - buf);
    return;
  }
  for (int precision : {15, 16, 17}) {
    end = written(std::to_chars(buf, buf + 48, x, std::chars_format::scientific, precision));
    if (ReadsBack(buf, end, x)) {
      out.append(buf, end - buf);
      return;
    }
  }
  // No decimal does: the double as its 53-bit integer and a power of two, which SQLite computes
  // exactly (an integer's digits are read whole, and halving or doubling a double loses nothing
  // while it stays within the range of doubles).
  int exponent = 0;
  const double fraction = std::frexp(x, &exponent);
  qint64 m = qint64(std::ldexp(fraction, 53));
  exponent -= 53;
  while (m % 2 == 0) {
    m /= 2;
    ++exponent;
  }
  out.append('(');
  out.append(QByteArray::number(m)).append(".0");
  for (; exponent != 0;) {
    const int step = std::min(std::abs(exponent), 62);
    out.append(exponent > 0 ? " * " : " / ").append(QByteArray::number(qint64(1) << step));
    exponent += exponent > 0 ? -step : step;
  }
  out.append(')');
}
