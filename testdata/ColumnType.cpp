/*
 * Classifies database columns from their ODBC SQL type code and the driver's type name, with a
 * recognised type name taking precedence over the code. NumberShape reduces a column to an integer
 * range, a floating type (single or double) or a decimal precision and scale. Fit then checks a
 * value's text against that shape and rewrites it in plain form, and WholeLimit gives the largest
 * whole part the shape allows. ColumnCategory and OtherValues use the same type-name split to pick
 * a category or a special value kind.
 */
#include "testdata/ColumnType.h"

#include "core/TodbcRecords.h"
#include "testdata/Tfinfo.h"

#include <sql.h>
#include <sqlext.h>

#include <cfloat>
#include <cmath>
#include <limits>

namespace {

// The type name's base (lower case, without its arguments) and its arguments.
void SplitTypeName(const QString& typeName, QString& base, int& first, int& second, int& arguments) {
  // After lower-casing, the part before "(" with blanks collapsed is the base. "NUMERIC(10, 2)"
  // gives "numeric", 10, 2 and two arguments; "varchar(max)" stops at a non-number and yields no
  // arguments.
  const QString t = typeName.trimmed().toLower();
  const qsizetype open = t.indexOf(u'(');
  base = (open < 0 ? t : t.left(open)).simplified();
  first = second = arguments = 0;
  if (open < 0)
    return;
  const qsizetype close = t.indexOf(u')', open);
  // Without a closing ")", the rest of the text is the argument list.
  const QStringList parts = t.mid(open + 1, close < 0 ? -1 : close - open - 1).split(u',');
  bool ok = false;
  first = parts.value(0).trimmed().toInt(&ok);
  if (!ok)
    return;
  arguments = 1;
  if (parts.size() > 1) {
    second = parts.value(1).trimmed().toInt(&ok);
    if (ok)
      arguments = 2;
  }
}

bool IsIntegerBase(const QString& base, qint64& min, qint64& max) {
  if (base == QLatin1String("tinyint")) {
    min = -128;
    max = 127;
  } else if (base == QLatin1String("smallint") || base == QLatin1String("int2")) {
    min = std::numeric_limits<qint16>::min();
    max = std::numeric_limits<qint16>::max();
  } else if (base == QLatin1String("integer") || base == QLatin1String("int") || base == QLatin1String("int4") ||
             base == QLatin1String("mediumint")) {
    min = std::numeric_limits<qint32>::min();
    max = std::numeric_limits<qint32>::max();
  } else if (base == QLatin1String("bigint") || base == QLatin1String("int8")) {
    min = std::numeric_limits<qint64>::min();
    max = std::numeric_limits<qint64>::max();
  } else {
    return false;
  }
  return true;
}

bool IsFloatingBase(const QString& base, bool& single) {
  // A bare "float" counts as double, not single.
  single = base == QLatin1String("real") || base == QLatin1String("float4");
  return single || base == QLatin1String("double") || base == QLatin1String("double precision") ||
         base == QLatin1String("float") || base == QLatin1String("float8");
}

bool IsDecimalBase(const QString& base) {
  return base == QLatin1String("numeric") || base == QLatin1String("decimal");
}

} // namespace

bool IsBooleanTypeName(const QString& typeName) {
  const QString t = typeName.trimmed();
  return t.compare(QLatin1String("bool"), Qt::CaseInsensitive) == 0 ||
         t.compare(QLatin1String("boolean"), Qt::CaseInsensitive) == 0;
}

int ColumnCategory(qint32 sqlType, const QString& typeName) {
  if (IsBooleanTypeName(typeName))
    return CategoryBit;
  QString base;
  int a = 0, b = 0, n = 0;
  SplitTypeName(typeName, base, a, b, n);
  qint64 lo = 0, hi = 0;
  bool single = false;
  // Only the match counts here; the limits and the single flag are not used.
  if (IsIntegerBase(base, lo, hi) || IsFloatingBase(base, single) || IsDecimalBase(base))
    return CategoryNumeric;
  return getSQLTypeCategory(qint16(sqlType));
}

