#pragma once
// TDirectDB: one ODBC connection with one main statement, the login values it was opened with,
// the driver's capabilities and type list, the records of the last diagnostic read and an optional
// owner window that hears about diagnostics (WM_DB_ERRORS, WM_DB_WARNINGS, WM_PROGRESS_TEXT).
//
// Text crosses ODBC's narrow (A) interface as UTF-8 bytes; the interface here speaks QString.
// Everything runs on the GUI thread except ExecuteAsync (a worker) and Cancel (the GUI thread while
// a worker is inside the driver).
#include <sql.h>
#include <sqlext.h>

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include "core/ConnString.h"
#include "core/SqlText.h"

#include <algorithm>
#include <atomic>
#include <functional>
#include <limits>
#include <memory>
#include <vector>

#if __has_include("core/TodbcRecords.h")
#include "core/TodbcRecords.h"
#endif

class QFile;
class TDBFields;
class TDBPlugin;
class TGridModel;
class TRowReader;
class TRowPages;
class TLongValueReader;
struct TApartPlan;
struct TMariaKeyedTable;
struct TSqlLexOptions;

// ---- Process-wide ODBC environment ---------------------------------------------------------

// One environment handle for every connection of the process; SQL_NULL_HENV until
// AllocODBCEnvironment succeeds; never freed.
extern SQLHENV SharedODBCEnvironment;
// Allocates the environment and sets SQL_ATTR_ODBC_VERSION to 3 when the setting "DesiredOdbcVer"
// is "3", else to 2. False (after an information box when the allocation itself fails) on failure.
bool AllocODBCEnvironment();


// ---- Records -------------------------------------------------------------------------------

// The connection options chosen at login.
struct TConnOptions {
  bool autoCommit = true;        // true keeps the driver's auto-commit
  bool serverSideCursor = false; // SQL_CURSOR_DYNAMIC on the main statement
  QString pluginAlias;           // "" for none; after the login dialog "Generic ODBC" or an alias
};

// One row of the driver's type list (SQLGetTypeInfo with SQL_ALL_TYPES).
struct TDBTypeInfo {
  QString typeName;       // TYPE_NAME, at most 63 bytes
  QString createParams;   // CREATE_PARAMS; "" when NULL
  QString literalPrefix;  // LITERAL_PREFIX; "" when NULL
  QString literalSuffix;  // LITERAL_SUFFIX; "" when NULL
  qint16 sqlType = 0;     // DATA_TYPE
  qint32 columnSize = 0;  // COLUMN_SIZE
  qint16 autoUnique = 0;  // AUTO_UNIQUE_VALUE
  qint16 minScale = 0;    // MINIMUM_SCALE; 0 when NULL
  qint16 maxScale = 0;    // MAXIMUM_SCALE; 0 when NULL
  qint16 searchable = 0;  // SEARCHABLE: 0 none, 1 LIKE only, 2 all but LIKE, 3 all
  qint16 nullable = 0;    // NULLABLE
};

// One diagnostic record of the last diagnostic read. Warning records carry the state "0000" and
// the native code 0.
struct TDBErrorRecord {
  QString sqlState;       // 5 characters
  QString message;        // at most 510 bytes of the driver's text
  qint32 nativeError = 0;
  bool shownInBox = false;
};

struct TMessage;
// The diagnostic records a WM_DB_ERRORS or WM_DB_WARNINGS carries: a copy of the connection's
// error list taken when they were read (the message may come from a worker that goes on using the
// connection). Empty for any other message.
QList<TDBErrorRecord> DiagnosticRecords(const TMessage& message);

// The ODBC timestamp record of a date-time (fraction = milliseconds x 1 000 000).
void DateTimeToTimestamp(const QDateTime& value, SQL_TIMESTAMP_STRUCT& ts);

// How a column of a result is described where the result was read through TDirectDB::ShownQuery:
// as the statement itself describes it, and the form its values are read in, which TRowReader
// turns into the text shown.
struct TShownColumn {
  // The values as read are the text shown; packed (SQLite: Unpacked of core/ValueIO.h gives the
  // text, a double in its shortest digits, a text with a NUL whole); bytes that the driver hands as
  // they are (MariaDB's binary and BIT columns), shown as hex digits like the other servers' binary
  // values; a single-precision float read as the double it is (MariaDB's FLOAT, whose own text has
  // six digits), shown in the shortest digits that read back as the same float (ShortestSingle).
  enum TForm : char { AsRead = 0, Packed = 'p', RawBytes = 'x', Single = 'f' };
  SQLLEN displaySize = 0;
  SQLSMALLINT sqlType = 0;
  TForm form = AsRead;
};

// ---- The connection ------------------------------------------------------------------------

class TDirectDB {
public:
  // The login dialog, registered by the program (the form lives outside core). It receives the
  // data source list and fills the outputs; in connection-string mode dsn is the string and
  // userID and password are both "-1". Returns false when the user cancelled. Without a handler
  // a connection that needs the dialog is treated as a cancelled login.
  using TLoginHandler = bool (*)(const QStringList& dataSources, QString& dsn, QString& userID,
                                 QString& password, TConnOptions& options);
  static TLoginHandler LoginHandler;
  // While LoginHandler runs: what the connection being asked for is for, as the dialog says it
  // ("transfer source", "transfer target"), or "" for the program's ordinary connections. With a
  // purpose, the handler's dsn and userID come in holding the data source and user the
  // connection was given, for the dialog to show.
  static QString LoginPurpose();

