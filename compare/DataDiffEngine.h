#pragma once
// TDataDifferentiator: the data comparison of chosen tables in two ODBC data sources A and B into
// an HTML report of the rows that are missing in B or differ from B, column by column.
//
// For each chosen table one SELECT of the chosen columns reads every row of the pivot (A) through
// the shared row reader, and the rows are looked up in B by their key columns a block at a time: the
// keys of up to 500 pivot rows are bound as the rows of a VALUES list, each with its position, and
// the list is joined to B's table on the keys, so that the answer names the pivot row each of B's
// rows was found for. On PostgreSQL, where an index of B's table begins with a key column, a block
// holds up to 2,000 rows and each row of the list looks B up on its own (a LATERAL subquery), so
// that the lookups go through the index however the planner weighs a whole scan of B. On MariaDB
// the list is a WITH of named columns (its VALUES would name them after the first row). Where both
// sides are SQLite, each row of the list also carries the pivot's values of the other columns (a
// text as its packed text, a double of a few places as the double), and B gives NULL for a value
// stored exactly so (the same packed text; B's own NULL comes marked), which is then not read
// again. Which rows
// match is decided by the server alone, by its own equality (its collations, padding and
// conversions): the program never compares keys. A short last block has a statement of its own
// size. While a block's statement runs in B (on a server, PostgreSQL or MariaDB, on a thread of the
// comparer's, which calls only the driver, and only when A and B are connections of their own), the
// next block of the pivot is read; the answer is compared on the run's thread, and the records keep
// the pivot's order. A row with a NULL key is looked up alone with IS NULL (a statement per pattern
// of NULL keys, prepared on first need), and so is every row on a driver other than SQLite,
// PostgreSQL and MariaDB, and every row of a block whose statement failed. No value ever becomes
// part of an SQL text: keys are bound as parameters, timestamps and dates as ODBC date-time
// structures (with the fraction of the second), binary keys as their bytes (SQL_C_BINARY);
// PostgreSQL's date-time keys are read as the server's text (era, long years and zone offset kept);
// SQLite's keys are read whole with their class (a double in all its digits, a text past a NUL
// byte), and into SQLite each is bound as the class it has: a text as its bytes, which the statement
// makes a text again, so that a row is found by its key's exact bytes; an integer as a 64-bit
// integer, a double as the double itself (SQLite's reader of a number's digits is not exact), a
// blob as its bytes. A key that names an instant (a MariaDB TIMESTAMP, a timestamptz) into a MariaDB
// TIMESTAMP is bound as its seconds since 1970 in UTC and found as that instant, whatever the zones
// of the two sessions (MariaDB ignores an offset written with a date-time); in the hour a zone's
// clocks go back, the row a block does not find is looked up alone, which finds every instant.
// A key holding a NUL byte cannot be looked up in PostgreSQL, whose texts hold
// none: its row gets an error record. The report's key clause writes a number read with its class
// as the literal B reads back as the same number, and a key that names an instant into a MariaDB
// TIMESTAMP by its seconds since 1970, as the lookups find it, so that the query finds that row in
// a session of any zone.
// The first row B gives for a pivot row is compared column by column: texts after trimming blanks
// and control characters (a NULL equals an empty text), numbers as decimal numbers, date-time values
// as instants with their fractions (two values with a zone offset, such as timestamptz read by
// sessions of different zones, as the instants they name; where a PostgreSQL column may hold an
// array, a range, a multirange or a row of timestamptz (a type psqlODBC does not know), both
// PostgreSQL sessions read that table in UTC, and one with an interval in the default IntervalStyle,
// their own settings put back after, so that the instants and intervals are written alike; a MariaDB TIMESTAMP
// compared with a column that names no instants (a DATETIME, a timestamp) is read in UTC, its
// session's zone put back after, as the transfer reads it, so that a copy is found equal and the
// two instants of a repeated hour are two; a MariaDB TIMESTAMP
// compared with a column
// that names instants, another TIMESTAMP or a timestamptz, is read with its session's offset as the
// transfer reads it, core/ValueIO.h, and so is such a key looked up in a timestamptz), binary values byte for byte (a NULL
// never equals an empty value), whichever form each side's driver gives them in: hex digits of
// either case (SQLite, PostgreSQL, others) or the bytes themselves (MariaDB, whose driver also gives
// a BIT column's bytes). The report shows binary values as upper-case hex digits, and a NULL one as
// "NULL". A column of bits (MariaDB's BIT, PostgreSQL's bit(n) and bit varying, known by the type
// the server declares) against a column of another kind that is not binary is compared as the
// numbers the bits hold, as the transfer moves them (core/ValueIO.h): its values are shown as those
// numbers, its keys are found in B's column by their numbers (into a MariaDB BIT as the integer,
// into a bit string as its binary digits), and B's integer keys in B's BIT the same way; two MariaDB
// BITs, or two bit strings, are compared as they are. A server's error text is quoted with its
// control bytes escaped (MessageValue), since it may quote a bound key. Values are compared up to 32,000 bytes (binary values, where a side gives hex digits, up
// to the 16,000 bytes that 32,000 digits hold): a row whose values agree up to there but one of
// them is longer gets a record ("Compared in part") naming those columns, so a report never looks
// clean for what it could not see; a key longer than that cannot be looked up and makes an error
// record. So only that part of a long text or binary value that is not a key is read: the SQL of
// both sides (the pivot's reading and B's lookups) asks the server, where the value's length (in
// bytes, which PostgreSQL and MariaDB have without loading the value, and SQLite of a blob) says it
// is longer, for its first 32,001 characters (a binary value's bytes), which hold every byte
// compared and are longer than 32,000 bytes exactly where the value is: every outcome is the whole
// value's, and one long value costs the driver and the program no more than that part. On SQLite,
// where any column holds any class, only a long text or blob is cut, keeping its class, and a
// value of another class or a short one is read in its own form as before. Keys are read whole. Rows that match leave nothing behind; the others become result records of the table,
// which the report writers turn into one summary block and one details section per record
// (DataDiffReport.cpp). A run in both directions makes a second pass with B as the pivot and joins
// the two reports in a frameset.
//
// Failures: a lookup that fails for one row becomes an error record of the table (counted in its
// summary): a comparison that skipped rows never looks clean. An error that B can answer no lookup
// of the table any more (the connection is lost, class 08; the table, its schema or a column is
// missing), or the same error 10 rows in a row, fails the table once, with the error in its summary
// block; the pass ends there, and the run counts as failed (runFailed, failedTableCount).
//
// Names: every table and column name reaches SQL through the connection's TSqlText (quoted when it
// needs), owner and table quoted apart, as the first source's catalog gave them (never split from a
// joined text: a "." may be part of an owner or a name); the table of B is B's own: B's schema
// (when one is chosen) with the table's name. A table read from a template, which keeps only the
// shown text, is looked up in the first source's catalog when the run reaches it: each "." is tried
// as the border of owner and name, and only a text that names exactly one table is compared (none:
// the table fails as a missing one; more than one: it fails naming them). Key clauses shown in the
// report write their values with the same service.
//
// Ownership: the comparer owns both connections (whoever opened them) and deletes them when it is
// destroyed, the table holders and the result records. It runs on the GUI thread, synchronously,
// and pumps messages while it reads: the progress receiver (the wizard) gets WM_PROGRESS_TEXT
// (wParam 1 a headline, 2 a detail line), and stop() from its Stop button ends the run at the next
// row. No widgets are used: the engine runs headless (tests, benchmarks).
//
// Files: the report files of a run are written together at its end through temporary files
// (TReportFiles); a report that cannot be written makes the run fail. Templates (.ddt) are read
// whole and bounded, and written atomically with mode 0600, since they hold passwords
// (DataDiffTemplate.cpp).
#include "compare/Gendiff.h"
#include "core/ValueIO.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

