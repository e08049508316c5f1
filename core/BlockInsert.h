#pragma once
// TBlockInsert: inserts rows into one table of a connection many rows per statement, and still
// finds every row that fails. The table transfer, export into a table and test data generation
// put their rows through it.
//
// Statements. For a block of n rows it prepares
//     INSERT INTO owner.table (c1, c2, ...) VALUES (?, ?, ...), (?, ?, ...), ...
// once per block size: the full block, and the short last block when one comes (a short block of
// another size prepares again). Owner, table and columns are written apart through the
// connection's TSqlText. The rows of a block are limited so that a statement holds at most
// MaxParameters(dbms) parameters (PostgreSQL 7498 through psqlODBC, SQLite 999, others 2000) and at most the
// rows asked for. A block statement is one statement: it lands whole or not at all, where the
// table can take a statement back (below).
//
// Failures. Every statement is checked by TRowChange (RowChange.h): its return code, the
// diagnostics that tell of a value the server altered, and its row count. A block whose check
// fails (refused, a value altered, fewer rows than sent) or whose commit fails is taken back and
// sent again one row at a time with the one-row statement (the same text with one VALUES group):
// the rows that pass land, and each row that fails is taken back and reported through the
// TRowFailed callback with the server's text, in row order. The callback returns false to stop
// (the caller's error limit): the rows after it are not sent.
//
// Nothing is sent again before it is known what landed. A table that cannot take a statement back
// (on MariaDB and MySQL a table whose engine has no transactions, MyISAM, Aria, MEMORY, or one
// whose engine the catalog does not tell, e.g. a view; Prepare asks information_schema once) takes
// its rows one at a time, each checked: a row that failed there but stands in the table as the
// server kept it (a value cut) is reported so, and counted in standing. A block that could not be
// taken back (the server kept some of it, or the rollback failed: a COMMIT whose answer was lost)
// is not sent again: each of its rows is reported as one that may be in the table, and counted in
// unknown, every one of them however early the callback says stop (they were all sent); a table
// that kept a block so takes its later rows one at a time. A row sent alone to a table that cannot
// take it back as the connection went (TRowChange's lost) may be in the table too.
//
// A value given apart with castText goes in as CAST(? AS TEXT): its
// bytes, which the server keeps as a text whole (the SQLite driver writes a bound text only up to
// its first NUL byte). Its row goes with a one-row statement of its own, prepared for the columns
// so cast (kept for the next row cast alike).
//
// Long values. A column marked atExec is sent at execution (SQLPutData in pieces): its indicator
// holds SQL_DATA_AT_EXEC or SQL_LEN_DATA_AT_EXEC(length) (or SQL_NULL_DATA), and the TPutData
// callback sends the value of that row when the driver asks. With such a column every row goes
// on its own with the one-row statement. A single value given apart (InsertRow) may go at
// execution too (TValue::atExec): a long value read from its source in pieces as the driver asks
// for them, never held whole.
//
// Large objects. Into PostgreSQL a single value given apart may be assembled by the server instead
// (TValue::largeObject): psqlODBC holds a value sent at execution whole in its own buffer, again in
// its conversion and once more in libpq's message, several times its size while the statement runs.
// Before the row's statement runs, the TPutPieces callback hands the value in pieces; the first
// makes a large object (lo_from_bytea), each later one is written after it (lo_put), each piece a
// bound parameter of its own size. The statement then reads the value from the object in the
// server, pg_catalog.lo_get(?) for bytes and pg_catalog.convert_from(pg_catalog.lo_get(?), 'UTF8') for a
// text (which refuses bytes that are no UTF-8, as a bound text is refused), the object's oid bound,
// cast to the column's type where it needs one (SetObjectCast: CAST(... AS "owner"."type")); and
// the object is removed (lo_unlink) before the row's point is kept. All of it runs after the row's point is set
// (Transactions below), so a row that fails at any step takes its object back with it, and nothing
// of a row is committed with an object left over. Only for a target column that takes the
// expression as it takes the bound value (LargeObjectTargets tells which and the cast they need)
// and a server that lets the user make them (TakesLargeObjects).
//
// Bytes. The SQLite driver reads the length of a parameter bound as bytes (SQL_C_BINARY, or a
// binary SQL type) at a statement's first execution and sends that length at every later one: a
// block statement that runs again on it has those parameters bound again first, so each value
// goes with its own length. (A one-row statement is bound anew for every row.)
//
// Buffers. The caller owns the values: column-wise arrays, the value of row r of column c at
// c.values + r * c.width (width bytes, the buffer length given to the driver) and its length
// or indicator at c.indicators[r]. They must hold blockRows rows, stay at their addresses while
// the TBlockInsert lives (statements are bound to them once), and hold the rows when Insert is
// called. Nothing is converted here: C type, SQL type, column size and digits go to
// SQLBindParameter as given.
//
// Transactions. With auto-commit on, each block (each row of a block sent again) commits on its
// own, as it would in auto-commit, and auto-commit is on again after each Insert; but between
// BeginRun and EndRun (or the destruction), for a caller that uses the connection for nothing else
// meanwhile, it stays off from the first Insert to the end of the run, each block still committing
// on its own: a block then costs MariaDB no statement to open its transaction.
// Inside the caller's transaction each statement gets a savepoint to go back to, so what the
// caller ran before stays. A commit or release that fails is rolled back at once (TRowChange), so
// a row reported failed is never committed later with another row. Two objects on one connection
// that take turns (two sets of buffers, one filled while the other's block is sent) make one run
// when the second shares the first's check (ShareRun): one set of points, one auto-commit held off.
//
// The object allocates statements of its own on the connection and frees them when destroyed;
// it belongs to the thread that uses the connection. It shows no box: the driver's texts go to
// LastError and TRowFailed. Depends on QtCore and ODBC only.
#include <sql.h>
#include <sqlext.h>