  // Connects through the login dialog.
  TDirectDB(QObject* ownerWindow, bool silent);
  // Connects without the dialog (an empty user id still shows it); user id and password both
  // "-1" make dsn a complete connection string.
  TDirectDB(QObject* ownerWindow, const QString& userID, const QString& password, const QString& dsn,
            bool silent);
  // The unattended connection: no owner window, silent, results of ExecuteToOutput appended to
  // outputFileName (none when blank).
  TDirectDB(const QString& userID, const QString& password, const QString& dsn,
            const QString& outputFileName);
  // Connects with exactly these login values and never shows the login dialog (an empty user id
  // stays empty) nor stores the connection string: the connections that a worker opens from a
  // login it was handed.
  struct TNoLoginDialog {};
  TDirectDB(QObject* ownerWindow, const QString& userID, const QString& password, const QString& dsn,
            bool silent, TNoLoginDialog);
  // Connects with these login values as they stand (an empty user id stays empty); only when they
  // name no data source or do not connect does the login dialog ask, once, saying what the
  // connection is for (purpose) and showing the data source and user given; the values chosen
  // there then connect. The connection string of the given values is not stored. The connections
  // of a transfer, one for each side, made from its template.
  struct TAskWhenLacking {
    QString purpose;
  };
  TDirectDB(QObject* ownerWindow, const QString& userID, const QString& password, const QString& dsn,
            bool silent, const TAskWhenLacking& ask);
  ~TDirectDB();
  TDirectDB(const TDirectDB&) = delete;
  TDirectDB& operator=(const TDirectDB&) = delete;

  // ---- Login values and state
  bool IsConnected() const { return connected; }
  bool IsSilent() const { return silent; }
  void SetSilent(bool on) { silent = on; }
  bool IsCancelled() const { return cancelled.load(); }
  QObject* GetOwnerWindow() const { return ownerWindow.data(); }
  // The data source name, or the connection string (completed by the driver) when GetUserID and
  // GetPassword are both "-1".
  QString GetDSN() const { return dsn; }
  QString GetUserID() const { return userID; }
  QString GetPassword() const { return password; }
  const TConnOptions& GetConnOptions() const { return connOptions; }
  SQLHDBC GetHDBC() const { return hdbc; }
  SQLHSTMT GetHSTMT() const { return hstmt; }
  QString GetLastSQL() const { return lastSQL; }

  // ---- Capabilities read at connect time
  QString GetDBMSVersion() const { return dbmsVersion; }
  QString GetDriverName() const { return driverName; }
  QString GetDriverVersion() const { return driverVersion; }
  QString GetQuoteChar() const { return quoteChar; }
  QString GetDBUserName() const { return dbUserName; }
  qint16 GetIdentifierCase() const { return identifierCase; }   // 1 upper, 2 lower, 3 sensitive, 4 mixed
  quint16 GetMaxColumnNameLen() const { return maxColumnNameLen; }
  quint16 GetMaxTableNameLen() const { return maxTableNameLen; }
  quint16 GetMaxStatements() const { return maxStatements; }     // 0: no limit
  bool UsesOwners() const { return usesOwners; }
  // The database the connection works in, where the driver names databases as catalogs and has
  // no owners (SQL_ATTR_CURRENT_CATALOG, read at connect time); "" on other drivers and when the
  // data source names no database. Every catalog reader keeps to it, so that a data source means
  // one database, as it does where owners name the parts of one database.
  QString GetCurrentCatalog() const { return currentCatalog; }
  bool SupportsLeftOuterJoin() const { return (ojCapabilities & SQL_OJ_LEFT) != 0; }
  bool SupportsRightOuterJoin() const { return (ojCapabilities & SQL_OJ_RIGHT) != 0; }
  QString GetODBCVersionText() const { return odbcVersionText; }
  float GetODBCVersion() const { return odbcVersion; }
  const QList<TDBTypeInfo>& GetTypeList() const { return typeList; }

  // ---- Capability and naming queries (GUI thread)
  bool IsFunctionSupported(SQLUSMALLINT functionId);
  bool CanGetDataAnyOrder();
  bool NeedLongDataLen();
  QString GetDatabaseName();
  QString GetDBMSName();
  // How names and literals are written for this connection (quote character, identifier case,
  // keywords and literal style read at connect time). Every statement builder goes through it.
  const TSqlText& SqlText() const { return sqlText; }
  // Reads the session's modes again, after a statement that may have changed them (MySQL's SET
  // sql_mode, PostgreSQL's SET standard_conforming_strings): SqlText() then writes literals, and
  // its dialect reads scripts, as the session now does. The thread that owns the connection's
  // statements at the time.
  void ReadSessionLiterals();
  // Reads them where they were never read on this connection (PostgreSQL's: connecting runs no
  // query there, so they are read when the first script is cut).
  void KnowSessionLiterals();
  // owner.name with each part quoted when it needs (see TSqlText); the owner is left out when
  // blank or when the driver has no owners.
  QString QuoteName(const QString& owner, const QString& name) const { return sqlText.Name(owner, name); }
  // The first row whose type name equals typeName (case ignored), or nullptr. The row lives as
  // long as the connection.
  const TDBTypeInfo* FindTypeByName(const QString& typeName) const;
  // The driver's row of a column's type: among the rows of sqlType the first named typeName (case
  // ignored); else the first row named typeName under another SQL type (a driver may describe a
  // column by another code than it lists its type under: MariaDB's FLOAT column is SQL_REAL, its
  // type listed as SQL_FLOAT); else the LAST row of sqlType; else, for a character or binary code
  // the driver lists no type under, the first row of its family (SQLite's BLOB column is described
  // as SQL_BINARY, its types listed as the varying ones); nullptr when none is found.
  const TDBTypeInfo* FindTypeBySQLType(qint16 sqlType, const QString& typeName) const;
  // The data source names of the driver manager, in its order. False (after an error box) when
  // list is null.
  static bool GetDataSourceList(QStringList* list);
  bool SetAutoCommitOff();
  // SQLEndTran on the connection; false (diagnostics read and logged) when the driver refused it,
  // the transaction then still being open on most drivers.
  bool EndTransaction(bool commit);