#include <sql.h>

class TGridModel;
class TPivotBlock;
class TRowReader;
class TFetchedRow;
class TSerialWorker;

// One column of a table of the comparison.
class TDFTableField {
public:
  QString fieldName;
  bool isKey = false;   // identifies a row (from the primary key when loaded, then the user's)
  bool selected = true; // takes part in the comparison
};

// One table of the comparison, named as the first source lists it. The owner and the name are
// kept apart, as the first source's catalog gave them, and every statement and catalog call takes
// them from there; tableName is only what the report, the progress lines and the template show.
// A holder read from a template has only tableName: its owner and name are empty until the run
// (or loadTableFields) finds the one table of the first source that tableName names.
class TDFTableHolder {
public:
  TDFTableHolder() = default;
  ~TDFTableHolder() { qDeleteAll(fields); }
  TDFTableHolder(const TDFTableHolder&) = delete;
  TDFTableHolder& operator=(const TDFTableHolder&) = delete;

  // The holder of a table the first source's catalog listed: the owner (blank: none) and the name
  // kept, and the text shown made of them.
  void setCatalogName(const QString& owner, const QString& name);
  // Whether the owner and the name are known (else only tableName is).
  bool hasCatalogName() const { return !name.isEmpty(); }

  bool selected = false;
  QString tableName;              // owner + "." + name, or the name alone without an owner; shown only
  QString owner;                  // as the first source lists the table; blank on a side without owners
  QString name;                   // the table's own name; empty while only tableName is known
  QList<TDFTableField*> fields;   // owned; in catalog order
  qint32 rowCount = 0;            // rows read from the pivot in the table's last pass
};

