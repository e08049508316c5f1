#pragma once
// What the test data wizard (TestData) works out without its widgets: the default rule of every
// column of a table from the catalog, which numeric types take decimals, the summary of a run, and
// the date texts its pages show and read back.
//
// Default rules: every column starts as random data without NULLs. A numeric column whose values
// the database makes (auto number) is formatted data left out of the INSERT; the only column of a
// unique index is a key (formatted data: a sequence or unique values); a foreign-key column reads
// its values from the referenced column (foreign keys come last and win over the key rule).
// A column whose values the server computes (a generated column, core/TableLookup.h) is excluded.
// Auto numbering is decided as everywhere (core/AutoNumber.h): from the driver's description of the
// table's result columns, and from its type list where that list tells types apart.
//
// The rules returned belong to the caller. GUI thread (the catalog calls pump messages).
#include "core/AutoNumber.h"
#include "testdata/Tfinfo.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

class TDBFields;
class TDBIndex;
class TDirectDB;
class TFKField;

// True for every numeric SQL type but TINYINT (-6), BIGINT (-5), INTEGER (4) and SMALLINT (5).
bool DecimalsAllowed(qint32 sqlType);

// Where a key sequence of column starts so that it meets no value the table already holds: one
// after the column's largest whole value, "1" for an empty table; the empty text (logged) when the
// largest value cannot be read. A statement of its own on db.
QString NextKeyStart(TDirectDB* db, const QString& owner, const QString& table, const QString& column);

// A column's rule before the catalog is asked: random data without NULLs, the column's name, type
// category (ColumnCategory: a boolean or number by its type name), SQL type, type name, size and
// digits, token "1".
TTDFieldInfo* NewColumnRule(const TDBFields& column);

// One rule per column, in column order, with the defaults above; a numeric key that the database
// does not number starts after the values the table (owner and name apart) already holds.
QList<TTDFieldInfo*> BuildDefaultRules(TDirectDB* db, const QString& owner, const QString& table,
                                       const QList<TDBFields*>& columns,
                                       const QList<TDBIndex*>& indexes, const QList<TFKField*>& foreignKeys,
                                       const QStringList& autoNumberColumns);

// The lines of the wizard's summary of a run.
QStringList TestDataSummary(const QString& table, const QList<TTDFieldInfo*>& rules, const TDGOptions& options);

// Dates as the wizard's pages show them: "mm/dd/yyyy hh:nn:ss am/pm" and "mm/dd/yyyy".
QString DateTimeDisplayText(const QDateTime& value);
QString DateDisplayText(const QDate& value);
// Reads such a text back (a date alone, a 12- or 24-hour time, with or without seconds). False
// and the message "'<text>' is not a valid date and time" (or "... date") otherwise.
bool ParseDisplayDateTime(const QString& text, QDateTime& value, QString& error);
bool ParseDisplayDate(const QString& text, QDateTime& value, QString& error);