  // ---- Execution on the main statement
  // A statement text holding a NUL character never reaches the driver (which would stop at the
  // NUL and run only the text before it): every execution below refuses it as a failed statement
  // whose one error record (state "22021") is listed like the driver's.
  bool ExecSQL(const QString& sql);
  // For a worker thread: runs sql (direct, read as ShownQuery reads it) or the statement prepared
  // before (not direct) on the main statement and posts exactly one WM_STATEMENT_DONE to window: wParam 0 success, 1 success
  // with information (text: the warning text), 2 error (text: the error text; the cursor is
  // closed before the message is posted). keptBytes: as ShownQuery's, for a direct sql.
  // On MariaDB a direct sql without a WHERE whose rows can be read a page at a time
  // (core/RowPages.h) runs its first page: the connection then holds the pages (ShownPages) for
  // the window's reader of the result. A page with a WHERE may scan much of the table before it
  // finds its rows, and the later pages run on the reader's thread, where Stop cannot interrupt
  // them: such a statement is read whole, as before. rowLimit: the window reads no more than that
  // many rows and the one after (-1: all), so that its first page asks for no more (ReadAtMost).
  void ExecuteAsync(const QString& sql, QObject* window, bool direct = true, int keptBytes = 0, int rowLimit = -1);
  // The pages of the main statement's result that ExecuteAsync ran (none when it reads whole), for
  // its reader (TRowReader::SetPages): they run each further page as the reader reaches the end of
  // a page's rows, in a read-only snapshot of their own. They end (the snapshot ended, auto-commit
  // and the isolation put back, the statement's parameters reset) when the cursor is closed
  // (CloseCursor), before the main statement next runs or is prepared (ExecSQL, ExecShown,
  // ExecuteAsync, Prepare) and when the connection goes, so that nothing else runs inside them:
  // the reader of the result closes the cursor when it ends its reading, whether at the rows' end,
  // at its row limit, on Stop or on an error.
  TRowPages* ShownPages() const { return shownPages.get(); }
  bool Prepare(const QString& sql, SQLHSTMT stmt = SQL_NULL_HSTMT);

  // ---- Values shown as the server writes them
  // The statement that reads the values of sql as the server writes them, for the readers that
  // show or write values as text (the query window, the unattended output file, browse grids,
  // HTML publishing). Where the driver's own reading of a column changes its values (psqlODBC reads
  // dates, times and time stamps through its date structure, which holds no era, no year past 9999,
  // no infinity and no zone, and writes uuids in capitals), a query is wrapped in a select that has
  // the server write those columns as text, each under its own name, the rows in their order. On
  // SQLite, whose driver gives doubles in fifteen digits, a negative zero as 0.0 and a text only up
  // to its first NUL, every column is read in the packed form of core/ValueIO.h (the text export's
  // exact reading), which TRowReader turns into the text shown: a double in the shortest digits that
  // read back as it, a text whole. sql itself on other servers, for a statement that is not one
  // plain query (its first word SELECT,
  // WITH, VALUES or TABLE; no second statement, no INTO, INSERT, UPDATE, DELETE, MERGE or COPY),
  // when no column needs it, and when the server refuses the wrapped text. It prepares on the main
  // statement (where SQLite steps through results, on a statement of its own: TStreamedQuery)
  // without a word (a statement that fails there fails aloud when it runs) and leaves it closed.
  // shown (when given) gets, for a wrapped query, each column's description as sql has it.
  // keptBytes (not 0): the result is read by a TRowReader of that maxLength (pieces of at most
  // KeptMarginBytes), which keeps only the start of a value: on SQLite, PostgreSQL and MariaDB a
  // query without a locking clause then has the server cut long texts and binary values to
  // keptBytes + KeptMarginBytes characters or bytes (KeptValue, ExactSelect of core/ValueIO.h) in
  // the same wrapping (on MariaDB a WITH), so that the driver never holds more of them; what the
  // reader shows is the same, the class of each value, a longer value's cut and NULLs included.
  // 0: every value whole.
  // apart (when given, keptBytes 0): on SQLite, PostgreSQL and MariaDB, for a plain select of one
  // table's columns, the plan that reads the same values (SQLite's packed, PostgreSQL's as the query
  // above reads them, MariaDB's as sql reads them) with the long ones apart from their rows
  // (PlanApart of core/LongValues.h, its query prepared); none (not any()) otherwise. shown then
  // gets the columns' descriptions as sql has them.
  // read (when given): where sql is wrapped on MariaDB, the wrapping's select list item of column i
  // (from 0) over another expression of it, "" for a column read as it is: the pages of a table's
  // rows (core/RowPages.h) read its columns so.
  static constexpr int KeptMarginBytes = 4096;
  QString ShownQuery(const QString& sql, std::vector<TShownColumn>* shown, int keptBytes = 0,
                     TApartPlan* apart = nullptr, std::function<QString(qsizetype, const QString&)>* read = nullptr);
  // ExecSQL of ShownQuery(sql, keptBytes), with sql as the last statement: its result is described
  // (GetColumnHeader, GetColumnAttributes) as sql describes it, display sizes and types included.
  // The readers of a shown result (ExecShown, ExecuteAsync, ExecuteToOutput) also get MariaDB's
  // binary and BIT values, which its driver hands as raw bytes when asked for text, as hex digits.
  // pages (when given): where sql's rows are read a page at a time (core/RowPages.h), it gets the
  // pages, whose first one is the result, for the reader of the result (TRowReader::SetPages);
  // null otherwise. They must outlive the reading. rowLimit: the reader reads no more than that many
  // rows and the one after (-1: all), so that the pages ask for no more (ReadAtMost).
  bool ExecShown(const QString& sql, int keptBytes = 0, std::unique_ptr<TRowPages>* pages = nullptr, int rowLimit = -1);
  QString NativeSQL(const QString& sql);
  // SQLCancel on the main statement (from the GUI thread while a worker may be inside it); the
  // cancel flag is raised in any case.
  void Cancel();
  SQLRETURN CloseStatement();
  SQLRETURN CloseCursor();

  // ---- Result description
  SQLSMALLINT NumResultCols();
  // The name and display size (and SQL type) of a column of the main statement's result; for a
  // result read through ShownQuery, the display size and type the statement itself has.
  void GetColumnHeader(int column, SQLLEN& displaySize, QString& name);
  void GetColumnAttributes(int column, SQLLEN& displaySize, QString& name, SQLSMALLINT& sqlType);
  // Appends one new TDBFields per result column of stmt (the main statement when none); the
  // caller owns them.
  bool DescribeResultColumns(QList<TDBFields*>* list, SQLHSTMT stmt = SQL_NULL_HSTMT);
  void GetResultColumns(QList<TDBFields*>* list);
  static SQLSMALLINT SQLTypeToCType(SQLSMALLINT sqlType);

