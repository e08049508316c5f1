#include "export/Createtablegen.h"

#include "core/AutoNumber.h"
#include "core/Glob.h"
#include "core/TodbcRecords.h"
#include "core/TypeFamilies.h"

#include <QRegularExpression>

#include <algorithm>
#include <limits>

namespace {

// The first n UTF-16 units of s, one fewer when the last of them would be the first half of a
// character outside the Basic Multilingual Plane: a cut never splits a character.
QString WholeLeft(const QString& s, qsizetype n) {
  if (n > 0 && n < s.size() && s.at(n - 1).isHighSurrogate())
    --n;
  return s.left(n);
}

} // namespace

namespace {

bool IsDateTimeType(qint16 sqlType) {
  return sqlType == SQL_TYPE_TIMESTAMP || sqlType == SQL_TYPE_TIME || sqlType == SQL_TIMESTAMP || sqlType == SQL_TIME;
}

// Whether a type of this SQL type holds its values up to its column size in characters or bytes
// (a number's size is its precision instead).
bool HoldsBySize(qint16 sqlType) {
  switch (sqlType) {
  case SQL_CHAR:
  case SQL_VARCHAR:
  case SQL_LONGVARCHAR:
  case SQL_WCHAR:
  case SQL_WVARCHAR:
  case SQL_WLONGVARCHAR:
  case SQL_BINARY:
  case SQL_VARBINARY:
  case SQL_LONGVARBINARY:
    return true;
  default:
    return false;
  }
}

bool IsApproximateType(qint16 sqlType) { return sqlType == SQL_FLOAT || sqlType == SQL_REAL || sqlType == SQL_DOUBLE; }

bool IsExactDecimalType(qint16 sqlType) { return sqlType == SQL_NUMERIC || sqlType == SQL_DECIMAL; }

// The digits a double holds whole: a decimal of more keeps its digits only as text.
constexpr qint32 DoubleDigits = 15;

// Whether a type name says that its values carry a zone ("timestamptz", "timestamp with time zone").
bool NamesZone(const QString& typeName) {
  const QString t = typeName.trimmed().toLower();
  return t.endsWith(QLatin1String("tz")) ||
         (t.contains(QLatin1String("with time zone")) && !t.contains(QLatin1String("without")));
}

// The same type without its zone: "timestamptz" is "timestamp", "time with time zone" is "time".
QString WithoutZone(const QString& typeName) {
  QString t = typeName.trimmed();
  const qsizetype with = t.indexOf(QLatin1String(" with time zone"), 0, Qt::CaseInsensitive);
  if (with >= 0)
    return t.left(with);
  if (t.endsWith(QLatin1String("tz"), Qt::CaseInsensitive))
    t.chop(2);
  return t;
}

// The next wider signed integer type of an unsigned one, which holds all its values; BIGINT goes to
// an exact number of 20 digits.
qint16 WiderThanUnsigned(qint16 sqlType) {
  switch (sqlType) {
  case SQL_TINYINT: return SQL_SMALLINT;
  case SQL_SMALLINT: return SQL_INTEGER;
  case SQL_INTEGER: return SQL_BIGINT;
  default: return SQL_NUMERIC;
  }
}
constexpr qint32 UnsignedBigintDigits = 20;

// psqlODBC's description of a numeric of no declared precision (and of any numeric expression).
constexpr qint32 PgUnknownPrecision = 28;
constexpr qint16 PgUnknownScale = 6;
// The places after the point of an exact number without a bound on a server whose decimals have
// one: MariaDB's DECIMAL(65,30) keeps 35 digits before the point (money's 17 and more) and 30 after
// (its driver lists a scale of up to 308, which the server refuses).
constexpr qint32 UnboundedScale = 30;
constexpr qint32 SqliteUntypedSize = 255;
// The text of a uuid.
constexpr qint32 UuidTextChars = 36;
// The fraction digits of a second that the servers' date-time types take at most (PostgreSQL's and
// MariaDB's six): what a SQLite date-time, a text of any fraction, is given.
constexpr qint16 MostFractionDigits = 6;
// The size of a long column's values, which no driver's description bounds: the longest type.
constexpr qint64 LongValueSize = std::numeric_limits<qint64>::max();

bool IsLongType(qint16 sqlType) {
  return sqlType == SQL_LONGVARCHAR || sqlType == SQL_WLONGVARCHAR || sqlType == SQL_LONGVARBINARY;
}

bool IsTextType(qint16 sqlType) {
  return sqlType == SQL_CHAR || sqlType == SQL_VARCHAR || sqlType == SQL_LONGVARCHAR || sqlType == SQL_WCHAR ||
         sqlType == SQL_WVARCHAR || sqlType == SQL_WLONGVARCHAR;
}

bool IsBinaryType(qint16 sqlType) {
  return sqlType == SQL_BINARY || sqlType == SQL_VARBINARY || sqlType == SQL_LONGVARBINARY;
}

// SQLite's driver's description of a column without a type, or of an expression, in a prepared query.
bool IsSqliteUntyped(const TDBFields& column) {
  return column.SQLType == SQL_VARCHAR && column.Size == SqliteUntypedSize &&
         column.TypeName.trimmed().compare(QLatin1String("varchar"), Qt::CaseInsensitive) == 0;
}

bool IsTimeType(qint16 sqlType) { return sqlType == SQL_TIME || sqlType == SQL_TYPE_TIME; }

// The size of the values a column of this description holds, for choosing a type: a long column's
// described size is no bound where it passes 32 bits (MariaDB's LONGBLOB) or comes from a driver
// that gives a size of its own (psqlODBC's 8190 for a text) or from SQLite, whose texts and blobs
// have no declared length.
qint64 ValueSize(const TDBFields& column, TSqlDialect::TServer source) {
  using S = TSqlDialect::TServer;
  return IsLongType(column.SQLType) && (column.cbPrecision <= 0 || source == S::PostgreSQL || source == S::SQLite)
             ? LongValueSize
             : column.cbPrecision;
}

} // namespace