TNumberShape NumberShape(qint32 sqlType, const QString& typeName, qint32 columnSize, qint32 decimalDigits) {
  TNumberShape s;
  QString base;
  int first = 0, second = 0, arguments = 0;
  SplitTypeName(typeName, base, first, second, arguments);
  s.typeText = typeName.trimmed();
  if (IsIntegerBase(base, s.min, s.max)) {
    s.kind = TNumberShape::TKind::Integer;
    return s;
  }
  if (IsFloatingBase(base, s.single)) {
    s.kind = TNumberShape::TKind::Floating;
    return s;
  }
  // A bare "numeric" or "decimal" without arguments falls through to the SQL type code.
  if (IsDecimalBase(base) && arguments > 0) {
    // The type name's own precision and scale ("numeric(10,2)").
    s.kind = TNumberShape::TKind::Decimal;
    s.precision = qBound(1, first, 1000);
    // Scale stays within 0 to precision: "numeric(5,9)" gives precision 5 and scale 5.
    s.scale = arguments > 1 ? qBound(0, second, s.precision) : 0;
    return s;
  }
  switch (sqlType) {
  case SQL_TINYINT:
    s.kind = TNumberShape::TKind::Integer;
    s.min = -128;
    s.max = 127;
    break;
  case SQL_SMALLINT:
    s.kind = TNumberShape::TKind::Integer;
    s.min = std::numeric_limits<qint16>::min();
    s.max = std::numeric_limits<qint16>::max();
    break;
  case SQL_INTEGER:
    s.kind = TNumberShape::TKind::Integer;
    s.min = std::numeric_limits<qint32>::min();
    s.max = std::numeric_limits<qint32>::max();
    break;
  case SQL_BIGINT:
    s.kind = TNumberShape::TKind::Integer;
    s.min = std::numeric_limits<qint64>::min();
    s.max = std::numeric_limits<qint64>::max();
    break;
  case SQL_REAL:
    s.kind = TNumberShape::TKind::Floating;
    s.single = true;
    break;
  case SQL_FLOAT:
  case SQL_DOUBLE:
    s.kind = TNumberShape::TKind::Floating;
    break;
  default:
    // NUMERIC and DECIMAL by the reported precision and scale; a bare numeric type name whose
    // driver reports no precision (or an implausible one) sets no limit.
    s.kind = TNumberShape::TKind::Decimal;
    // A decimal type name that the driver reports under some other code gets no precision limit
    // and scale 3.
    if (IsDecimalBase(base) && sqlType != SQL_NUMERIC && sqlType != SQL_DECIMAL) {
      s.precision = 0;
      s.scale = 3;
    } else if (columnSize > 0 && columnSize <= 1000) {
      s.precision = columnSize;
      s.scale = qBound(0, decimalDigits, columnSize);
    } else {
      s.precision = 0;
      s.scale = qBound(0, decimalDigits, 1000);
    }
  }
  return s;
}

qint64 TNumberShape::WholeLimit() const {
  switch (kind) {
  case TKind::Integer:
    return max;
  case TKind::Decimal:
    // -1 means no limit. Precision 7 with scale 2 gives 10^5 - 1 = 99999; eighteen or more whole
    // digits also return -1.
    if (precision <= 0 || precision - scale >= 18)
      return -1;
    return qint64(std::pow(10.0, precision - scale)) - 1;
  default:
    return -1;
  }
}

