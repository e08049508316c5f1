#pragma once
// TXFerData: one run of an export template (TExpFmt). A text template ('1') writes the rows of its
// query into a delimited or fixed-width text file; a table template ('0') copies them into a table
// of another (or the same) data source through its prepared INSERT. The run opens and frees both
// connections itself (silent), appends what goes wrong to the error log beside the template (its
// path with the extension ".err", mode 0600), and reports progress to an optional progress window
// with WM_JOB_STATUS (wParam 1 "Records exported so far: " every 100 rows, wParam 2 the completion
// text). It runs on the GUI thread and lets pending messages run while rows move.
//
// The bytes move without conversions: text export reads through TRowReader (bound buffers, long
// values in pieces) and writes UTF-8 through a TSafeFileWriter, so an existing file is replaced
// only when the export has been written whole and every row was fetched (a value whose read fails,
// at its start or part way, goes to the logs and its row is written with what was read, the row's
// later fields empty; the run goes on and reports failure). A table transfer fetches
// the source rows into column-wise block buffers and inserts each block with one multi-row
// INSERT (TBlockInsert, built from the template's owner, table and column names); a block that
// fails goes again row by row, so every failed row is still counted and logged, and the error
// limit ("MaxErrorsInExport") stops the run at the same row as it would row by row. Each block
// commits on its own (TBlockInsert); a target table that cannot take a statement back takes its
// rows one at a time. Into MariaDB (and MySQL), whose server takes about as long over a block as
// the program over reading the next, the blocks go through a thread of their own (TSerialWorker):
// two sets of block buffers (in the bytes of one), the next block read into one while the other's
// is sent; what the sent block did is taken in (failed rows logged and counted, in row order, the
// error limit applied) before anything else is logged or sent, so the logs, counts and the row
// the limit stops at are those of a run without the thread; only more rows read may go unsent.
// The error log's last lines before "Transfer complete." or "Transfer failed." say how many rows
// landed and how many failed (and of those, how many are in the table as the server changed them
// or may be in it: a row sent whose COMMIT may have been done is never counted as not sent), and,
// when the run stopped before the rows it read were all sent (the error limit, at the source's
// end too) or before the source's end, how many rows it had read and not sent. A source whose
// connection is lost ends the run at once, aloud, with how many rows were read (the rows read go). Long columns (SQL_LONGVARCHAR, SQL_LONGVARBINARY) have a buffer of their own too:
// their values go in the block like any other. A SQLite source steps through its rows as they
// move (TStreamedQuery), its query described on a statement of its own; where the target has a
// database file of the source's, the source is read whole, as the stepping read's lock would keep
// the target's writes from committing.
//
// Values land whole or their row fails: a value longer than its buffer (the driver reports a
// size smaller than the value, or a long value past its buffer) is read whole and its row
// inserted on its own; when it cannot be read whole the row fails and counts against the error
// limit. A value past its buffer that its target column takes as it comes goes in that row at
// execution instead, read from the source a piece at a time as the target's driver asks for it
// (StreamsInPieces): the program never holds it whole. Into a PostgreSQL column that takes it as
// it takes a bound value (text, varchar, bytea, and, cast to their type, the types that read a
// text by their input) such a value past LongValueApartBytes goes instead into a large object the server
// assembles a piece at a time and the row's INSERT reads (AssemblesOnServer, TBlockInsert's large
// objects), which psqlODBC does not gather whole as it gathers a value put in pieces. A PostgreSQL table's values past
// LongValueApartBytes do not come with its rows at all (a plain select of the table's columns, in
// a transfer and in a text export): they are read apart, a slice at a time, by a statement of their
// own in the rows' snapshot (core/LongValues.h), and go to the target or the file as they come; a
// value whose row is gone or has changed fails its row aloud. A row the target refuses, or in which it
// would alter a value, fails (TRowChange); so does a row with a value that its target column's
// declared type (read once from the server's catalog) would round, cut or read as another value
// without a word (BindFor). Date, time and
// timestamp columns move as ODBC date-time structures. NULL is told by the indicator. A MariaDB
// source with a TIMESTAMP column is read in UTC (core/SessionZone.h), and so is a MariaDB target
// session where such values go into its TIMESTAMP columns, each session's zone put back after: in
// a zone whose clocks go back, one local time names two instants. The TIMESTAMP's instant then
// lands in a column without a zone (a DATETIME, a PostgreSQL timestamp) as its time in UTC.
//
// Calling order: construct, Transfer once with a template that ReadFromFile has filled, destroy.
// Each side connects with the template's own login values as they stand, whoever runs it. Only an
// attended run asks, and only for what the template lacks: when a side's values name no data
// source or do not connect, the login dialog says which side it is for ("transfer source",
// "transfer target") and shows that side's data source and user (core/TemplateSide, shared by
// every runner of a saved template); a side that fails is named in the failure text. Unattended
// (SetUnattended), the run shows no box and no login dialog, and what a box would say goes to the
// logs.
#include "core/BlockInsert.h"
#include "core/LongValues.h"
#include "core/SerialWorker.h"
#include "core/TemplateSide.h"
#include "core/Todbc.h"
#include "core/ValueIO.h"
#include "export/XferdataFmt.h"