#include <QHash>
#include <QList>
#include <QString>

#include "core/RowChange.h"
#include "core/ValueIO.h"

#include <functional>
#include <memory>
#include <vector>

class TDirectDB;

class TBlockInsert {
public:
  // One column of the INSERT and its buffers (owned by the caller).
  struct TColumn {
    QString name;                   // the column's name as the catalog gives it, unquoted
    SQLSMALLINT cType = SQL_C_CHAR;
    SQLSMALLINT sqlType = SQL_VARCHAR;
    SQLULEN columnSize = 0;
    SQLSMALLINT digits = 0;
    char* values = nullptr;         // blockRows values of width bytes each
    SQLLEN width = 0;
    SQLLEN* indicators = nullptr;   // blockRows lengths or indicators
    bool atExec = false;            // sent in pieces at execution through TPutData
  };
  // row: the row of the block (from 0); message: the driver's text. Returns false to stop.
  using TRowFailed = std::function<bool(int row, const QString& message)>;
  // Sends the value of column (from 0) of row with SQLPutData on statement; false with message
  // on failure (the row then fails).
  using TPutData = std::function<bool(int row, int column, SQLHSTMT statement, QString& message)>;
  // A value of one row given apart from the block buffers (InsertRow), in the column's C and SQL
  // type or in the ones given (a value whose form differs from its column's, e.g. an integer into
  // an untyped SQLite column next to texts).
  struct TValue {
    SQLPOINTER value = nullptr;
    SQLLEN width = 0;
    SQLLEN* indicator = nullptr;
    SQLSMALLINT cType = 0;   // 0: the column's
    SQLSMALLINT sqlType = 0; // 0: the column's
    bool castText = false;   // the parameter is CAST(? AS TEXT) (see the top of this file)
    bool atExec = false;     // sent at execution through TPutData; indicator: SQL_DATA_AT_EXEC
    // PostgreSQL: 't' a text, 'b' bytes put into a large object through TPutPieces before the row's
    // statement runs, which reads it there (see the top of this file); value only says the value
    // is given apart.
    char largeObject = 0;
  };
  // Sends the next piece of a value put into a large object; false with the server's text.
  using TSend = std::function<bool(const char* bytes, qsizetype size, QString& message)>;
  // Hands the value of column (from 0) of row to send, piece after piece; false with message on
  // failure (the row then fails).
  using TPutPieces = std::function<bool(int row, int column, const TSend& send, QString& message)>;
  // The value of a row given apart in the form BindFor chose, from its own storage: an integer or
  // a double as itself (integer, real), any other as bytes (length of them in *length): a text
  // the driver would cut at a NUL as bytes under CAST(? AS TEXT), a text or bytes in their own C
  // type where the column is bound as another (columnCType), else as the column is.
  static TValue ValueApart(TBindForm form, qint64* integer, double* real, const char* bytes, SQLLEN* length,
                           SQLSMALLINT columnCType);

