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
// cannot place is written "Not_supported". Sizes follow the chosen type's create parameters; a
// size that is zero, negative or unknown is left out.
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

  static TTargetDriver FromConnection(const TDirectDB& db);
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

  // The statement for the table (owner blank: none; the table's name trimmed and cut to the
  // maximum with a notice) and the result columns: "create table <name> (\r\n", one line per
  // column, ")"; no terminator.
  QString generate(const QString& owner, const QString& table, const QList<TDBFields*>& columns);
  // The same for a name typed as one text: where the driver uses owners, the part before its
  // first "." is the owner.
  QString generate(const QString& tableName, const QList<TDBFields*>& columns);
  // The table's own name the statement creates: trimmed, cut to the driver's maximum (cut tells
  // whether it was).
  QString CutTableName(const QString& table, bool* cut = nullptr) const;
  // The same for a name typed as one text (split as generate splits it): the owner kept, the
  // table's own part cut.
  QString TableName(const QString& tableName, bool* cut = nullptr) const;
  // The name to write for column index of columns (name is that column's name): cased, cut,
  // given its index when it equals an earlier column's, quoted.
  QString FixColumnName(const QString& name, int index, const QList<TDBFields*>& columns) const;
  // The names FixColumnName gives every column, without their quotes (the INSERT statements
  // that follow a generated CREATE TABLE name the columns so).
  QStringList FixedColumnNames(const QList<TDBFields*>& columns) const;
  // The type name for sqlType with its create-parameter flags and column size, or "Not_supported".
  QString GetTypeName(qint16 sqlType, int& flags, qint32& columnSize) const;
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
  // The size suffix of a column for a type with the given flags and column size.
  static QString SizeSuffix(int flags, qint32 typeSize, const TDBFields& column);

  TTargetDriver m_driver;
  TSqlText m_sql;
};