#include <sql.h>
#include <sqlext.h>

#include <QElapsedTimer>
#include <QHash>
#include <QList>
#include <QPointer>
#include <QString>

#include <exception>
#include <memory>
#include <utility>
#include <vector>

class QFile;
class QObject;
class TDBFields;
class TDBTableHolder;
class TRowPages;
class TRowReader;
class TUtcSession;

class TXFerData {
public:
  // Values longer than their buffers are read whole in pieces: the first of this many bytes, later
  // ones in buffers that grow to at most MaxPieceSize.
  static constexpr int PieceSize = 65536;
  static constexpr int MaxPieceSize = 16 * 1024 * 1024;
  // A value past its buffer that its target column takes as it comes (text into a column of
  // texts, bytes into one of bytes; StreamsInPieces) goes at execution in pieces of a sixteenth
  // of it, from PieceSize up to this many bytes, each read from the source as the target's driver
  // asks for it: it is never held whole. (The SQLite driver goes over the rest of a value at each
  // read: pieces stay few.)
  static constexpr int StreamPieceSize = 8 * 1024 * 1024;
  // At most this many rows move in one block (fewer when the target's parameter limit says so),
  // and a block takes about this many bytes of buffers at most.
  static constexpr int MaxBlockRows = 500;
  static constexpr qint64 MaxBlockBytes = 8ll * 1024 * 1024;
  // What the login dialog says when it asks for a side of the run.
  static inline const QString& SourcePurpose = SidePurpose::TransferSource;
  static inline const QString& TargetPurpose = SidePurpose::TransferTarget;

  // The window may be none; no connection is made yet.
  explicit TXFerData(QObject* progressWindow);
  ~TXFerData();
  TXFerData(const TXFerData&) = delete;
  TXFerData& operator=(const TXFerData&) = delete;

  // Runs the template; true when the run completed without a failure of any kind (no failed row,
  // no failed read, a complete output file).
  bool Transfer(TExpFmt* fmt);
  // Appends one line (date and time, "; ", text, CR LF) to the error log when the run has one.
  void WriteErrorLog(const QString& text);

  void SetUnattended(bool on) { m_unattended = on; }
  // Asks the run in progress to stop after the row it is moving (called from a handler that runs
  // while the run lets messages through). A text file is then not written; the rows already in a
  // table stay. The run reports failure.
  void Stop() { m_cancelled = true; m_stop = true; }
  bool IsCancelled() const { return m_cancelled; }
  // The most rows a table transfer moves in one block; 1 moves them one at a time.
  void SetMaxBlockRows(int rows) { m_maxBlockRows = rows < 1 ? 1 : rows; }

