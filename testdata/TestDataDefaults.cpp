/*
 * Derives the wizard's default column rules from catalog data and formats the dates its pages
 * show. BuildDefaultRules makes one rule per column with NewColumnRule, then lets unique
 * one-column indexes and after them foreign keys change those rules in place, so the later pass
 * wins on a column named by both. NextKeyStart asks the live table where a numeric key sequence
 * must begin. TestDataSummary turns finished rules and options into display lines, and the date
 * helpers share one C-locale parser, so texts read back the same whatever the user's locale.
 */
#include "testdata/TestDataDefaults.h"

#include "core/AutoNumber.h"
#include "core/Glob.h"
#include "core/TableLookup.h"
#include "core/Todbc.h"
#include "core/TodbcRecords.h"
#include "testdata/ColumnType.h"

#include <QLocale>

#include <cmath>
#include <limits>

// Only the four integer types are ruled out; every other SQL type returns true, so
// BuildDefaultRules applies it to numeric columns only.
bool DecimalsAllowed(qint32 sqlType) {
  return sqlType != SQL_TINYINT && sqlType != SQL_BIGINT && sqlType != SQL_INTEGER && sqlType != SQL_SMALLINT;
}

QString NextKeyStart(TDirectDB* db, const QString& owner, const QString& table, const QString& column) {
  // No connection gives the empty text, the same result as an unreadable value, so the caller
  // keeps the rule's own start in both cases.
  if (!db || !db->IsConnected())
    return QString();
  SQLHSTMT st = SQL_NULL_HSTMT;
  if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_STMT, db->GetHDBC(), &st))) {
    DebugLog(QStringLiteral("Could not allocate a statement to read the largest key of ") + table);
    return QString();
  }
  // The column and the owner-qualified table go through the connection's quoting helpers before
  // they are joined into the statement.
  const QByteArray sql = (QStringLiteral("select max(") + db->SqlText().Name(column) + QStringLiteral(") from ") +
                          db->QuoteName(owner, table))
                             .toUtf8();
  QString start;
  // Bound as character data, so integer and decimal keys arrive in the same text buffer; 128 bytes
  // include the terminator.
  char value[128] = {0};
  SQLLEN indicator = 0;
  if (SQL_SUCCEEDED(SQLExecDirect(st, (SQLCHAR*)sql.constData(), SQL_NTS)) && SQL_SUCCEEDED(SQLFetch(st)) &&
      SQL_SUCCEEDED(SQLGetData(st, 1, SQL_C_CHAR, value, sizeof value, &indicator))) {
    // max() over no rows yields NULL, so an empty table starts the sequence at 1.
    if (indicator == SQL_NULL_DATA) {
      start = QStringLiteral("1");
    } else {
      const QString text = QString::fromUtf8(value).trimmed();
      qint64 largest = 0;
      // An integer text parses directly: "41" gives 41 and the start "42".
      bool ok = ParseWhole(text, largest);
      if (!ok) {
        // A numeric key read with a fraction ("12.00", "12.5"): its whole part.
        const double x = text.toDouble(&ok);
        // The 9.0e18 bound keeps the double inside the qint64 range before the cast; "12.5" floors
        // to 12 and the sequence starts at 13.
        ok = ok && std::isfinite(x) && std::fabs(x) < 9.0e18;
        if (ok)
          largest = qint64(std::floor(x));
      }
      // The largest qint64 has no successor, so it is logged like an unparsable value and the
      // empty text is returned.
      if (ok && largest < std::numeric_limits<qint64>::max())
        start = QString::number(largest + 1);
      else
        DebugLog(QStringLiteral("The largest value '%1' of %2 is no whole number").arg(text, column));
    }
  } else {
    DebugLog(QStringLiteral("The largest value of %1 in %2 could not be read: %3")
                 .arg(column, table, db->GetErrorText(SQL_HANDLE_STMT, st, 2)));
  }
  // Runs on every path after a successful allocation, including a failed execute, fetch or read.
  SQLFreeStmt(st, SQL_CLOSE);
  SQLFreeHandle(SQL_HANDLE_STMT, st);
  return start;
}

TTDFieldInfo* NewColumnRule(const TDBFields& column) {
  auto* r = new TTDFieldInfo;
  r->columnName = column.FieldName;
  r->category = qint8(ColumnCategory(column.SQLType, column.TypeName));
  r->sqlType = column.SQLType;
  r->typeName = column.TypeName;
  r->columnSize = column.Size;
  r->decimalDigits = column.ibScale;
  // A column of size 10 and scale 2 stores 11 here.
  r->sizeAndDigits = column.Size + column.ibScale - 1;
  r->method = MethodRandom;
  r->nullPercent = 0;
  r->tokenNumber = QStringLiteral("1");
  return r;
}