// One column of a fetched row: what the pivot's result describes, and how the column is compared.
struct TDFRunTimeColumnData {
  QString columnName;
  qint32 displaySize = 0;
  qint16 sqlType = 0;   // of the pivot's result column
  qint16 sqlTypeB = 0;  // of the other side's column (the pivot's when the driver did not say)
  bool isKey = false;
  bool isDate = false;  // compared as a date-time value
  bool isBinary = false; // compared as bytes (a binary column on either side)
  bool rawA = false;    // the pivot's binary values come as their bytes, not as hex digits
  bool rawB = false;    // the other side's do
  bool packedA = false; // the pivot's values come in the packed form of core/ValueIO.h
  bool packedB = false; // the other side's values do
  bool instantB = false; // a key that names an instant, found in the other side's MariaDB TIMESTAMP as that instant
  // A column of bits against a column of another kind (not binary): compared, looked up and shown
  // as the numbers the bits hold. 'm' a MariaDB BIT (its bytes), 'p' a PostgreSQL bit string (its
  // binary digits), 0 another column.
  char bitA = 0;
  char bitB = 0;
  int bitsB = 0;        // the bits of the other side's bit(n) (0: bit varying)
};

// One differing column of a row.
class TDFDetailResultRecord {
public:
  qint32 fieldNumber = 0; // 1-based position in the SELECT list
  QString fieldName;
  QString valueA;         // the pivot's value, at most 255 characters
  QString valueB;         // the other side's value, at most 255 characters
  bool truncated = false; // at least one of the two values was cut
  bool truncatedA = false;
  bool truncatedB = false;
};

// Result codes of one pivot row.
// DFPartlyCompared: every column agrees, but only up to the comparison limit for the columns named in
// partlyCompared.
enum : quint8 { DFMatch = 0, DFPartialMatch = 1, DFNotFound = 2, DFLookupError = 3, DFPartlyCompared = 4 };

// One pivot row that did not match.
class TDFResultRecord {
public:
  TDFResultRecord() = default;
  ~TDFResultRecord() { qDeleteAll(details); }
  TDFResultRecord(const TDFResultRecord&) = delete;
  TDFResultRecord& operator=(const TDFResultRecord&) = delete;

  QString keyClause;  // the key condition as text, " name = value and ...", for the report
  quint8 status = DFMatch;
  QList<TDFDetailResultRecord*> details; // owned; one per differing column
  QString errorText;  // why the lookup failed (status DFLookupError)
  // Columns whose values agree in their first 32,000 bytes, one of them being longer: compared in
  // part only (with any status but DFLookupError and DFNotFound).
  QStringList partlyCompared;
};

class TDataDifferentiator : public TGenericDifferentiator {
public:
  TDataDifferentiator();
  ~TDataDifferentiator();
  TDataDifferentiator(const TDataDifferentiator&) = delete;
  TDataDifferentiator& operator=(const TDataDifferentiator&) = delete;

  QList<TDFTableHolder*>& getTables() { return tables; }
  // Deletes every table holder.
  void clearTables();
  QString getOutputTableName() const { return outputTableName; }
  void setOutputTableName(const QString& s) { outputTableName = s; }
  const QList<TDFResultRecord*>& getResults() const { return results; }

  // ---- Run
  // The whole comparison with the given progress receiver (or none): one pass into the report
  // file, or two passes and the frameset. False when the report folder cannot be prepared or a
  // report file cannot be written (lastError says why); true otherwise, also when a table failed
  // (its error box was shown and the report says so) or the run was stopped. Without a report
  // file name the comparison runs and writes nothing.
  bool run(QObject* progressWindow);
  // One pass over the selected tables; its report lines go to lines unless fileName is empty.
  // False when a table could not be compared.
  bool compareTables(const QString& fileName, QStringList& lines);
  // Compares every row of one table in the current pass; rowCounter counts the rows read. False
  // when the pivot's SELECT or the lookup could not be prepared (lastError says why).
  bool compareData(TDFTableHolder* holder, qint32& rowCounter);
  // One flag per selected column (1 key, 0 not); the number of keys among them.
  int setPkArray(const TDFTableHolder* holder, QList<int>& flags) const;
  // The selected column names joined by ", " (as stored, for texts); "" when none.
  static QString getSelectedFieldList(const TDFTableHolder* holder);
  static int countSelectedFields(const TDFTableHolder* holder);
  static int countSelectedKeys(const TDFTableHolder* holder);
  // Fills an empty holder's columns from the catalog of connection A (keys from its primary key,
  // every column selected); a holder known only by its text is found there first (resolveTable),
  // and gets no columns when that fails.
  void loadTableFields(TDFTableHolder* holder);
  void clearResults();
  void sendProgressHeadline(const QString& text);
  void sendProgressDetail(const QString& text);