  // ---- What the run did
  // Rows written to the text file, or handed to the INSERT (failed ones included).
  qint64 GetRowCount() const { return m_rowCount; }
  // Failed rows: failed fetches and inserts, and text rows with a value that could not be read.
  qint64 GetErrorCount() const { return m_errorCount; }
  // Values cut (to a buffer or a column width) or with line breaks and tabs replaced.
  qint64 GetCutCount() const { return m_cutCount; }
  qint64 GetReplacedCount() const { return m_replacedCount; }
  // Rows that landed: inserted into the table as sent (a table transfer), or written with all
  // their values (a text export).
  qint64 GetLandedCount() const { return m_fmt && m_fmt->GetKind() == TExpFmt::KindText ? m_rowCount - m_errorCount : m_landed; }
  // A table transfer that ended before the source's last row was sent (the error limit, Stop, a
  // lost source), and the rows it had read that were neither inserted nor failed (failed rows
  // include those that may be in the table: a row sent is never counted here).
  bool StoppedEarly() const { return m_tableRun && (!m_readAll || GetUnsentCount() > 0); }
  qint64 GetUnsentCount() const { return m_rowCount - m_landed - m_insertFailures; }
  // The source's connection was lost: the run ended there, its rows read sent.
  bool SourceLost() const { return m_sourceLost; }
  // Whether the last table transfer moved its rows in blocks.
  bool UsedBlocks() const { return m_blockRows > 1 && m_inBlocks; }
  QString GetErrorLogName() const { return m_logName; }
  // Why the error log could not be opened or written ("" when every line went into it).
  QString GetErrorLogProblem() const { return m_logProblem; }
  // The first failure of the run in one text ("" when none), for a caller without a window.
  QString GetFailureText() const { return m_failure; }

  // The diagnostics of the connection's last read, as GetErrorText renders them (one line each).
  static QString DiagnosticText(const TDirectDB* db);

private:
  struct TBinding;