TTargetDriver TTargetDriver::FromConnection(TDirectDB& db) {
  TTargetDriver d;
  d.dialect = db.SqlText().Dialect();
  d.maxTableNameLen = db.GetMaxTableNameLen();
  d.maxColumnNameLen = db.GetMaxColumnNameLen();
  d.typeList = db.GetTypeList();
  if (db.GetDBMSName().compare(QLatin1String("MariaDB"), Qt::CaseInsensitive) == 0)
    for (TDBTypeInfo& row : d.typeList)
      if (IsDateTimeType(row.sqlType) && row.createParams.trimmed().isEmpty())
        row.createParams = QStringLiteral("scale");
  return d;
}

TCreateTableGenerator::TCreateTableGenerator(TDirectDB* db) {
  if (db)
    m_driver = TTargetDriver::FromConnection(*db);
  m_sql = TSqlText(m_driver.dialect);
}

TCreateTableGenerator::TCreateTableGenerator(TTargetDriver driver)
    : m_driver(std::move(driver)), m_sql(m_driver.dialect) {}

QString TCreateTableGenerator::Quote(const QString& owner, const QString& table) const {
  return m_sql.Name(owner.trimmed().isEmpty() ? QString() : owner, table);
}

QString TCreateTableGenerator::QuoteColumn(const QString& name) const {
  // A column name is one identifier: a dot in it is no owner.
  return m_sql.Name(name);
}

void TCreateTableGenerator::ReadTableName(const QString& typed, QString& owner, QString& name) const {
  const QString text = typed.trimmed();
  const qsizetype dot = m_driver.dialect.usesOwners ? text.indexOf(u'.') : -1;
  owner = dot < 0 ? QString() : text.left(dot).trimmed();
  name = dot < 0 ? text : text.mid(dot + 1).trimmed();
}