  // The table's quoted name on the pivot side (A) and on the other side (B) of the current pass:
  // the side's schema when one is chosen, else the owner the first source lists the table with
  // (none on a side without owners), and the table's own name.
  QString pivotTableName(const TDFTableHolder* holder) const;
  QString otherTableName(const TDFTableHolder* holder) const;
  // Whether an index of the table in B begins with one of the key columns (B's catalog says so).
  bool keyIndexedInB(const TDFTableHolder* holder, const QList<TDFRunTimeColumnData>& columns) const;

  // ---- Values (exposed for the tests)
  // Trims blanks and control characters at both ends.
  static QByteArrayView trimmed(QByteArrayView v);
  // A decimal number in one spelling: no sign "+", no leading zeros, no trailing zeros after the
  // point, no lone point, "0" for minus zero. A text that is not a plain decimal number comes back
  // trimmed and unchanged.
  static QByteArray normalizedDecimal(QByteArrayView v);
  // Reads "YYYY-MM-DD", "HH:MM:SS[.fraction]" or both joined by a blank or "T" into a timestamp
  // structure (fraction in billionths of a second). False for anything else.
  static bool parseTimestamp(QByteArrayView v, SQL_TIMESTAMP_STRUCT& ts);
  // Whether two values of a column of that SQL type category are the same.
  static bool valuesEqual(int category, qint16 sqlType, QByteArrayView a, bool nullA, QByteArrayView b, bool nullB);
  // Whether two binary values hold the same bytes: each as its bytes (raw) or as hex digits of
  // either case, bare or inside X'..'; a NULL equals only a NULL.
  static bool bytesEqual(QByteArrayView a, bool rawA, bool nullA, QByteArrayView b, bool rawB, bool nullB);
  // A binary value as upper-case hex digits (from its bytes, or from hex digits as bytesEqual reads
  // them; a text that is neither comes back as it is).
  static QByteArray hexShown(QByteArrayView v, bool raw);
  // The ODBC literal of a timestamp: "{ts 'YYYY-MM-DD HH:MM:SS[.fraction]'}", "{d '...'}" for a
  // date, "{t '...'}" for a time.
  static QString timestampLiteral(const SQL_TIMESTAMP_STRUCT& ts, qint16 sqlType);
  // The key clause of a pivot row: " name = literal and ..." with the names and literals written
  // for B (a number bare only when it is a plain number, or, given its class (classes, per column),
  // as the number literal B reads back as the same number), "IS NULL" for a NULL key. A key found
  // as an instant in B's MariaDB TIMESTAMP (instantB) is written as the lookups find it, by its
  // seconds since 1970 (UNIX_TIMESTAMP), which finds that row in a session of any time zone.
  QString buildWhereClause(const QList<TDFRunTimeColumnData>& columns, const QList<QByteArray>& values,
                           const QList<bool>& nulls, const QList<TValueClass>* classes = nullptr) const;

  // ---- Report (DataDiffReport.cpp)
  void writeReportHead(QStringList& main);
  // incomplete: "" when the table was compared to its end, else why it was not.
  void writeTableSummary(const QString& tableName, qint32 rowCount, QStringList& main, QStringList& details,
                         const QString& incomplete = QString());
  void writeRecordDetails(const QString& tableName, QStringList& details, const TDFResultRecord* record,
                          const QString& recordAnchor);
  static QString statusText(const TDFResultRecord* record);
  // Closes the page ("</body></html>").
  static void closeReport(QStringList& lines);
  // The query that finds a row of the current table in B by its key clause, as the report shows it.
  QString lookupText(const QString& keyClause) const;
  // The page of a pass that a stop left out.
  void writeStoppedPage(QStringList& lines);