  bool Connect();
  // One side's connection from the template's login values (see the top of this file).
  std::unique_ptr<TDirectDB> ConnectSide(const QString& purpose, const QString& user, const QString& password,
                                         const QString& dsn) const;
  bool ExportToTextFile();
  bool TransferToTable();
  // Frees what a table transfer set up on the connections (the source's pages and its reading
  // apart, the runner, the target's statements); the connections themselves stay.
  void EndTableRun();
  // Sets the sessions to UTC where MariaDB TIMESTAMPs move (m_sourceUtc, m_targetUtc); EndTableRun puts them back.
  void ReadInstantsInUtc();
  bool LongDataAtEnd() const;
  // Finds the target column of each field record; false when a transferred one has none.
  bool MatchTargetColumns();
  // Binds the source columns to the block buffers and prepares the block insert; the number of
  // transferred columns, 0 on failure.
  int BindIOColumn();
  void RowLoop();
  // Reads the fetched row's ordinary values into block row slot; a value longer than its buffer
  // is read whole into its binding (overlong set). False (logged) when a value cannot be read.
  bool ReadRow(int slot, bool& overlong);
  bool HasOverlong(const TBinding& b, int row) const;
  bool ReadValueWhole(SQLHSTMT src, int column, SQLSMALLINT cType, QByteArray& out);
  // A table source's values read apart from its rows (core/LongValues.h): the plan of the reading
  // query, its snapshot and its reader of slices, for the source's query; false when it reads as
  // before. The fetched row's locator and lengths are read by ApartRow.
  bool BeginApart(const QString& sql, const QList<TDBFields*>& columns, bool withClass, TValueServer target,
                  bool rows = false);
  void EndApart();
  // Appends the rest of the value being read apart to out; false (m_needDataText) when it could
  // not be read whole.
  bool ReadApartRest(QByteArray& out);
  // The row's last value read, b, as a text or blob cell of its first piece in slot (room: the
  // piece's bytes, buffer: where they are), for the ways a long value goes; false where it is not
  // that value (reading another column of the row would end its reading) or not a text or blob.
  bool LongValueHead(const TBinding& b, int slot, TValueCell& head, SQLLEN& room, const char*& buffer) const;
  // Whether the value of b in block row slot, longer than its buffer, goes to its target in
  // pieces (StreamPieceSize): the row's last value read, of a class and form the target column
  // takes as it comes (its first piece says so: BindFor of it), with no check of the declared type
  // that needs the whole value (decimals, characters, fraction digits, fixed bytes); a text that
  // may hold a NUL byte past its first piece (MariaDB's) goes so only into MariaDB. Any other value
  // is read whole (ReadValueWhole) and checked as it is.
  bool StreamsInPieces(TBinding& b, int slot);
  // Whether that value goes instead into a large object that the PostgreSQL server assembles and
  // the row's statement reads (TBlockInsert's large objects), so that neither the program nor the
  // target's driver holds it whole: a value past LongValueApartBytes, the row's last read, of a
  // text that is no hex digits into a column that takes a text so, or of bytes into one that takes
  // bytes (TBlockInsert::LargeObjectTargets), where the server lets the user make large objects
  // (TakesLargeObjects). Its checks go as it is sent (PutLongValue).
  bool AssemblesOnServer(TBinding& b, int slot);
  // Sends the value of b (its first piece in block row slot, its rest read from the source)
  // through send (SQLPutData, or a large object's pieces); false with message when it could not
  // be read or sent, or, into a large object, when BindFor would refuse the text (the row fails).
  bool PutLongValue(TBinding& b, int slot, const TBlockInsert::TSend& send, QString& message);
  // Brings the value of b in block row slot (or in b.whole) into the form its target takes (see
  // ValueIO.h): the class taken off, a double's digits, a blob's bytes; a value in another form
  // than its column's is kept apart (b.isAlone). False (logged) when the target cannot hold it.
  bool SettleValue(TBinding& b, int slot);
  // The form a read value of b takes into its target (BindFor) and its bytes in that form (in
  // made where they are made anew; a value read whole that comes in hex digits is decoded in
  // b.whole). False (logged) when the target cannot hold it.
  bool FormOfValue(TBinding& b, const TValueCell& cell, QByteArray& made, TBindForm& form, QByteArrayView& bytes);
  // Inserts the row of block slot slot (of either set) on its own, its values longer than their
  // buffers read whole first.
  void InsertOneRow(int slot);
  // Sends rows [0, count) of the set being filled: at once, or through the runner, the block
  // before it taken in first (Land); with the error limit reached by then, they are not sent.
  void SendBlock(int count);
  // Waits for the block the runner sends, if any, and takes in what it did.
  void Land();
  // Logs and counts a row of set set that failed; true to go on (the error limit not reached).
  bool InsertFailed(int set, int row, const QString& message);
  // Counts a failed row; true when the error limit is reached (told once).
  bool RowFailed();
  // After a failed read of the source: when its connection is gone, ends the reading aloud once
  // (text: the driver's) and returns true.
  bool SourceLost(const QString& text);
  void CountRowHandedOver();
  // Adds what an insert did to the run's counts.
  void Inserted(const TBlockInsert::TResult& result);
  // The table transfer's last lines in both logs: rows landed and failed, and where it stopped.
  void TableSummary();
  // Sends wParam 2.
  void SendCompletion(qint64 landed);

  // Logs text to the debug log and the error log, and keeps the run's first failure.
  void Failure(const QString& text);
  void LogBoth(const QString& text);
  void Progress(unsigned wParam, const QString& text);
  void PumpMessages();
  QString ElapsedText() const;
  // The information box of an attended run (the text is logged by the caller).
  void Notice(const QString& text);

