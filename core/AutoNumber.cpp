/*
 * Finds auto-numbered columns by preparing a never-run select and reading each result column's
 * auto-unique attribute, judges whether a type list's auto-unique marks tell types apart, and
 * IsAutoNumberColumn combines the two answers.
 */
#include "core/AutoNumber.h"

#include "core/Glob.h"
#include "core/Todbc.h"
#include "core/TodbcRecords.h"

namespace {

constexpr int NumericCategory = 1;

} // namespace

QStringList ReadAutoNumberColumns(TDirectDB* db, const QString& owner, const QString& table) {
  QStringList names;
  if (!db || !db->IsConnected() || table.trimmed().isEmpty())
    return names;
  SQLHSTMT st = SQL_NULL_HSTMT;
  if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_STMT, db->GetHDBC(), &st))) {
    DebugLog(QStringLiteral("Could not allocate a statement to describe the columns of ") + table);
    return names;
  }
  // Described, never run for rows: the name is the catalog's, quoted as the driver quotes.
  const QByteArray sql =
      (QStringLiteral("select * from ") + db->QuoteName(owner, table) + QStringLiteral(" where 1=0")).toUtf8();
  SQLSMALLINT count = 0;
  // Preparing alone lets the driver describe the result columns; a failed prepare or count logs
  // and leaves the list empty.
  if (SQL_SUCCEEDED(SQLPrepare(st, (SQLCHAR*)sql.constData(), SQL_NTS)) && SQL_SUCCEEDED(SQLNumResultCols(st, &count))) {
    for (SQLSMALLINT i = 1; i <= count; ++i) {
      SQLLEN autoUnique = 0;
      char name[512] = {0};
      SQLSMALLINT nameLen = 0;
      // A column whose attribute cannot be read is skipped, as is one not marked SQL_TRUE.
      if (!SQL_SUCCEEDED(SQLColAttribute(st, SQLUSMALLINT(i), SQL_DESC_AUTO_UNIQUE_VALUE, nullptr, 0, nullptr,
                                         &autoUnique)) ||
          autoUnique != SQL_TRUE)
        continue;
      // One byte stays free for the terminator; the clamp below covers a driver reporting the full
      // length of a longer name, e.g. 600 becomes 511.
      if (SQL_SUCCEEDED(SQLColAttribute(st, SQLUSMALLINT(i), SQL_DESC_NAME, name, SQLSMALLINT(sizeof name - 1),
                                        &nameLen, nullptr)))
        names << QString::fromUtf8(name, qBound<int>(0, nameLen, int(sizeof name - 1)));
    }
  } else {
    DebugLog(QStringLiteral("The columns of %1 could not be described: %2")
                 .arg(table, db->GetErrorText(SQL_HANDLE_STMT, st)));
  }
  SQLFreeStmt(st, SQL_CLOSE);
  SQLFreeHandle(SQL_HANDLE_STMT, st);
  return names;
}

bool TypeListTellsAutoNumbers(const QList<TDBTypeInfo>& types) {
  int numbers = 0, marked = 0;
  for (const TDBTypeInfo& t : types)
    if (getSQLTypeCategory(t.sqlType) == NumericCategory) {
      ++numbers;
      marked += t.autoUnique ? 1 : 0;
    }
  // For example, 3 number types all marked gives 3 < 3, false; 2 marked of 3 gives true, as does a
  // list with no number types.
  return numbers == 0 || marked < numbers;
}

bool TypeListTellsAutoNumbers(const TDirectDB* db) { return db && TypeListTellsAutoNumbers(db->GetTypeList()); }

bool TypeNumbersItself(const TDBTypeInfo& type, bool listTells) { return listTells && type.autoUnique == SQL_TRUE; }

bool IsAutoNumberColumn(const TDBFields& column, const TDBTypeInfo* type, bool listTells,
                        const QStringList& autoNumberColumns) {
  if (autoNumberColumns.contains(column.FieldName))
    return true;
  // The exact-name match above wins; without a type row only that match counts.
  return type && getSQLTypeCategory(column.SQLType) == NumericCategory && TypeNumbersItself(*type, listTells);
}