  // ---- Rows and values
  bool Fetch();
  // The value of column (from 1) as text, read in pieces of at most 1023 bytes while the driver
  // reports truncation, stopping after the piece that reaches maxLength; a NULL gives nullText.
  // A failed read gives "Error".
  QString GetData(int column, int maxLength, const QString& nullText);
  // The same as UTF-8 bytes; isNull (when given) tells a NULL apart (then the result is empty).
  QByteArray GetDataBytes(int column, int maxLength, bool* isNull = nullptr);
  bool GetDataAsDateTime(int column, QDateTime& value);
  bool MoreResults();
  qint32 RowCount();
  // Runs sql on the main statement into grid: row 0 the column names, rows 1.. the values (at most
  // rowLimit rows). Returns the rows placed, or -1 when the statement fails (grid untouched).
  // Values are shown up to their first GridValueBytes bytes, read so (ShownQuery's keptBytes). On
  // MariaDB a table's rows are read a page at a time where they can be (ExecShown's pages), only
  // the pages the rows placed need; the pages end with the reading (the cursor is closed).
  static constexpr int GridValueBytes = 1024;
  int FillGrid(TDBPlugin* plugin, const QString& sql, TGridModel* grid, int rowLimit);
  static bool IsInList(const QStringList& list, const QString& text);

  // ---- Diagnostics
  // Reads every diagnostic record of the handle (SQL_HANDLE_ENV, _DBC or _STMT) into the error
  // list and returns the last text of lines "SQL Error State:%s, Native Error Code: %lX, ODBC
  // Error: %s" (each text under 2048 characters). Boxes ("ODBC Error") unless silent or force is
  // 2; WM_DB_ERRORS to the owner window in any case, carrying a copy of the records
  // (DiagnosticRecords; from a worker thread it is posted).
  QString GetErrorText(SQLSMALLINT handleType, SQLHANDLE handle, int force = 0);
  // The same for warnings: lines are the message texts, box "ODBC Warning", WM_DB_WARNINGS only
  // when a record was read.
  QString GetWarningText(SQLSMALLINT handleType, SQLHANDLE handle, int force = 0);
  const QList<TDBErrorRecord>& GetErrorList() const { return errorList; }
  QString GetLastSQLState() const { return lastSQLState; }
  qint32 GetLastNativeError() const { return lastNativeError; }

  // ---- Unattended output file
  // Opens the output file for appending (created 0600); a blank name means no file. False when
  // the file cannot be opened (GetOutputError says why); the unattended constructor then does not
  // connect.
  bool OpenOutputFile(const QString& fileName);
  bool HasOutputFile() const;
  // Why the output file could not be opened or written; empty while every write succeeded. After
  // the first failure nothing more is written.
  QString GetOutputError() const { return outputError; }
  // Writes what is buffered and closes the file; false (GetOutputError) when that failed.
  bool CloseOutputFile();
  // Appends text and "\r\n" to the output file (nothing without one).
  void WriteOutput(const QString& text);
  // Runs sql (read as ShownQuery reads it) and writes every result set it returns as fixed-width
  // text to the output file, every value whole (a value longer than its column's width makes its
  // line longer). A plain select of one table's columns has its long values read apart from its
  // rows, a slice at a time (core/LongValues.h), in one snapshot that leaves the user's own
  // transaction, if one is open, as it was (TApartSnapshot, nested; on MariaDB only outside one);
  // the file holds the same bytes. False
  // when not connected, the statement failed, a fetch failed part way or the file could not be
  // written (counted, see GetFailedStatementCount).
  bool ExecuteToOutput(const QString& sql);
  // Statements of ExecuteToOutput that failed (not connected, or execution failed) so far.
  int GetFailedStatementCount() const { return failedStatements; }

  // ---- Catalog readers (TodbcCatalog.cpp) ----
  // Tables, views and owners. kind: the object kind (KindTable ... in TodbcRecords.h); an owner
  // blank after trimming means every owner; namePattern is a search pattern, empty for all. Each
  // reader uses a statement of its own and reports every table to the owner window
  // (WM_PROGRESS_TEXT, wParam 1).
  bool GetTableNames(int kind, QStringList* list, const QString& owner, const QString& namePattern);
  bool GetTableHolderList(int kind, QList<TDBTableHolder*>* list, const QString& owner,
                          const QString& namePattern);
  bool FillTableCollection(int kind, TDBTableCollection* collection, const QString& owner,
                           const QString& namePattern);
  // Looks one table up by its exact name (and owner when not blank); note name before owner.
  bool FillTableHolder(int kind, TDBTableHolder* holder, const QString& name, const QString& owner);
  bool GetOwnerList(QStringList* list);

  // Columns, keys and indexes. The forms with owner and table take them apart, as the catalog read
  // them (the owner blank: none); a table name given as one text is split at its first "." when
  // the driver uses owners, which takes a "." in an owner or a name wrongly.
  void FillColumnInformation(TDBTableHolder* holder);
  bool getColumnInfo(const QString& tableName, QList<TDBFields*>* list);
  bool getColumnInfo(const QString& owner, const QString& table, QList<TDBFields*>* list);
  bool getColumnNames(const QString& tableName, QStringList* list);
  bool getColumnNames(const QString& owner, const QString& table, QStringList* list);
  bool getSingleColumnInfo(const QString& tableName, const QString& columnName, TDBTypeInfo& row);
  bool getSingleColumnInfo(const QString& owner, const QString& table, const QString& columnName, TDBTypeInfo& row);
  void FillKeyInformation(TDBTableHolder* holder, bool readForeignKeys, bool readReferencedBy);
  void FillForeignKeys(SQLHSTMT stmt, TDBTableHolder* holder, const QString& owner, const QString& table);
  void FillReferencedBy(SQLHSTMT stmt, TDBTableHolder* holder, const QString& owner, const QString& table);
  bool GetForeignKeyList(const QString& tableName, QList<TFKField*>* list);
  bool GetForeignKeyList(const QString& owner, const QString& table, QList<TFKField*>* list);
  TDBFields* GetFieldFromList(TDBTableHolder* holder, const QString& columnName, int* position = nullptr);
  TDBIndex* GetIndexFromList(TDBTableHolder* holder, const QString& indexName);
  void FillIndexInformation(TDBTableHolder* holder);