  // ---- Templates (DataDiffTemplate.cpp)
  // Writes the settings, both logins and the tables. False (after a box) when it cannot be written;
  // an earlier file stays as it was.
  bool saveTemplate(const QString& fileName);
  // Reads a template: a damaged file changes nothing and errorText says why. Otherwise its settings
  // and tables replace the comparer's, and both connections are opened anew; true when both are
  // open, else errorText names the side that failed, whose connection is left unset.
  bool loadTemplate(const QString& fileName, QString& errorText);

  // Why the last run returned false, or why its last table failed.
  QString lastError() const { return lastErrorText; }
  bool wasStopped() const { return stoppedRun; }
  // Tables of the last run that failed (their comparison ended early on an error: a table that B
  // cannot look up in, a lost connection, a repeated lookup error, a pivot that cannot be read).
  int failedTableCount() const { return failedTables; }
  // Whether the last run failed: a table failed or the report could not be written. An unattended
  // run ends with an error status then.
  bool runFailed() const { return failedTables > 0 || reportFailed; }
  // Rows read from the pivots over the last run (for the benchmark).
  qint64 rowsRead() const { return totalRows; }
  // Lookup statements run in B over the last run (a block of rows or a row alone).
  qint64 lookupsRun() const { return lookups; }

private:
  class TLookup;
  bool stopTest();
  void pumpMessages();
  class TBlockLookup;
  // Begins the lookup of one block of the pivot: binds its block statement and runs it on thread
  // (here without one).
  void beginBlock(TLookup& lookup, const QList<TDFRunTimeColumnData>& columns, const TPivotBlock& block,
                  TBlockLookup& job, TSerialWorker* thread);
  // Finishes a lookup begun (its thread done): reads and compares the answer, looks up alone what
  // it left, and keeps the block's records in order; false when the table fails (lastError says why).
  bool finishBlock(TLookup& lookup, const QList<TDFRunTimeColumnData>& columns, TBlockLookup& job);
  // The answer of a block statement: the rows' outcomes (nullptr for a match) and done flags.
  // False when it failed (error; fatal when B can answer no further lookup).
  bool readBlock(const QList<TDFRunTimeColumnData>& columns, TBlockLookup& job,
                 std::vector<std::unique_ptr<TDFResultRecord>>& outcome, std::vector<char>& done, QString& error,
                 bool& fatal);
  // One row looked up alone; nullptr when it matches. fatal: B can answer no further lookup.
  std::unique_ptr<TDFResultRecord> lookupRow(TLookup& lookup, const QList<TDFRunTimeColumnData>& columns,
                                             const TPivotBlock& block, int row, bool& fatal);
  // Compares pivot row row with the fetched row of b (its columns from offset + 1 on); nullptr when
  // they match. keySame: per column, a NULL of b stands for the pivot's value (a key B gave as
  // bound).
  std::unique_ptr<TDFResultRecord> compareFetched(const TPivotBlock& a, int row, const TFetchedRow& b, int offset,
                                                  const QList<TDFRunTimeColumnData>& columns,
                                                  const std::vector<char>* keySame = nullptr) const;
  QString keyClauseOf(const TPivotBlock& block, int row, const QList<TDFRunTimeColumnData>& columns) const;
  // Appends the record of a pivot row (none for a match) with its key clause; false when it ends a
  // run of the same error that fails the table.
  bool keepRecord(std::unique_ptr<TDFResultRecord> record, const TPivotBlock& block, int row,
                  const QList<TDFRunTimeColumnData>& columns);
  // Finds the owner and the name of a holder that has only its shown text, in the first source's
  // catalog (A as the user set it, whichever side is the pivot): every "." of the text is tried as
  // the border of owner and name, each looked up exactly. One table found: the holder keeps its
  // owner and name. None, or more than one: false, and error says so (naming every table found).
  // Without owners, or without a ".", the whole text is the name.
  bool resolveTable(TDFTableHolder* holder, QString& error) const;
  QString sideName(const TDirectDB* db, const QString& schema, const TDFTableHolder* holder) const;

  QString outputTableName;
  QList<TDFResultRecord*> results; // owned
  QList<TDFTableHolder*> tables;   // owned

  // Beyond the description: the outcome of the last run, the state of the current pass and table,
  // and the pump clock.
  QString lastErrorText;
  bool stoppedRun = false;
  bool swapped = false;        // the second pass of a run in both directions
  qint64 totalRows = 0;
  qint64 lookups = 0;
  qint64 lastPump = 0;
  QString otherName;           // the current table's quoted name in B
  int failedTables = 0;
  bool reportFailed = false;
  int errorStreak = 0;         // lookup errors of the current table in a row, all streakError
  QString streakError;
};
