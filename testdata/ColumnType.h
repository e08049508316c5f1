#pragma once
// What the test data engine must know of a column's type, worked out from the catalog's type name
// first and the reported SQL type second. Drivers do not always report what a column holds:
// psqlODBC reports a PostgreSQL boolean as varchar(5) on a default data source, and the SQLite
// driver reports 10 decimal digits for every column, numeric(10,2) as a double of size 2 and
// decimal(5,1) as varchar(1). The type name says what the column is.
//
// Plain functions; QtCore only; any thread.
#include <QByteArray>
#include <QString>

// A number column: whole numbers within bounds, decimals of a precision and scale, or floating.
struct TNumberShape {
  enum class TKind { Integer, Decimal, Floating };
  TKind kind = TKind::Decimal;
  qint64 min = 0, max = 0;       // Integer: the type's range
  int precision = 0, scale = 0;  // Decimal: precision 0 when the type sets no limit
  bool single = false;           // Floating: single precision
  QString typeText;              // for messages: "smallint", "numeric(10,2)", ...

  // The largest whole part the column holds (for the random range of a column without a rule
  // range); -1 when the type sets no limit.
  qint64 WholeLimit() const;
  // A number text as the column takes it: decimals beyond the scale dropped. False (with a
  // message naming the value and the type) when the value does not fit the column.
  bool Fit(const QByteArray& text, QByteArray& out, QString& error) const;
};

// True for the type names of boolean columns ("bool", "boolean", any case).
bool IsBooleanTypeName(const QString& typeName);
// The SQL type category (CategoryCharacter ... CategoryOther) of a column: a boolean type name is
// a bit column and a number type name a numeric one whatever SQL type the driver reports;
// otherwise the category of the SQL type.
int ColumnCategory(qint32 sqlType, const QString& typeName);
// The number shape of a column (meaningful for the numeric category).
TNumberShape NumberShape(qint32 sqlType, const QString& typeName, qint32 columnSize, qint32 decimalDigits);
// A whole number text (optional sign, digits, blanks around) as a 64-bit number.
bool ParseWhole(const QString& text, qint64& value);
// The same with a default for an empty or bad text.
qint64 WholeOr(const QString& text, qint64 def);

// What the generator makes for a column of the other category: random UUIDs (as text), random
// bytes, or nothing (no generator knows the type: a rule asking for values is refused before a run).
enum class TOtherValues { None, Uuid, Bytes };
TOtherValues OtherValues(qint32 sqlType, const QString& typeName);