  // Procedures and the DDL queries of the plug-ins.
  bool getListOfProcs(TDBProcCollection* procs, const QString& owner);
  void FillProcedureDetail(TDBProcs* proc);
  // The procedure whose caption (owner "." name, or the name without an owner) is qualifiedName,
  // compared whole; "Procedure not found" when there is none.
  TDBProcs* GetProcFromList(TDBProcCollection* procs, const QString& qualifiedName);
  // Column 1 of every row of query, run together; "" when the query fails. Main statement.
  QString fetchViewDDL(const QString& query);

  // An exact name made safe for a search-pattern argument of a catalog function: "_", "%" and the
  // escape itself escaped with the driver's search-pattern escape (unchanged when it has none).
  QString EscapeSearchPattern(const QString& name);

private:
  SQLHSTMT AllocCatalogStatement(bool busyOff);
  void SplitTableName(const QString& tableName, QString& owner, QString& table) const;
  bool ReadColumnRows(const QString& owner, const QString& table, const QString& column,
                      QList<TDBFields*>* fields, QStringList* names, bool oneRow);
  QString searchPatternEscape;
  bool searchPatternEscapeRead = false;

public:
  // ---- end of catalog readers ----

private:
  friend class TRowReader;
  friend class TStreamedQuery;
  void Init();
  bool Connect();
  // Asks LoginHandler for the login values (saying loginPurpose); false when cancelled.
  bool AskLogin();
  // Connects with the login values held; storeConnString: a connection string is stored as the
  // last one used.
  bool ConnectAsHeld(bool storeConnString);
  void ReadDriverInfo();
  // The database of the connection when the driver has catalogs and no owners (see
  // GetCurrentCatalog).
  QString ReadCurrentCatalog();
  // The server's own reserved words (query: TSqlDialect::KeywordQuery), read on a statement of
  // their own when a name is first checked against them (see TSqlDialect::serverKeywords); none
  // when the connection is gone or the query fails. The connection's sqlText reads them through
  // keywordSource, which forgets the connection when it is destroyed.
  QStringList ReadServerKeywords(const QString& query);
  struct TKeywordSource;
  std::shared_ptr<TKeywordSource> keywordSource;
  // Reads into dialect the session's modes that change how the server reads literals and quoted
  // names (MySQL's and MariaDB's sql_mode, PostgreSQL's standard_conforming_strings); false, dialect
  // unchanged, when they cannot be read. True at once for other servers.
  bool ReadSessionModes(TSqlDialect& dialect);
  bool sessionModesRead = false; // the session's modes were read since the connection was made
  void LoadTypeInfo();
  // Frees the main statement and the connection handle (disconnecting first when connected).
  void Disconnect();
  // Logs text, the handle's diagnostics, both to the debug log and the output file.
  void ReportConnectFailure(const QString& text, SQLSMALLINT handleType, SQLHANDLE handle);
  QString ReadDiagnostics(bool warnings, SQLSMALLINT handleType, SQLHANDLE handle, int force,
                          bool skipTruncation = false);
  void ShowDiagnosticBox(const QString& text, bool warning);
  void AfterDiagnostics(unsigned msg);
  // Frees the main statement and allocates it anew, with its cursor type (ExecuteAsync, after a
  // failure, on the worker).
  void RenewMainStatement();
  // Reads the statement's diagnostics after SQL_SUCCESS_WITH_INFO of SQLGetData: true when every
  // record is a truncation (01004), which is normal piece reading and shown nowhere; otherwise the
  // other records are read as errors (truncations left out). truncated: a record was 01004.
  bool ReadGetDataInfo(SQLHSTMT stmt, bool& truncated);
  QString Utf8Info(SQLUSMALLINT infoType, int bufferSize, SQLRETURN* rc = nullptr);
  // Reads one value of stmt as SQL_C_CHAR through a buffer of pieceSize bytes: one piece when
  // singlePiece, else the piece rules of GetData. Returns -1 after a failed read (out "Error",
  // the diagnostics logged after errorPrefix when given), 1 when out holds only the value's start
  // (cut at maxLength or at the single piece), else 0.
  int ReadValue(SQLHSTMT stmt, int column, int maxLength, int pieceSize, bool singlePiece,
                const char* errorPrefix, QByteArray& out, bool& isNull);
  // Reads one value of stmt as SQL_C_CHAR from its start a piece at a time through piece (its
  // size: the room of one read) and hands each piece's bytes to put, which returns false to stop.
  // Returns -1 after a failed read (logged as ReadValue does), 1 when put stopped, else 0.
  int ReadValuePieces(SQLHSTMT stmt, int column, std::vector<char>& piece, const char* errorPrefix,
                      const std::function<bool(QByteArrayView)>& put, bool& isNull);
  void WriteOutputBytes(const QByteArray& line);
  void FlushOutput();
  // After the main statement has run for a shown result: where the driver hands binary values as
  // raw bytes (MariaDB), the current result's binary and BIT columns are marked to be shown as hex
  // digits (shownColumns, when ShownQuery did not describe the result already).
  void NoteRawBytes();
  // Writes one result set of n columns of the main statement; false when its fetch failed.
  // apart: the result is apart's reading query, whose values read apart longValues reads (n the
  // result's columns, the locator's among them). pages: the result is their first page
  // (TRowReader::SetPages).
  bool WriteResultSetToOutput(SQLSMALLINT n, const TApartPlan* apart = nullptr, TLongValueReader* longValues = nullptr,
                              TRowPages* pages = nullptr);
  // True when sql holds no NUL character; otherwise the refusal becomes the connection's error
  // (error list, debug log, box unless silent, WM_DB_ERRORS) and its text goes to errorText.
  bool AcceptStatementText(const QString& sql, QString* errorText = nullptr);

