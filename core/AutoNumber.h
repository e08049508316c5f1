#pragma once
// Auto numbers: which columns of a table take values the database makes itself (an AUTO_INCREMENT
// column, an integer key with a sequence default, a row-id key). Every path that leaves such a
// column out or marks it (the row editor, test data's default rules, a table's column list without
// them) asks here, so that they agree.
//
// What counts. A column counts where the driver's description of the table's result columns says
// so (SQL_DESC_AUTO_UNIQUE_VALUE): drivers that number per column say so only there. A number
// column also counts where the driver's type list marks its type auto-unique, as long as that list
// tells types apart: a list that marks every number type so (MariaDB Connector/ODBC, where
// AUTO_INCREMENT belongs to a column, not to a type) says nothing of any column, and only the
// columns' description counts.
//
// The caller's thread; ReadAutoNumberColumns prepares a statement of its own on the connection.
#include <QList>
#include <QString>
#include <QStringList>

class TDBFields;
class TDirectDB;
struct TDBTypeInfo;

// The columns of the table (owner and name apart) whose values the data source generates, as the
// driver describes the table's result columns; none (logged) when the driver cannot describe them.
QStringList ReadAutoNumberColumns(TDirectDB* db, const QString& owner, const QString& table);

// Whether a type list tells which types number their values (see the top): false for a list that
// marks every number type it has auto-unique.
bool TypeListTellsAutoNumbers(const QList<TDBTypeInfo>& types);
// The same for the connection's list (false without a connection).
bool TypeListTellsAutoNumbers(const TDirectDB* db);
// Whether a type row numbers its values: marked auto-unique in a list that tells.
bool TypeNumbersItself(const TDBTypeInfo& type, bool listTells);

// Whether the database numbers column: it is among autoNumberColumns (ReadAutoNumberColumns of its
// table), or a number column whose type (type, the driver's row of it; none counts for nothing)
// numbers itself in a list that tells.
bool IsAutoNumberColumn(const TDBFields& column, const TDBTypeInfo* type, bool listTells,
                        const QStringList& autoNumberColumns);