QList<TTDFieldInfo*> BuildDefaultRules(TDirectDB* db, const QString& owner, const QString& table,
                                       const QList<TDBFields*>& columns,
                                       const QList<TDBIndex*>& indexes, const QList<TFKField*>& foreignKeys,
                                       const QStringList& autoNumberColumns) {
  QList<TTDFieldInfo*> rules;
  // Linear search by exact column name; the first match wins if names repeat.
  auto find = [&rules](const QString& name) -> TTDFieldInfo* {
    for (TTDFieldInfo* r : rules)
      if (r->columnName == name)
        return r;
    return nullptr;
  };
  // Asked once for the whole table and passed to every IsAutoNumberColumn call below.
  const bool typesTell = TypeListTellsAutoNumbers(db);
  // A column whose values the server computes (a generated column) takes none: it is left out.
  const QStringList generated = GeneratedColumns(db, {owner, table});
  for (const TDBFields* c : columns) {
    TTDFieldInfo* r = NewColumnRule(*c);
    r->excluded = generated.contains(c->FieldName);
    if (r->category == CategoryNumeric) {
      // A missing type entry is only logged; the auto-number test still runs, given a null type.
      const TDBTypeInfo* type = db ? db->FindTypeBySQLType(c->SQLType, c->TypeName) : nullptr;
      if (!type)
        DebugLog(QStringLiteral("The datatype specified by field: '") + c->FieldName + QStringLiteral("' should be ") +
                 c->TypeName +
                 QStringLiteral(", however this type is not returned by SQLTypeInfo function. This could be a bug in "
                                "the ODBC driver."));
      if (IsAutoNumberColumn(*c, type, typesTell, autoNumberColumns)) {
        r->autoNumber = true;
        // Setting autoNumber here also keeps the key pass below from querying a start value for
        // this column.
        r->method = MethodFormatted;
      }
      r->decimalsAllowed = DecimalsAllowed(c->SQLType);
    }
    rules << r;
  }
  for (const TDBIndex* ix : indexes) {
    // Only unique indexes whose column text holds no comma are considered, so an index over
    // several columns never marks a key.
    if (!ix->Unique || ix->Columns.contains(u','))
      continue;
    if (TTDFieldInfo* r = find(ix->Columns)) {
      r->isKey = true;
      r->method = MethodFormatted;
      // A key sequence starts after the rows the table already holds.
      if (r->category == CategoryNumeric && !r->autoNumber) {
        // One query per such key. Example: a largest value of 41 gives from = startValue = "42"
        // and increment "1"; an empty result leaves the values NewColumnRule set.
        const QString start = NextKeyStart(db, owner, table, r->columnName);
        if (!start.isEmpty()) {
          r->from = r->startValue = start;
          r->increment = QStringLiteral("1");
        }
      }
    } else {
      // Only logged; an index column without a matching rule changes nothing.
      DebugLog(QStringLiteral("Field name in the index does not match the fields in the list box. Inside "
                              "TfrmTestData::fillFieldsInList()"));
    }
  }
  for (const TFKField* fk : foreignKeys) {
    // Runs after the key pass, so a key column that is also a foreign key ends with MethodTable
    // while isKey stays true.
    if (TTDFieldInfo* r = find(fk->FKColumnName)) {
      r->method = MethodTable;
      r->sourceOwner = fk->PKTableOwner;
      r->sourceTable = fk->PKTableName;
      r->sourceColumn = fk->PKColumnName;
      r->isForeignKey = true;
    }
  }
  return rules;
}

QStringList TestDataSummary(const QString& table, const QList<TTDFieldInfo*>& rules, const TDGOptions& options) {
  // The empty fifth line separates the header from one line per column.
  QStringList lines{QStringLiteral("========= Summary of test data options ========="),
                    QStringLiteral("Table name: ") + table,
                    QStringLiteral("Total fields: ") + QString::number(rules.size()),
                    QStringLiteral("------------------"),
                    QString()};
  for (const TTDFieldInfo* r : rules)
    lines << (r->excluded ? r->columnName + QStringLiteral("  --> Ignored")
                          : r->columnName + QStringLiteral("  -->") + r->describe());
  lines << QStringLiteral("------------------------------------------------")
        << QStringLiteral("Total records to generate: ") + options.records;
  return lines;
}

namespace {

// Used with the C locale, so month order and the am/pm marker do not follow the user's locale.
const QString DateFormat = QStringLiteral("MM/dd/yyyy");
const QString DateTimeFormat = QStringLiteral("MM/dd/yyyy hh:mm:ss ap");

bool parseWith(const QString& text, const QStringList& formats, QDateTime& value) {
  const QLocale c = QLocale::c();
  // simplified() trims and collapses runs of whitespace, so doubled or edge spaces do not make a
  // text fail.
  const QString t = text.simplified();
  // Formats are tried in order and the first valid parse wins; on failure value is left untouched.
  for (const QString& f : formats) {
    const QDateTime v = c.toDateTime(t, f);
    if (v.isValid()) {
      value = v;
      return true;
    }
  }
  return false;
}

} // namespace

QString DateTimeDisplayText(const QDateTime& value) { return QLocale::c().toString(value, DateTimeFormat); }

QString DateDisplayText(const QDate& value) { return QLocale::c().toString(value, DateFormat); }

bool ParseDisplayDateTime(const QString& text, QDateTime& value, QString& error) {
  // Single-letter M, d and h also accept the two-digit texts DateTimeDisplayText writes; 12-hour
  // forms come first, and the date alone, read as midnight, is last.
  static const QStringList formats{QStringLiteral("M/d/yyyy h:mm:ss ap"), QStringLiteral("M/d/yyyy h:mm ap"),
                                   QStringLiteral("M/d/yyyy H:mm:ss"),    QStringLiteral("M/d/yyyy H:mm"),
                                   QStringLiteral("M/d/yyyy")};
  if (parseWith(text, formats, value))
    return true;
  error = u'\'' + text + QStringLiteral("' is not a valid date and time");
  return false;
}

bool ParseDisplayDate(const QString& text, QDateTime& value, QString& error) {
  // The same parser with the date-only format; the result is a QDateTime at midnight.
  if (parseWith(text, {QStringLiteral("M/d/yyyy")}, value))
    return true;
  error = u'\'' + text + QStringLiteral("' is not a valid date");
  return false;
}