  // Fields, in the order the connection's description gives them.
  qint16 identifierCase = 0;
  TConnOptions connOptions;
  QString dbmsVersion;
  QString driverName;
  QString driverVersion;
  bool silent = false;
  QString dsn;
  QString quoteChar;
  std::unique_ptr<QFile> outputFile;
  QString outputPath; // the name outputFile was opened by (it is opened by its handle)
  QList<TDBErrorRecord> errorList;
  qint32 lastNativeError = 0;
  QString lastSQLState;
  SQLHDBC hdbc = SQL_NULL_HDBC;
  SQLHSTMT hstmt = SQL_NULL_HSTMT;
  bool connected = false;
  quint16 maxColumnNameLen = 0;
  quint16 maxStatements = 0;
  quint16 maxTableNameLen = 0;
  QString lastSQL;
  quint32 ojCapabilities = 0;
  QPointer<QObject> ownerWindow;
  QString password;
  std::atomic<bool> cancelled{false};
  bool usesOwners = false;
  QString currentCatalog;
  QString dbUserName;
  QList<TDBTypeInfo> typeList;
  QString odbcVersionText;
  float odbcVersion = 0.0f;
  QString userID;
  TSqlText sqlText;

  // Beyond the description: whether the main statement may be read with SQLGetData on bound
  // columns (SQL_GD_BOUND), the buffered output and the failed-statement count of the
  // unattended run.
  int getDataBound = -1; // -1 not asked yet
  // Whether a value of a row inside a block may be read with SQLSetPos and SQLGetData
  // (SQL_GD_BLOCK, SQL_GD_BOUND and SQLSetPos); -1 not asked yet.
  int getDataBlock = -1;
  bool noLoginDialog = false;
  bool askWhenLacking = false;
  QString loginPurpose;
  QByteArray outputBuffer;
  QString outputError;
  int failedStatements = 0;
  // Whether the server writes values that the driver reads otherwise (ShownQuery wraps queries).
  bool serverWritesValues = false;
  // Whether the driver hands binary values asked for as text as their raw bytes (NoteRawBytes).
  bool binaryAsRawBytes = false;
  // psqlODBC: the driver's declare/fetch may be switched on for one query (TStreamedQuery).
  bool declareFetch = false;
  // SQLite3 ODBC opened with StepAPI=1 and static cursors by default (TStreamedQuery); mainSteps:
  // the main statement's cursor is forward-only (StaticMainCursor puts the static one back).
  bool sqliteSteps = false;
  bool mainSteps = false;
  bool streamedQueryRuns = false; // a TStreamedQuery made the main statement's cursor forward-only
  // The main statement's static cursor again after a streamed SQLite query, when the driver
  // manager takes it (the statement neither prepared nor open), and in auto-commit a query that
  // reads nothing run on it to end the streamed one and its read lock; called before the main
  // statement runs or is prepared and after its cursor is closed.
  void StaticMainCursor();
  // The connection string that opens a SQLite3 ODBC connection with its step API (see
  // TStreamedQuery); empty when the connection is to be made as it was (byString: connection is
  // the string given, else the data source name).
  QString SqliteStepConnection(const QString& connection, bool byString) const;
  // The description of the main statement's result as its statement has it, while that result
  // is read through ShownQuery; empty otherwise (every execution on the main statement, further
  // results and closing the cursor empty it).
  std::vector<TShownColumn> shownColumns;
  // ExecuteAsync's pages (ShownPages), and their end.
  std::unique_ptr<TRowPages> shownPages;
  void EndShownPages();
  // The pages of sql, run for it as ShownQuery wrote it (read, count: ShownQuery's wrapping of its
  // count columns; keptBytes: the reader's; known: what was read of its table for it, TRowPages'),
  // or none where its rows are not read in pages.
  std::unique_ptr<TRowPages> PagesOf(const QString& sql, const QString& run,
                                     const std::function<QString(qsizetype, const QString&)>& read, qsizetype count,
                                     int keptBytes, const TMariaKeyedTable* known = nullptr);
};

// Whether sql is one query that only reads: its first word (after comments and opening
// parentheses) SELECT, WITH, VALUES or TABLE, no second statement after a ";", no word that makes
// it write (INTO, INSERT, UPDATE, DELETE, MERGE, COPY) and no locking clause (FOR UPDATE, FOR
// SHARE, LOCK IN SHARE MODE). sql is read as the server reads it (options, SqlLexOptionsFor).
bool IsReadingQuery(const QString& sql, const TSqlLexOptions& options);