QString TCreateTableGenerator::TableName(const QString& tableName, bool* cut) const {
  const QString text = tableName.trimmed();
  const qsizetype dot = m_driver.dialect.usesOwners ? text.indexOf(u'.') : -1;
  if (dot < 0)
    return CutTableName(text, cut);
  return text.left(dot + 1) + CutTableName(text.mid(dot + 1), cut);
}

QString TCreateTableGenerator::CutTableName(const QString& table, bool* cut) const {
  QString name = table.trimmed();
  // The maximum is the table's own; an owner in front of it does not count.
  const int maxLen = m_driver.maxTableNameLen;
  const bool tooLong = maxLen > 0 && name.size() > maxLen;
  if (tooLong)
    name = WholeLeft(name, maxLen);
  if (cut)
    *cut = tooLong;
  return name;
}

QString TCreateTableGenerator::generate(const QString& tableName, const QList<TDBFields*>& columns) {
  QString owner, name;
  ReadTableName(tableName, owner, name);
  return generate(owner, name, columns);
}

QString TCreateTableGenerator::generate(const QString& ownerName, const QString& table,
                                        const QList<TDBFields*>& columns) {
  const QString owner = m_driver.dialect.usesOwners ? ownerName.trimmed() : QString();
  bool cut = false;
  const QString name = CutTableName(table, &cut);
  if (cut)
    ShowInfo(QStringLiteral("Length for the table name you specified was greater than what is allowed. "
                            "The name has been truncated to: ") +
             (owner.isEmpty() ? name : owner + u'.' + name));

  QString text = QStringLiteral("create table ") + Quote(owner, name) + QStringLiteral(" (\r\n");
  QStringList earlier;
  for (int i = 0; i < columns.size(); ++i) {
    TDBFields column = *columns.at(i);
    const QString fixed = FixName(column.FieldName, i, earlier);
    earlier << fixed;
    const QString quoted = QuoteColumn(fixed);
    text += u'\t';
    text += quoted.size() < NameColumnWidth ? quoted.leftJustified(NameColumnWidth, u' ') : quoted + u' ';
    int flags = 0;
    qint32 typeSize = 0;
    qint16 typeSqlType = 0;
    TDBFields held;
    const QString own = OwnTypeFor(m_sourceTypes.value(i), column);
    if (!own.isNull()) {
      text += own;
    } else {
      text += TypeFor(column, flags, typeSize, typeSqlType, held);
      text += SizeSuffix(flags, typeSize, typeSqlType, held);
    }
    if (i + 1 < columns.size())
      text += QStringLiteral(", ");
    text += QStringLiteral("\r\n");
  }
  text += u')';
  return text;
}

QString TCreateTableGenerator::SizeSuffix(int flags, qint32 typeSize, qint16 typeSqlType, const TDBFields& column) {
  // A date-time type's parameter is its fraction digits; the column's size is its display length.
  if (IsDateTimeType(typeSqlType) && flags != 0)
    return IsDateTimeType(column.SQLType) && column.ibScale > 0 ? QStringLiteral("(%1)").arg(column.ibScale) : QString();
  // An approximate number has no scale: a type that asks for one is written without a size (its
  // precision and scale would make it round to that scale).
  if (IsApproximateType(typeSqlType) && (flags & ParamScale))
    return QString();
  // A length is the column's own: the size a driver lists for a type is no promise (MariaDB lists
  // VARBINARY as 255 bytes), and one the server does not take fails the statement aloud.
  // (A size below zero: the type takes no length after all, as psqlODBC lists bytea.)
  if (flags & ParamLength)
    return typeSize >= 0 && column.Size > 0 ? QStringLiteral("(%1)").arg(column.Size) : QString();
  if (flags & ParamScale)
    return column.cbPrecision > 0 ? QStringLiteral("(%1, %2)").arg(column.cbPrecision).arg(std::max<qint16>(column.ibScale, 0))
                                  : QString();
  if (flags & ParamPrecision)
    return column.cbPrecision > 0 ? QStringLiteral("(%1)").arg(column.cbPrecision) : QString();
  return QString();
}