  // What one Insert did.
  struct TResult {
    int inserted = 0;   // rows that landed as sent
    int failed = 0;     // rows reported through TRowFailed, among them:
    int standing = 0;   //   rows in the table as the server kept them (it could not take them back)
    int unknown = 0;    //   rows that may be in the table (they could not be taken back)
    bool stopped = false; // the callback asked to stop; rows after the last failed one were not sent
                          // (after the last row that may be in the table: all of its block was)
  };

  // The most parameters one statement takes on a server (SQL_DBMS_NAME).
  static int MaxParameters(const QString& dbmsName);
  static constexpr int DefaultBlockRows = 250;

  // db: an open connection (not owned; outlives this). At most blockRows rows per statement,
  // fewer when the parameter limit says so (BlockRows tells).
  TBlockInsert(TDirectDB* db, const QString& owner, const QString& table, QList<TColumn> columns,
               int blockRows = DefaultBlockRows);
  ~TBlockInsert();
  TBlockInsert(const TBlockInsert&) = delete;
  TBlockInsert& operator=(const TBlockInsert&) = delete;

  void SetRowFailed(TRowFailed callback) { rowFailed = std::move(callback); }
  void SetPutData(TPutData callback) { putData = std::move(callback); }
  void SetPutPieces(TPutPieces callback) { putPieces = std::move(callback); }
  // The type a value of column (from 0) read from a large object is cast to, owner and name as
  // the catalog keeps them (LargeObjectTargets); none by default. Before the statement that reads
  // it is prepared.
  void SetObjectCast(int column, const QString& typeOwner, const QString& type);
  // Whether the PostgreSQL server of db lets the user make, write, read and remove large objects
  // (the functions are there and the user may run them), and text: whether the connection's
  // client encoding is UTF-8, the bytes of a text put into one. A query that cannot fail, so that it
  // may run inside the caller's transaction.
  static bool TakesLargeObjects(TDirectDB* db, bool& text);
  // A PostgreSQL column that takes a value read from a large object as it takes the value bound
  // whole: kind 't' a text, 'b' bytes; the type the value is cast to (empty: none).
  struct TObjectTarget {
    char kind = 0;
    QString castOwner, cast;
  };
  // The columns of owner.table (the table the statement's name finds) that take such values, by
  // name. A column's type, a domain's the type at the bottom of its domains (a domain's own cast
  // cuts a value to its length without a word; assigned to the column the value is checked as a
  // bound one is): text, varchar and bytea take the value as read; bpchar, json, jsonb, xml, citext,
  // an enum and an array take the text cast to their type, whose reading of a text is the type's
  // input, as a bound value's is. The cast names no length: the column's own length is checked as
  // the value is assigned to it, and a longer value refused. Empty on failure (a query that fails
  // on no server).
  static QHash<QString, TObjectTarget> LargeObjectTargets(TDirectDB* db, const QString& owner, const QString& table);

  // Prepares the one-row and the full-block statements and asks whether the table can take a
  // statement back; false with LastError when the server refuses them (an unknown table or column).
  bool Prepare();
  // Whether rows go in blocks: the table can take a statement back (see the top of this file).
  bool InBlocks() const { return takesBack && blockRows > 1; }
  // The rows the buffers must hold: 1 with an atExec column, else at most the rows asked for.
  int BlockRows() const { return blockRows; }
  // The one-row statement's text (for logs and messages).
  QString RowStatement() const { return StatementText(1); }
  QString StatementText(int rows) const { return StatementText(rows, {}); }
  QString LastError() const { return lastError; }