  QPointer<QObject> m_progress;
  TExpFmt* m_fmt = nullptr;
  std::unique_ptr<QFile> m_log;
  QString m_logName;
  bool m_logFailed = false;
  QString m_logProblem;                       // why the log could not be opened or written
  bool m_unattended = false;
  std::unique_ptr<TDirectDB> m_source;
  std::unique_ptr<TDirectDB> m_target;
  std::unique_ptr<TUtcSession> m_sourceUtc;  // the sessions read and write instants in UTC during a table run
  std::unique_ptr<TUtcSession> m_targetUtc;
  TApartPlan m_apart;                         // the source's long values read apart (any())
  std::unique_ptr<TRowPages> m_pages; // the table transfer's source rows a page at a time (core/RowPages.h)
  std::unique_ptr<TApartSnapshot> m_apartSnapshot;
  std::unique_ptr<TLongValueReader> m_apartReader;
  QByteArray m_apartRow;                      // the fetched row's locator
  std::vector<TApartValue> m_apartValues;     // per source column: its value in the fetched row read apart
  QByteArray m_apartText;                     // the text of a column of the row's locator as read
  QList<TDBFields*> m_sourceColumns;          // owned
  std::unique_ptr<TDBTableHolder> m_table;    // the target table and its columns
  std::vector<TDBFields*> m_targetColumns;    // per field record: its target column, or none
  QHash<QString, TDeclaredType> m_declared;   // the target columns' declared types, by name (where read)
  std::vector<std::unique_ptr<TBinding>> m_bindings;
  std::unique_ptr<TBlockInsert> m_insert;      // the rows of set 0 (and the only set without the runner)
  std::unique_ptr<TBlockInsert> m_insertNext;  // the rows of set 1 (with the runner)
  // The block the runner sends: written by the runner's thread between Post and WaitOldest.
  struct TFlight {
    bool flying = false;
    int set = 0;
    int budget = 0; // failed rows the error limit still lets go on
    TBlockInsert::TResult result;
    std::vector<std::pair<int, QString>> failed; // row of the set, the driver's text
    std::exception_ptr error;
  } m_flight;
  std::unique_ptr<TSerialWorker> m_runner;    // after the inserts: it is joined first
  int m_set = 0;                              // the set rows are read into
  bool m_pastLimit = false;                   // a failed row read after the limit was reached (Failure)
  bool m_limitReached = false;                // the error limit was reached (and told)
  bool m_sourceLost = false;                  // the source's connection was lost (SourceLost)
  int m_maxBlockRows = MaxBlockRows;
  int m_blockRows = 1;
  bool m_inBlocks = true;                     // the target takes its rows in blocks (BlockInsert.h)
  std::vector<qint64> m_slotRecords;          // per block row of each set: the record number of its row
  QString m_needDataText;                     // the driver's text of a failed whole read
  std::vector<char> m_piece;                  // a piece of a value sent in pieces
  TValueServer m_sourceServer = TValueServer::Other;
  TValueServer m_targetServer = TValueServer::Other;
  bool m_tagged = false;                      // the source's values carry their class (ValueIO.h)
  int m_errorLimit = 100;
  bool m_success = true;
  bool m_stop = false;
  bool m_cancelled = false;
  qint64 m_recordNumber = 0;
  qint64 m_rowCount = 0;
  qint64 m_errorCount = 0;
  qint64 m_insertFailures = 0;                // rows read that failed (read or insert)
  qint64 m_landed = 0;                        // rows inserted as sent
  qint64 m_standing = 0;                      // failed rows in the table as the server changed them
  qint64 m_unknown = 0;                       // failed rows that may be in the table
  bool m_tableRun = false;                    // a table transfer ran its rows
  bool m_readAll = false;                     // the source's rows were read to their end
  qint64 m_cutCount = 0;
  qint64 m_replacedCount = 0;
  QString m_failure;
  QElapsedTimer m_clock;
  QElapsedTimer m_pump;
};

// The start-up job "-x": reads the template file and runs it unattended with window as the
// progress window. False with failure (one line naming what went wrong and the error log, or
// that the log could not be written and why) when the template cannot be read, the run failed,
// or its error log could not be written.
bool RunExportTemplate(const QString& fileName, QObject* window, QString& failure);
