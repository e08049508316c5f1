#pragma once
// TCreateTableGenerator: a CREATE TABLE statement whose columns match the result columns of a
// query, in the data types that a target driver offers. The INSERT script generator puts it at the
// head of a script when asked to.
//
// Names follow the driver: its identifier case, its maximum name lengths (0: no maximum) and its
// SQL dialect, through TSqlText (a name is quoted when it needs, a quote inside it doubled; owner
// and table are quoted apart, and are best given apart). A column
// whose name, once cased and cut, equals an earlier column's gets its index as the last
// characters, so that the statement runs also for a result with two columns of one name. Types
// come from the driver's type list: the first row of the column's SQL type that is not
// auto-unique, else the next type of a fallback chain (NextFallbackType); a type that the chain
// cannot place is written "Not_supported". A column whose own type name the driver lists for the
// column's SQL type keeps that type (a source of the same kind keeps its types, NUMERIC stays
// NUMERIC where the driver calls it a DOUBLE). A driver that marks a plain type auto-unique (every
// number type of MariaDB's) still has it chosen when the type has no other row: the new table has
// no key, and the type holds the values. Sizes follow the chosen type's create parameters: a
// length, a precision, or a precision and scale of an exact number; a date-time type takes the
// column's fraction digits (its size is a display length), an approximate number no scale. A size
// that is zero, negative or unknown is left out.
//
// The type holds the column's values whatever the target: an unsigned integer gets the driver's
// unsigned type of its name, else the next wider signed type (BIGINT an exact number of 20 digits);
// a fixed-length text a type of variable length (MariaDB describes ENUM and SET as fixed-length
// text, whose values have no padding); a date-time without a zone a type without one (the name of
// a type with a zone, as "timestamptz", without its zone where the driver lists no other); an exact
// number of more digits than a double holds, where the type found keeps numbers as doubles (SQLite
// lists NUMERIC as a DOUBLE), a text type. A described size is no promise, so the source's server
// (SetSource) says what a description means: psqlODBC describes a numeric without precision, and
// any expression's, as numeric(28,6), and money as a double: such a column gets the target's exact
// number without a bound (PostgreSQL's numeric; elsewhere the widest precision and scale the
// driver lists, MariaDB's DECIMAL(65,30); SQLite a text). SQLite's integers are of 64 bits whatever
// their declared type, its date-times texts of any fraction of a second (a date-time type takes six
// fraction digits, the most the servers' types hold); a SQLite column without a type, or an expression, holds values of any class
// (SQLite a column without a type; elsewhere the widest text, where a blob's row fails). A long
// text or binary column gets the longest type of its kind (a described size of a PostgreSQL text
// is no length, MariaDB's LONGBLOB passes a 32-bit size); a length is the column's own, never cut
// to the size a driver lists (MariaDB lists VARBINARY as 255 bytes), and a binary column's is its
// bytes, not its display size. A double (ODBC's FLOAT) is given a double, not a single-precision
// type. MariaDB's TIME (up to 838 hours, and negative) becomes PostgreSQL's interval; a text of a
// type the driver does not name (psqlODBC's interval) the longest text; a uuid PostgreSQL's uuid or
// elsewhere a text of its 36 characters.
//
// The generator borrows the connection (or works from a description of a driver, for callers and
// tests without one) and runs on the GUI thread: the only box is the notice that a table name was
// cut to the driver's maximum.
#include "core/SqlText.h"
#include "core/Todbc.h"

#include <QList>
#include <QString>
#include <QStringList>

class TDBFields;

// What the generator needs to know of the target driver.
struct TTargetDriver {
  // Quote character, owners, identifier case (SQL_IDENTIFIER_CASE: 1 upper, 2 lower, 3 sensitive,
  // 4 mixed; names are cased to it), keywords and literal style.
  TSqlDialect dialect;
  quint16 maxTableNameLen = 0;
  quint16 maxColumnNameLen = 0;
  QList<TDBTypeInfo> typeList; // in the driver's order

  // The connection's names, limits and type list. MariaDB's driver lists DATETIME and TIME without
  // the fraction digits they take (TIMESTAMP it lists with them): there they are given the same
  // create parameter.
  static TTargetDriver FromConnection(TDirectDB& db);
};

class TCreateTableGenerator {
public:
  // Create-parameter flags of a chosen type.
  enum : int { ParamLength = 1, ParamPrecision = 2, ParamScale = 4 };
  // Types marked visited by the fallback chain.
  enum : int { VisitedChar = 1, VisitedVarchar = 2, VisitedLongVarchar = 4, VisitedFloat = 8, VisitedDouble = 16 };
  static constexpr int MaxTypeTries = 32;
  static constexpr int NameColumnWidth = 25;