QString TCreateTableGenerator::FixName(const QString& name, int index, const QStringList& earlier) const {
  QString n = name.trimmed();
  if (m_driver.dialect.identifierCase == SQL_IC_UPPER)
    n = n.toUpper();
  else if (m_driver.dialect.identifierCase == SQL_IC_LOWER)
    n = n.toLower();
  const int maxLen = m_driver.maxColumnNameLen;
  if (maxLen > 0 && n.size() > maxLen)
    n = WholeLeft(n, maxLen);
  auto taken = [&earlier](const QString& candidate) {
    return std::any_of(earlier.cbegin(), earlier.cend(),
                       [&candidate](const QString& e) { return e.compare(candidate, Qt::CaseInsensitive) == 0; });
  };
  if (!taken(n))
    return n;
  // The column's index as the last characters, within the maximum; a later index when that name
  // is taken as well.
  for (qint64 k = index;; ++k) {
    const QString suffix = QString::number(k);
    const QString base = maxLen > 0 ? WholeLeft(n, std::max<qsizetype>(0, maxLen - suffix.size())) : n;
    if (!taken(base + suffix))
      return base + suffix;
  }
}

QStringList TCreateTableGenerator::FixedColumnNames(const QList<TDBFields*>& columns) const {
  QStringList names;
  for (int i = 0; i < columns.size(); ++i)
    names << FixName(columns.at(i)->FieldName, i, names);
  return names;
}

QString TCreateTableGenerator::FixColumnName(const QString& name, int index, const QList<TDBFields*>& columns) const {
  QStringList earlier;
  for (int j = 0; j < index && j < columns.size(); ++j)
    earlier << FixName(columns.at(j)->FieldName, j, earlier);
  return QuoteColumn(FixName(name, index, earlier));
}

int TCreateTableGenerator::ParamFlags(const TDBTypeInfo& row) {
  const QString params = row.createParams.toLower();
  int flags = 0;
  if (params.contains(QLatin1String("length")))
    flags |= ParamLength;
  if (params.contains(QLatin1String("precision")))
    flags |= ParamPrecision;
  if (params.contains(QLatin1String("scale")))
    flags |= ParamScale;
  return flags;
}

QString TCreateTableGenerator::GetTypeName(qint16 sqlType, int& flags, qint32& columnSize, qint16* typeSqlType,
                                           qint64 valueSize) const {
  flags = 0;
  columnSize = 0;
  if (typeSqlType)
    *typeSqlType = 0;
  int visited = 0;
  qint16 type = sqlType;
  for (int attempt = 0; attempt < MaxTypeTries; ++attempt) {
    if (const TDBTypeInfo* row = BestRow(type, QString(), valueSize)) {
      flags = ParamFlags(*row);
      columnSize = row->columnSize;
      if (typeSqlType)
        *typeSqlType = row->sqlType;
      return row->typeName;
    }
    NextFallbackType(type, visited);
  }
  return QStringLiteral("Not_supported");
}

const TDBTypeInfo* TCreateTableGenerator::BestRow(qint16 sqlType, const QString& name, qint64 valueSize) const {
  // Rank: a row that holds the values before one that does not, one that is not auto-unique before
  // one that is, then the driver's order; of rows that do not hold them, the largest.
  const TDBTypeInfo* best = nullptr;
  int bestRank = 0;
  const bool tells = TypeListTellsAutoNumbers(m_driver.typeList);
  for (const TDBTypeInfo& row : m_driver.typeList) {
    if (row.sqlType != sqlType || (!name.isEmpty() && row.typeName.compare(name, Qt::CaseInsensitive) != 0))
      continue;
    const bool holds = !HoldsBySize(sqlType) || valueSize <= 0 || (ParamFlags(row) & ParamLength) || row.columnSize <= 0 ||
                       valueSize <= row.columnSize;
    const int rank = (holds ? 0 : 2) + (TypeNumbersItself(row, tells) ? 1 : 0);
    if (!best || rank < bestRank || (rank == bestRank && !holds && row.columnSize > best->columnSize)) {
      best = &row;
      bestRank = rank;
    }
  }
  return best;
}