  // A run of Inserts (see Transactions at the top of this file).
  void BeginRun();
  // Runs this object's statements through the check and points of other (on the same connection),
  // so that the two take turns in one run (before the first Insert); a table found to keep what it
  // cannot take back takes its rows one at a time from either. Each must outlive the other's use.
  void ShareRun(TBlockInsert& other);
  void EndRun();
  // Inserts rows [0, count) of the buffers (count <= BlockRows()).
  TResult Insert(int count);
  // Inserts one row whose values are given apart (one per column, in column order); a value
  // with a null pointer is taken from row `row` of the buffers. Failure goes to TRowFailed with
  // row. Used for a row whose value did not fit its buffer.
  TResult InsertRow(int row, const std::vector<TValue>& values);

private:
  struct TStatement {
    SQLHSTMT handle = SQL_NULL_HSTMT;
    int rows = 0;
    bool executed = false; // run since its parameters were bound
  };
  // The statement of rows rows; the parameters of the columns marked in forms (one per column,
  // none: no column): 'c' in CAST(? AS TEXT), 't' and 'b' read from a large object.
  QString StatementText(int rows, const std::vector<char>& forms) const;
  bool PrepareStatement(TStatement& s, int rows, const std::vector<char>& forms = {});
  // Puts the value of column c of row into a large object (objectIds[c]); false with message.
  bool PutLargeObject(int row, int c, QString& message);
  // Runs statement s of text sql (prepared on first use) with its parameters bound by bind; false
  // with message. With id, the first value of its one row.
  bool RunOwn(SQLHSTMT& s, const char* sql, const std::function<bool(SQLHSTMT)>& bind, qint64* id, QString& message);
  // Binds the buffers to the parameters of block statement s (with bytesOnly, only the columns that
  // go as bytes); false when the driver refuses one.
  bool BindBlock(TStatement& s, bool bytesOnly);
  void FreeStatement(TStatement& s);
  // Binds row `row` of the buffers (or the given values) to the one-row statement stmt.
  bool BindRow(SQLHSTMT stmt, int row, const std::vector<TValue>* values);
  // Runs the one-row statement for row (the given values, or the buffers' with none); false when
  // it failed (reported).
  bool ExecuteRow(int row, const std::vector<TValue>* values, TResult& result);
  // The one-row statement for values: one, or the one with their cast columns (prepared when the
  // casts differ from the last); SQL_NULL_HSTMT with message when it cannot be prepared.
  SQLHSTMT RowStatementFor(const std::vector<TValue>* values, QString& message);
  // SQLExecute with the data-at-execution exchange; its return code, SQL_ERROR with message when a
  // long value could not be sent.
  SQLRETURN Execute(SQLHSTMT stmt, int row, QString& message);
  // SQLExecute and the data-at-execution exchange alone.
  SQLRETURN RunStatement(SQLHSTMT stmt, int row, QString& message);
  // Execute and the check of what it changed (TRowChange) for a statement of rows rows.
  TRowChange::TVerdict Run(SQLHSTMT stmt, int row, int rows);
  QString Diagnostics(SQLSMALLINT handleType, SQLHANDLE handle) const;
  // Whether the server can take back a statement into the table (its engine has transactions).
  bool TableTakesBack();

  TDirectDB* db;
  QString owner, table;
  QList<TColumn> columns;
  int blockRows = 1;
  bool anyAtExec = false;
  std::vector<char> execColumns;   // per column: the statement bound last sends it at execution
  bool rebindBytes = false; // the columns that go as bytes are bound again before a block runs again
  bool takesBack = true;           // blocks are sent; false: every row goes on its own
  bool inRun = false;              // between BeginRun and EndRun
  TBlockInsert* partner = nullptr; // the other object of a shared run (ShareRun)
  TStatement one, full, shortBlock;
  TStatement castRow;              // the one-row statement with the forms of castColumns
  std::vector<char> castColumns;
  std::vector<char> objectColumns; // per column: the statement bound last reads it from a large object
  std::vector<qint64> objectIds;   // per column: the large object of the row being sent
  std::vector<std::pair<QString, QString>> objectCasts; // per column: the type's owner and name (SetObjectCast)
  SQLLEN objectIdLength = sizeof(qint64);
  SQLHSTMT makeObject = SQL_NULL_HSTMT, writeObject = SQL_NULL_HSTMT, removeObject = SQL_NULL_HSTMT;
  std::shared_ptr<TRowChange> change; // shared by the objects of one run (ShareRun)
  TRowFailed rowFailed;
  TPutData putData;
  TPutPieces putPieces;
  QString lastError;
};