  explicit TCreateTableGenerator(TDirectDB* db);
  explicit TCreateTableGenerator(TTargetDriver driver);
  // The server whose query the columns describe (its driver's descriptions are read by its rules);
  // none of them until set.
  void SetSource(TSqlDialect::TServer server) { m_source = server; }
  // The source server's own type of each column, in order, as its catalog names it with its sizes
  // (ReadSourceTypes, core/DeclaredTypes.h; "" where unknown). On the source's own server a column
  // whose driver's description loses its values keeps it (PostgreSQL's json, arrays, ranges,
  // composite types, bit(n), timetz, which psqlODBC calls "unknown"; MariaDB's BIT(n)); on
  // another its type family (core/TypeFamilies.h) chooses a type that holds every value: a bit
  // string MariaDB's BIT(n) up to 64 bits, else a text of its digits; MariaDB's BIT(n)
  // PostgreSQL's bit(n), else an integer of its bits (BIGINT UNSIGNED's choice for 64); a value of a
  // text form of its own (json, an array, a range ...) the longest text. From SQLite, the type that
  // holds the classes its values have: "text" the longest text, "numeric" an exact number.
  void SetSourceTypes(const QStringList& types) { m_sourceTypes = types; }

  // The statement for the table (owner blank: none; the table's name trimmed and cut to the
  // maximum with a notice) and the result columns: "create table <name> (\r\n", one line per
  // column, ")"; no terminator.
  QString generate(const QString& owner, const QString& table, const QList<TDBFields*>& columns);
  // The same for a name typed as one text, read by ReadTableName.
  QString generate(const QString& tableName, const QList<TDBFields*>& columns);
  // A table name typed as one text, read into owner and name (both trimmed): where the driver uses
  // owners, the part before the first "." is the owner; else the whole text is the name. Every
  // statement of a script about that table takes the two parts from here.
  void ReadTableName(const QString& typed, QString& owner, QString& name) const;
  // The table's own name the statement creates: trimmed, cut to the driver's maximum (cut tells
  // whether it was).
  QString CutTableName(const QString& table, bool* cut = nullptr) const;
  // The same for a name typed as one text (read by ReadTableName): the owner kept, the table's own
  // part cut.
  QString TableName(const QString& tableName, bool* cut = nullptr) const;
  // The name to write for column index of columns (name is that column's name): cased, cut,
  // given its index when it equals an earlier column's, quoted.
  QString FixColumnName(const QString& name, int index, const QList<TDBFields*>& columns) const;
  // The names FixColumnName gives every column, without their quotes (the INSERT statements
  // that follow a generated CREATE TABLE name the columns so).
  QStringList FixedColumnNames(const QList<TDBFields*>& columns) const;
  // The type name for sqlType with its create-parameter flags and column size, or "Not_supported";
  // typeSqlType receives the SQL type of the chosen row (0 for none). Of the rows of one type, the
  // first that holds values of valueSize (a type without a length parameter holds up to its column
  // size; 0: any) and is not auto-unique is chosen.
  QString GetTypeName(qint16 sqlType, int& flags, qint32& columnSize, qint16* typeSqlType = nullptr,
                      qint64 valueSize = 0) const;
  // The type name for a result column: a type that holds its values (see above), else the row of
  // the column's own type name and SQL type where the driver lists one, else GetTypeName's for its
  // SQL type. held receives the column as the chosen type holds it (the size suffix follows it).
  QString TypeFor(const TDBFields& column, int& flags, qint32& columnSize, qint16& typeSqlType, TDBFields& held) const;
  // One step of the fallback chain: sqlType becomes the next type to look for (unchanged when the
  // chain stops there); visited collects the character and floating types moved to.
  static void NextFallbackType(qint16& sqlType, int& visited);

  // A table name as the driver writes it, owner and table quoted apart; a column name (a "." in
  // it is part of the name).
  QString Quote(const QString& owner, const QString& table) const;
  QString QuoteColumn(const QString& name) const;
  const TSqlText& SqlText() const { return m_sql; }

private:
  // The unquoted name of a column given the unquoted names of the columns before it.
  QString FixName(const QString& name, int index, const QStringList& earlier) const;
  // The size suffix of a column for a type of the given SQL type, flags and column size.
  static QString SizeSuffix(int flags, qint32 typeSize, qint16 typeSqlType, const TDBFields& column);
  // The flags a row's create parameters set.
  static int ParamFlags(const TDBTypeInfo& row);
  // TypeFor without the choices that make a type hold the values.
  QString TypeForColumn(const TDBFields& column, int& flags, qint32& columnSize, qint16& typeSqlType) const;
  // The best row of sqlType (of that type name when one is given) for values of valueSize, or none.
  const TDBTypeInfo* BestRow(qint16 sqlType, const QString& name, qint64 valueSize) const;

  // Where no type of the target's list holds what the column holds, the type its server offers
  // for such values, chosen by server; "" where none is.
  QString ServerTypeFor(TDBFields& column, int& flags, qint32& columnSize, qint16& typeSqlType) const;
  // The type a column of the source's own type own takes by its family, written whole; else null,
  // with column described as the values it holds for TypeFor.
  QString OwnTypeFor(const QString& own, TDBFields& column) const;

  TTargetDriver m_driver;
  TSqlText m_sql;
  TSqlDialect::TServer m_source = TSqlDialect::TServer::Other;
  QStringList m_sourceTypes;
};