// Rows a block at a time where a driver keeps a whole result in client memory unless asked, so that
// a reader's memory is bounded by its block, not by the rows. Built on the thread that owns the
// connection right before sql (the text about to run) is executed on one of its statements, and
// destroyed once it has been executed; the rows are then fetched as usual. Per driver:
// - psqlODBC (UseDeclareFetch=0 by default reads the whole result): when sql is a reading query
//   (IsReadingQuery), the driver's declare/fetch is switched on for its execution only
//   (SQL_ATTR_PGOPT_USE_DECLAREFETCH): the driver declares a cursor for it and fetches the rows a
//   block (Fetch, 100 rows by default) at a time. Inside an open transaction the cursor is part of
//   it; in auto-commit the driver opens a transaction of its own for the cursor and ends it when
//   the cursor is closed, so a transaction, a commit or a lock means what it meant. Statements
//   that write or lock, and every other statement, run as before; so does a query that ends in a
//   line comment (the driver writes its FETCH after the query, on the same line) and every query
//   of a data source that has UseDeclareFetch=1 already.
// - SQLite3 ODBC (StepAPI=0 by default reads the whole result): the driver steps through a result
//   only on a connection opened with StepAPI=1, and there for every query whose statement has a
//   forward-only cursor, which is then every new statement's; a statement that opens with WITH or
//   PRAGMA runs only as its rows are fetched, so WITH ... INSERT would write nothing. Korvel opens
//   SQLite connections with StepAPI=1 and has the driver manager give every new statement a static
//   cursor (DMStmtAttr), so that every statement runs as on the default settings; when sql is a
//   reading query run on the main statement, that statement's cursor is made forward-only for its
//   execution and the driver steps through its rows (one row per fetch, in the connection's own
//   transaction: a read sees what the transaction wrote). The driver steps only in auto-commit,
//   for a query without parameters and one query at a time; otherwise, and on any other
//   statement, it reads as before. The driver manager takes a cursor type only while the
//   statement is neither prepared nor open (so ShownQuery and ExactQuery describe on a statement
//   of their own), and the driver leaves a query not stepped to its end holding SQLite's read lock
//   after its cursor is closed: the main statement gets its static cursor back, and such a query
//   is ended, when its cursor is closed (CloseCursor) or before it next runs or is prepared
//   (StaticMainCursor). A data source or connection string that asks for StepAPI=1 already, or
//   names attributes of the driver manager's own (DMStmtAttr and the like), is left as it is.
// - MariaDB Connector/ODBC before 3.1.17 (3.1.15 here) has nothing to ask: executing a statement
//   stores its whole result in client memory before SQLExecute returns (mysql_stmt_store_result;
//   mysql_store_result for a statement the server cannot prepare), whatever the statement's cursor
//   type and the connection's OPTION bits (NO_CACHE, 1048576, included), and it never opens a
//   server cursor. Its result streaming came with 3.1.17, for forward-only statements of a
//   connection made with NO_CACHE only, and there it refuses every other statement on the
//   connection until the streamed rows are read to their end. The bulk readers and the grids read a
//   plain select of a keyed InnoDB table a page of rows at a time instead (core/RowPages.h).
class TStreamedQuery {
public:
  // statement: where sql runs when it is not the main statement (only psqlODBC's correction,
  // which is the connection's, applies there). readInWindow: the rows are fetched by a window's own
  // thread (the query window's run). SQLite computes a stepped query's rows as they are fetched (a
  // WITH query wholly at its first fetch), where Stop cannot reach a fetch in progress: such a query
  // is read whole by the worker that executes it, which Stop interrupts.
  TStreamedQuery(TDirectDB* db, const QString& sql, SQLHSTMT statement = SQL_NULL_HSTMT, bool readInWindow = false);
  ~TStreamedQuery();
  TStreamedQuery(const TStreamedQuery&) = delete;
  TStreamedQuery& operator=(const TStreamedQuery&) = delete;

private:
  TDirectDB* db;
  bool on = false;       // psqlODBC's declare/fetch switched on
  bool stepping = false; // SQLite's main statement made forward-only
};

// Owns a statement handle: closes its cursor and frees it when it goes out of scope.
class TStatementGuard {
public:
  explicit TStatementGuard(SQLHSTMT st) : m_st(st) {}
  // A new statement on the connection; handle() is SQL_NULL_HSTMT when the driver refuses one.
  explicit TStatementGuard(TDirectDB* db);
  ~TStatementGuard();
  TStatementGuard(const TStatementGuard&) = delete;
  TStatementGuard& operator=(const TStatementGuard&) = delete;
  SQLHSTMT handle() const { return m_st; }
  // Runs sql, whose one parameter is bound to text (as SQL_VARCHAR); the driver's return code.
  SQLRETURN ExecWithText(const char* sql, const QByteArray& text);

private:
  SQLHSTMT m_st = SQL_NULL_HSTMT;
};

// Reads a result set as UTF-8 bytes and hands its rows out one at a time: the hot path of the
// result readers (grid fill, output file, exports, test data sources). Values follow the piece
// rules of TDirectDB::GetData with the given maximum length; with singlePiece a value is the first
// piece of pieceSize - 1 bytes only (no further pieces).
//
// Where it can, the reader fetches a block of rows per driver call: Begin binds every column once
// into column-wise row arrays of pieceSize bytes (SQL_ATTR_ROW_ARRAY_SIZE, SQL_ATTR_ROWS_FETCHED_PTR,
// SQL_ATTR_ROW_STATUS_PTR), and Fetch or FetchRow step through the block, so a caller keeps its
// one-row logic and sees the same values, NULLs, return codes and diagnostics as row by row. A
// value longer than its buffer is read again with SQLSetPos and SQLGetData, which the driver must
// allow inside a block (SQL_GD_BLOCK); a result that may need that on a driver without it (every
// reader but a single-piece one) is read one row per fetch, through bound buffers where the driver
// allows SQLGetData on bound columns (SQL_GD_BOUND), else with SQLGetData alone. When a block
// fails part way, the rows the driver delivered before the failing one are handed out first.
//
// The reader owns the statement's bindings and row-array attributes while it lives: it unbinds
// the columns and puts the attributes back as it found them when it is destroyed or Begins again,
// so the one-row readers of the same statement are untouched. Destroy it before the statement is
// freed. A reader belongs to the thread that uses its statement.
class TRowReader {
public:
  // The most a value read whole may hold (a value is longer only when memory would not take it).
  static constexpr int WholeValueBytes = std::numeric_limits<int>::max() / 2;
  // Rows per driver call unless SetBlockRows says otherwise, and the most memory one block takes.
  static constexpr int DefaultBlockRows = 500;
  static constexpr qsizetype MaxBlockBytes = 4 * 1024 * 1024;

  // The query that reads the values of sql whole (ExactSelect of core/ValueIO.h), for stmt of db
  // (the main statement when none): sql is prepared and described without a box (declared gets
  // one new record per column, the caller's), the wrapped query is tried, and sql itself comes
  // back when there is nothing to gain or the server refuses the wrapped one. withClass: values
  // read with their class where the server has one per value; tagged: the values of the query
  // returned carry it. With packed (and without class) the query reads in the packed form and
  // packed says, per column, whether its values come packed (Unpacked of core/ValueIO.h gives their
  // texts). With row (and with class), a SQLite query reads each row as one value
  // (SqliteRowSelect, which TSqliteRow takes apart) where SQLite takes it, and row says so. The
  // statement is left closed; the main statement of a connection where SQLite steps through
  // results is left unprepared (the query is described on a statement of its own: TStreamedQuery).
  static QString ExactQuery(TDirectDB* db, const QString& sql, QList<TDBFields*>* declared, bool* tagged,
                            bool withClass, SQLHSTMT stmt = SQL_NULL_HSTMT, std::vector<char>* packed = nullptr,
                            bool* row = nullptr);