QString TCreateTableGenerator::ServerTypeFor(TDBFields& column, int& flags, qint32& columnSize,
                                             qint16& typeSqlType) const {
  using S = TSqlDialect::TServer;
  const S target = m_driver.dialect.server;
  const QString name = column.TypeName.trimmed().toLower();
  auto chosen = [&](const QString& type) {
    flags = 0;
    columnSize = 0;
    typeSqlType = 0;
    return type;
  };
  if (m_source == S::SQLite) {
    // Values of any class: the widest text elsewhere (a blob's row fails there).
    if (name.isEmpty())
      column.SQLType = SQL_LONGVARCHAR;
    // SQLite's integers are of 64 bits, its texts and blobs of any length whatever their type says.
    else if (column.SQLType == SQL_INTEGER || column.SQLType == SQL_SMALLINT || column.SQLType == SQL_TINYINT)
      column.SQLType = SQL_BIGINT;
    else if (IsTextType(column.SQLType))
      column.SQLType = SQL_LONGVARCHAR;
    else if (IsBinaryType(column.SQLType))
      column.SQLType = SQL_LONGVARBINARY;
    // Its date-times are texts of any fraction of a second, whatever the driver describes.
    else if (IsDateTimeType(column.SQLType))
      column.ibScale = MostFractionDigits;
    column.TypeName.clear();
  }
  if (column.SQLType == SQL_GUID || name == QLatin1String("uuid")) {
    if (target == S::PostgreSQL)
      return chosen(QStringLiteral("uuid"));
    column.SQLType = SQL_VARCHAR;
    column.TypeName.clear();
    column.Size = column.cbPrecision = UuidTextChars;
  }
  // MariaDB's TIME runs from -838:59:59.999999 to 838:59:59.999999, which PostgreSQL's time does
  // not hold and its interval does.
  if (m_source == S::MySQL && IsTimeType(column.SQLType) && target == S::PostgreSQL)
    return chosen(QStringLiteral("interval"));
  // A text of a type the driver does not name (psqlODBC's description of an interval, an array, a
  // range ...) is of no known length.
  if (name.isEmpty() && IsTextType(column.SQLType))
    column.SQLType = SQL_LONGVARCHAR;
  // ODBC's FLOAT is a double: a single-precision type (MariaDB's FLOAT) rounds its values.
  if (column.SQLType == SQL_FLOAT && !BestRow(SQL_FLOAT, column.TypeName.trimmed(), 0))
    column.SQLType = SQL_DOUBLE;
  // A binary column's length is in bytes; its display size counts two hex digits a byte.
  if ((column.SQLType == SQL_BINARY || column.SQLType == SQL_VARBINARY) && column.cbPrecision > 0)
    column.Size = column.cbPrecision;
  return QString();
}