bool TNumberShape::Fit(const QByteArray& text, QByteArray& out, QString& error) const {
  const QByteArray t = text.trimmed();
  auto refuse = [&] {
    error = QStringLiteral("The value %1 does not fit the column's type %2").arg(QString::fromUtf8(t), typeText);
    return false;
  };
  if (kind == TKind::Floating) {
    bool ok = false;
    const double x = t.toDouble(&ok);
    // Floating values keep their own text, exponent included, with only a leading "+" dropped:
    // "+1e3" becomes "1e3".
    if (!ok || !std::isfinite(x) || (single && std::fabs(x) > double(FLT_MAX)))
      return refuse();
    out = t.startsWith('+') ? t.mid(1) : t;
    return true;
  }
  // sign, whole part, fraction
  qsizetype i = 0;
  const bool negative = i < t.size() && t[i] == '-';
  if (i < t.size() && (t[i] == '-' || t[i] == '+'))
    ++i;
  const qsizetype wholeStart = i;
  while (i < t.size() && t[i] >= '0' && t[i] <= '9')
    ++i;
  QByteArray whole = t.mid(wholeStart, i - wholeStart);
  QByteArray fraction;
  if (i < t.size() && t[i] == '.') {
    const qsizetype f = ++i;
    while (i < t.size() && t[i] >= '0' && t[i] <= '9')
      ++i;
    fraction = t.mid(f, i - f);
  }
  // Integers and decimals accept only an optional sign, digits and one optional fraction. ".5" and
  // "5." pass, while ".", "1e3" and "1,5" do not.
  if (i != t.size() || (whole.isEmpty() && fraction.isEmpty())) {
    error = QStringLiteral("'%1' is not a number").arg(QString::fromUtf8(t));
    return false;
  }
  // Leading zeros are removed: "007" becomes "7" and "000" becomes "0".
  while (whole.size() > 1 && whole[0] == '0')
    whole.remove(0, 1);
  if (whole.isEmpty())
    whole = "0";
  switch (kind) {
  case TKind::Integer: {
    bool ok = false;
    // The fraction plays no part here, so "3.9" gives 3. A value beyond qint64 fails toLongLong
    // and is refused.
    const qint64 v = (negative ? '-' + whole : whole).toLongLong(&ok);
    if (!ok || v < min || v > max)
      return refuse();
    out = QByteArray::number(v);
    return true;
  }
  case TKind::Decimal: {
    // With precision 5 and scale 2, "123.456" becomes "123.45" (the fraction is cut, not rounded)
    // while "1234" is refused. A zero whole part always fits.
    if (precision > 0 && whole != "0" && whole.size() > precision - scale)
      return refuse();
    fraction.truncate(scale);
    out = (negative ? QByteArray("-") : QByteArray()) + whole;
    if (!fraction.isEmpty())
      out += '.' + fraction;
    // With scale 0, "-0.4" reduces to "-0" and is written as "0".
    if (out == "-0")
      out = "0";
    return true;
  }
  case TKind::Floating:
    break;
  }
  return refuse();
}

bool ParseWhole(const QString& text, qint64& value) {
  bool ok = false;
  // Parses in base 10 after trimming; value is left as it was when the text is not a whole number.
  const qint64 v = text.trimmed().toLongLong(&ok, 10);
  if (ok)
    value = v;
  return ok;
}

qint64 WholeOr(const QString& text, qint64 def) {
  qint64 v = def;
  return ParseWhole(text, v) ? v : def;
}

TOtherValues OtherValues(qint32 sqlType, const QString& typeName) {
  QString base;
  int a = 0, b = 0, n = 0;
  SplitTypeName(typeName, base, a, b, n);
  // Either the SQL type code or the type name decides, and UUID is checked before the byte types.
  if (sqlType == SQL_GUID || base == QLatin1String("uuid") || base == QLatin1String("uniqueidentifier"))
    return TOtherValues::Uuid;
  if (sqlType == SQL_BINARY || sqlType == SQL_VARBINARY || sqlType == SQL_LONGVARBINARY ||
      base == QLatin1String("blob") || base == QLatin1String("bytea"))
    return TOtherValues::Bytes;
  return TOtherValues::None;
}