  TRowReader(TDirectDB* db, int maxLength, SQLHSTMT stmt = SQL_NULL_HSTMT, bool singlePiece = false,
             int pieceSize = 1024);
  ~TRowReader();
  TRowReader(const TRowReader&) = delete;
  TRowReader& operator=(const TRowReader&) = delete;
  // Rows per driver call for the next Begin (1: one row per fetch); fewer are used when a block of
  // that many rows would take more than MaxBlockBytes.
  void SetBlockRows(int rows) { requestedBlockRows = std::max(rows, 1); }
  // Prepares for columnCount columns of the current result set.
  void Begin(int columnCount);
  // SQLFetch with the rules of TDirectDB::Fetch.
  bool Fetch();
  // SQLFetch's own return code for the next row; a success with information whose only records
  // are truncations of bound values counts as success (those values are read in full by Value).
  // Of a block, the first row carries the block's return code and the block's diagnostics are
  // still on the statement when it is returned; the later rows are SQL_SUCCESS, and a row the
  // driver marked failed is SQL_ERROR.
  SQLRETURN FetchRow();
  // The value of column (from 1) of the fetched row; valid until the next Fetch. A NULL is empty
  // with isNull set; a failed read is "Error" with failed set (diagnostics logged after
  // errorPrefix when one is set). Of the main statement's shown result (TDirectDB::ShownQuery),
  // the text shown: a packed value unpacked, raw bytes in hex digits (TShownColumn::TForm).
  QByteArrayView Value(int column, bool* isNull = nullptr, bool* failed = nullptr);
  // The same value as it is read, handed to put: a value that fits its buffer at once, a longer
  // one a piece at a time (pieces of at most PieceBytes), never held whole; the value is read
  // once (Value of the column is then empty until the next fetch). put returns false to stop.
  // False when the read failed (failed set, diagnostics logged as Value logs them) or put stopped.
  // Not for a shown result: the value comes as the driver hands it.
  static constexpr qsizetype PieceBytes = 1 << 20;
  bool ValueInPieces(int column, const std::function<bool(QByteArrayView)>& put, bool* isNull = nullptr,
                     bool* failed = nullptr);
  const char* errorPrefix = nullptr;
  int ColumnCount() const { return columns; }
  // Rows per driver call of the current result set: 1 when it is read row by row.
  int BlockRows() const { return blockRows; }
  // The result is the first page of pages (core/RowPages.h; none when null): at the end of each
  // page's rows the reader has the next one run on its statement and goes on with its rows, so that
  // the pages' rows come as one result; a page that fails to run is a failed fetch, with the
  // statement's diagnostics. pages must outlive the reading.
  void SetPages(TRowPages* p) { pages = p; }

private:
  // The value of column as the driver hands it; cut: only its start was kept (maxLength, a single
  // piece).
  QByteArrayView ValueAsRead(int column, bool* isNull, bool* failed, bool* cut = nullptr);
  // One-row reading (bound or not) and its fetch.
  void BeginOneRow();
  SQLRETURN FetchOneRow();
  // The next row, of the next page where the page's rows are out (pages).
  SQLRETURN NextRow();
  // Tells pages the bytes of the row handed out last, once.
  void TellRowBytes();
  // Block reading: binds the row arrays and sets the attributes (false: nothing changed).
  bool BeginBlocks(int rows);
  SQLRETURN FetchFromBlock();
  // Unbinds and puts the statement's attributes back.
  void Restore();
  // The leading run of delivered rows of the block in rowStatus.
  int DeliveredRows(SQLULEN reported) const;
  // True when every diagnostic record of the statement is a truncation (01004).
  bool OnlyTruncations() const;

  TDirectDB* db;
  SQLHSTMT stmt;
  int maxLength;
  bool singlePiece;
  int pieceSize;
  int requestedBlockRows = DefaultBlockRows;
  TRowPages* pages = nullptr;
  bool rowOut = false;   // a row of pages was handed out whose bytes are not told yet
  int columns = 0;
  bool bound = false;
  std::vector<char> buffers;      // one row: pieceSize bytes per column
  std::vector<SQLLEN> indicators; // one row: one per column
  std::vector<QByteArray> values; // per column: the value read with SQLGetData
  std::vector<char> valueCut;     // per column: its value read with SQLGetData is only its start
  std::vector<char> piece;        // a piece of a value read in pieces (ValueInPieces)
  std::vector<signed char> state; // per column: 0 not read, 1 from the buffer, 2 in values
  // Of a shown result: per column its TShownColumn::TForm (empty when every value is shown as read)
  // and the text made of its value.
  std::vector<char> forms;
  std::vector<QByteArray> shownText;

  // Blocks: column c of block row r is at blockBuffers + (c * blockRows + r) * pieceSize, its
  // indicator at blockIndicators[c * blockRows + r].
  int blockRows = 1;
  std::unique_ptr<char[]> blockBuffers;
  std::vector<SQLLEN> blockIndicators;
  std::vector<SQLUSMALLINT> rowStatus;
  SQLULEN rowsFetched = 0;
  int rowsInBlock = 0;   // rows of the current block that are handed out
  int current = -1;      // the block row handed out last
  int positioned = -1;   // the block row SQLSetPos last moved to
  SQLRETURN blockEnd = SQL_SUCCESS; // after the block's rows: SQL_ERROR when it failed part way
  bool attributesSet = false;
  SQLULEN savedArraySize = 1;
  SQLULEN savedBindType = SQL_BIND_BY_COLUMN;
  SQLPOINTER savedFetchedPtr = nullptr;
  SQLPOINTER savedStatusPtr = nullptr;
};