QString TCreateTableGenerator::OwnTypeFor(const QString& own, TDBFields& column) const {
  using S = TSqlDialect::TServer;
  const S target = m_driver.dialect.server;
  const TValueServer from = m_source == S::PostgreSQL ? TValueServer::PostgreSQL
                            : m_source == S::MySQL    ? TValueServer::MariaDB
                                                      : TValueServer::Other;
  if (own.trimmed().isEmpty())
    return QString();
  // SQLite's values of classes their declared type does not hold elsewhere (ReadSourceTypes): a
  // text, or an exact number without a bound. Into SQLite the declared type keeps them as they are.
  if (m_source == S::SQLite && target != S::SQLite) {
    if (own == QLatin1String("text")) {
      column.SQLType = SQL_LONGVARCHAR;
      column.TypeName.clear();
    } else if (own == QLatin1String("numeric")) {
      column.SQLType = SQL_NUMERIC;
    }
    return QString();
  }
  if (from == TValueServer::Other)
    return QString();
  const TTypeFamily family = TypeFamilyOf(from, own);
  // On the source's server its own type where the driver's description loses the values
  // (psqlODBC describes json, arrays, ranges, bit strings, timetz ... as "unknown" texts of a
  // length of its own, and a boolean as varchar(5); MariaDB's driver a BIT's size in hex digits);
  // the description otherwise.
  if (m_source == target)
    return family == TTypeFamily::Structured || family == TTypeFamily::BitString || family == TTypeFamily::Bits ||
                   family == TTypeFamily::Boolean ||
                   column.TypeName.compare(QLatin1String("unknown"), Qt::CaseInsensitive) == 0
               ? own.trimmed()
               : QString();
  // The size the type is written with ("bit(8)": 8), -1 without one.
  static const QRegularExpression sized(QStringLiteral("^\\s*([a-z ]+?)\\s*\\((\\d+)\\)"),
                                        QRegularExpression::CaseInsensitiveOption);
  const QRegularExpressionMatch m = sized.match(own);
  const int size = m.hasMatch() ? m.captured(2).toInt() : -1;
  const bool fixedBits = m.hasMatch() && m.captured(1).compare(QLatin1String("bit"), Qt::CaseInsensitive) == 0;
  auto describe = [&column](qint16 sqlType, qint32 length) {
    column.SQLType = sqlType;
    column.TypeName.clear();
    column.Size = column.cbPrecision = length;
    column.ibScale = 0;
    column.Unsigned = false;
  };
  switch (family) {
  case TTypeFamily::Structured:
    describe(SQL_LONGVARCHAR, 0);
    break;
  case TTypeFamily::BitString:
    // The same bits in MariaDB's BIT(n) (bit varying's length varies: BIT would pad it); else its
    // digits as a text.
    if (target == S::MySQL && fixedBits && size > 0 && size <= 64)
      return QStringLiteral("BIT(%1)").arg(size);
    if (fixedBits && size > 0)
      describe(SQL_VARCHAR, size);
    else
      describe(SQL_LONGVARCHAR, 0);
    break;
  case TTypeFamily::Bits:
    if (target == S::PostgreSQL && size > 0)
      return QStringLiteral("bit(%1)").arg(size);
    // The number its bits hold: 64 of them pass a signed integer.
    describe(SQL_BIGINT, 0);
    column.Unsigned = size < 0 || size >= 64;
    break;
  default:
    break;
  }
  return QString();
}

QString TCreateTableGenerator::TypeFor(const TDBFields& source, int& flags, qint32& columnSize, qint16& typeSqlType,
                                       TDBFields& column) const {
  column = source;
  using S = TSqlDialect::TServer;
  // SQLite into SQLite: the declared type as it is keeps the affinity the values were stored under;
  // a column without a type (which the driver calls a varchar of 255) stays without one, which
  // keeps a value of any class as it is.
  if (m_source == S::SQLite && m_driver.dialect.server == S::SQLite) {
    flags = 0;
    columnSize = 0;
    typeSqlType = 0;
    // ANY keeps each value as its class only in a STRICT table; elsewhere it has NUMERIC affinity
    // (the table made is not STRICT): such a column gets no type.
    const QString own = column.TypeName.trimmed();
    return own.isEmpty() || IsSqliteUntyped(column) || own.compare(QLatin1String("any"), Qt::CaseInsensitive) == 0
               ? QStringLiteral("")
               : own;
  }
  // An exact number without a bound: a numeric of no declared precision (psqlODBC describes it as
  // 28,6), money (which it describes as a double), any decimal of SQLite's (which keeps integers and
  // doubles there).
  const QString ownName = column.TypeName.trimmed().toLower();
  const bool unbounded =
      ownName == QLatin1String("money") ||
      (IsExactDecimalType(column.SQLType) &&
       ((m_source == S::PostgreSQL && column.cbPrecision == PgUnknownPrecision && column.ibScale == PgUnknownScale) ||
        m_source == S::SQLite));
  if (unbounded) {
    column.SQLType = SQL_NUMERIC;
    column.TypeName.clear();
  }
  if (!unbounded) {
    const QString type = ServerTypeFor(column, flags, columnSize, typeSqlType);
    if (!type.isNull())
      return type;
  } else {
    QString name = TypeForColumn(column, flags, columnSize, typeSqlType);
    if (IsApproximateType(typeSqlType) || !IsExactDecimalType(typeSqlType)) {
      // No exact number (SQLite keeps NUMERIC as doubles): a text keeps every digit.
      column.SQLType = SQL_LONGVARCHAR;
      column.Size = 0;
      return GetTypeName(SQL_LONGVARCHAR, flags, columnSize, &typeSqlType, LongValueSize);
    }
    if (m_driver.dialect.server == S::PostgreSQL) {
      column.cbPrecision = 0; // numeric without precision: any number of digits
      return name;
    }
    // The widest precision the driver lists, UnboundedScale places of it (MariaDB: DECIMAL(65,30));
    // a value of more digits fails its row.
    const TDBTypeInfo* row = BestRow(typeSqlType, name, 0);
    column.cbPrecision = row ? row->columnSize : 0;
    column.ibScale = qint16(std::min<qint32>(UnboundedScale, std::max(column.cbPrecision / 2, 0)));
    return name;
  }
  // An unsigned integer: the driver's unsigned type of the same name, else a wider signed type.
  if (column.Unsigned) {
    if (const TDBTypeInfo* row = BestRow(column.SQLType, column.TypeName.trimmed() + QStringLiteral(" UNSIGNED"), 0)) {
      flags = ParamFlags(*row);
      columnSize = row->columnSize;
      typeSqlType = row->sqlType;
      return row->typeName;
    }
    column.SQLType = WiderThanUnsigned(column.SQLType);
    column.TypeName.clear();
    if (column.SQLType == SQL_NUMERIC) {
      column.cbPrecision = UnsignedBigintDigits;
      column.ibScale = 0;
      column.Size = UnsignedBigintDigits;
    }
  }
  // A text of fixed length (MariaDB describes its ENUM and SET so) goes into a type of variable
  // length: a fixed one pads the values with blanks they never had.
  if (column.SQLType == SQL_CHAR || column.SQLType == SQL_WCHAR) {
    column.SQLType = column.SQLType == SQL_CHAR ? SQL_VARCHAR : SQL_WVARCHAR;
    column.TypeName.clear();
  }
  QString name = TypeForColumn(column, flags, columnSize, typeSqlType);
  // A date-time without a zone is not given a type with one (PostgreSQL lists only timestamptz).
  if (IsDateTimeType(column.SQLType) && IsDateTimeType(typeSqlType) && NamesZone(name) && !NamesZone(column.TypeName))
    name = WithoutZone(name);
  // An exact number keeps its digits: where the type found keeps numbers as doubles, one of more
  // digits than a double holds goes into a text type.
  if (IsExactDecimalType(column.SQLType) && IsApproximateType(typeSqlType) && column.cbPrecision > DoubleDigits) {
    TDBFields text = column;
    text.SQLType = SQL_VARCHAR;
    text.TypeName.clear();
    // Its digits, a sign and a point.
    text.Size = column.cbPrecision + 2;
    column = text;
    return GetTypeName(SQL_VARCHAR, flags, columnSize, &typeSqlType, text.Size);
  }
  return name;
}

QString TCreateTableGenerator::TypeForColumn(const TDBFields& column, int& flags, qint32& columnSize,
                                             qint16& typeSqlType) const {
  const QString own = column.TypeName.trimmed();
  const qint64 valueSize = ValueSize(column, m_source);
  const TDBTypeInfo* row = own.isEmpty() ? nullptr : BestRow(column.SQLType, own, valueSize);
  // The column's own type, where the driver lists it, does not number its values and holds the
  // values (a list that marks every number type auto-unique tells nothing: core/AutoNumber.h).
  if (row && !TypeNumbersItself(*row, TypeListTellsAutoNumbers(m_driver.typeList)) &&
      (!HoldsBySize(row->sqlType) || (ParamFlags(*row) & ParamLength) || row->columnSize <= 0 ||
       valueSize <= row->columnSize)) {
    flags = ParamFlags(*row);
    columnSize = row->columnSize;
    typeSqlType = row->sqlType;
    return row->typeName;
  }
  return GetTypeName(column.SQLType, flags, columnSize, &typeSqlType, valueSize);
}

void TCreateTableGenerator::NextFallbackType(qint16& sqlType, int& visited) {
  const auto go = [&sqlType, &visited](qint16 to) {
    sqlType = to;
    switch (to) {
    case SQL_CHAR: visited |= VisitedChar; break;
    case SQL_VARCHAR: visited |= VisitedVarchar; break;
    case SQL_LONGVARCHAR: visited |= VisitedLongVarchar; break;
    case SQL_FLOAT: visited |= VisitedFloat; break;
    case SQL_DOUBLE: visited |= VisitedDouble; break;
    default: break;
    }
  };
  switch (sqlType) {
  case SQL_CHAR:
    if (!(visited & VisitedVarchar))
      go(SQL_VARCHAR);
    break;
  case SQL_VARCHAR:
    if (visited & VisitedLongVarchar)
      break;
    go((visited & VisitedChar) ? SQL_LONGVARCHAR : SQL_CHAR);
    break;
  case SQL_LONGVARCHAR:
    if (!(visited & VisitedChar))
      go(SQL_CHAR);
    break;
  case SQL_NUMERIC: go(SQL_DECIMAL); break;
  case SQL_DECIMAL: go(SQL_REAL); break;
  case SQL_REAL: go(SQL_FLOAT); break;
  case SQL_FLOAT: go((visited & VisitedDouble) ? SQL_CHAR : SQL_DOUBLE); break;
  case SQL_DOUBLE: go((visited & VisitedFloat) ? SQL_CHAR : SQL_FLOAT); break;
  case SQL_INTEGER: go(SQL_BIGINT); break;
  case SQL_BIGINT: go(SQL_NUMERIC); break;
  case SQL_SMALLINT: go(SQL_INTEGER); break;
  case SQL_TINYINT: go(SQL_SMALLINT); break;
  case SQL_BIT: go(SQL_TINYINT); break;
  case SQL_DATE: go(SQL_TIMESTAMP); break;
  case SQL_TIME: go(SQL_TIMESTAMP); break;
  case SQL_TIMESTAMP: go(SQL_CHAR); break;
  case SQL_BINARY: go(SQL_VARBINARY); break;
  case SQL_VARBINARY: go(SQL_LONGVARBINARY); break;
  case SQL_LONGVARBINARY: go(SQL_CHAR); break;
  // The same chains under the codes of ODBC 3 and of the wide character types: a Unicode driver
  // describes text columns as wide, and an ODBC 3 driver its dates with the newer codes, which a
  // target's type list may not carry.
  case SQL_TYPE_DATE: go(SQL_TYPE_TIMESTAMP); break;
  case SQL_TYPE_TIME: go(SQL_TYPE_TIMESTAMP); break;
  case SQL_TYPE_TIMESTAMP: go(SQL_TIMESTAMP); break;
  case SQL_WCHAR: go(SQL_CHAR); break;
  case SQL_WVARCHAR: go(SQL_VARCHAR); break;
  case SQL_WLONGVARCHAR: go(SQL_LONGVARCHAR); break;
  default: break;
  }
}
