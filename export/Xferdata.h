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
// only when the export has been written whole. A table transfer binds each ordinary source column
// to a buffer that is at once the INSERT's parameter buffer; long columns (SQL_LONGVARCHAR,
// SQL_LONGVARBINARY) travel in pieces through data-at-execution. Where both drivers take row and
// parameter arrays and no long column is transferred, rows move in blocks: a block is inserted as
// one parameter array in one transaction, and a block that fails is rolled back and inserted again
// row by row, so every failed row is still counted and logged, and the error limit
// ("MaxErrorsInExport") stops the run at the same row as it would row by row.
//
// Values never overrun their buffers: character buffers hold four bytes per character plus one; a
// value the driver still cuts is cut on a character boundary and the cut is logged. NULL is told by
// the indicator, never by the text.
//
// Calling order: construct, Transfer once with a template that ReadFromFile has filled, destroy.
// Unattended (SetUnattended), the run shows no box and no login dialog: the template's values are
// used as they stand and what a box would say goes to the logs.
#include "core/Todbc.h"
#include "export/XferdataFmt.h"

#include <sql.h>
#include <sqlext.h>

#include <QElapsedTimer>
#include <QList>
#include <QPointer>
#include <QString>

#include <memory>
#include <vector>

class QFile;
class QObject;
class TDBFields;
class TDBTableHolder;
class TRowReader;

// While an unattended run connects (on), the login dialog is not shown: the template's values
// are used as they stand. The dialog in force before comes back when this goes.
class TLoginAsGiven {
public:
  explicit TLoginAsGiven(bool on);
  ~TLoginAsGiven();
  TLoginAsGiven(const TLoginAsGiven&) = delete;
  TLoginAsGiven& operator=(const TLoginAsGiven&) = delete;

private:
  TDirectDB::TLoginHandler m_saved;
};

class TXFerData {
public:
  // Long values travel in pieces of at most this many bytes.
  static constexpr int PieceSize = 65530;
  // A long value fetched whole (when the target needs every length up front and the source cannot
  // tell it) is cut to this many bytes, less one for character data.
  static constexpr int WholeValueSize = 65529;
  // At most this many rows move in one block, and a block takes about this many bytes at most.
  static constexpr int MaxBlockRows = 1000;
  static constexpr qint64 MaxBlockBytes = 8ll * 1024 * 1024;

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
  // Whether the last table transfer moved its rows in blocks.
  bool UsedBlocks() const { return m_blockRows > 1; }
  QString GetErrorLogName() const { return m_logName; }
  // The first failure of the run in one text ("" when none), for a caller without a window.
  QString GetFailureText() const { return m_failure; }

  // The diagnostics of the connection's last read, as GetErrorText renders them (one line each).
  static QString DiagnosticText(const TDirectDB* db);

private:
  struct TBinding;

  bool Connect();
  bool ExportToTextFile();
  bool TransferToTable();
  bool LongDataAtEnd() const;
  void MatchTargetColumns();
  int BindIOColumn();
  bool BindParameter(TBinding& b, SQLPOINTER value, SQLLEN* indicator);
  // Binds a long column's parameter for data at execution with its indicator; logs a failure.
  bool BindLongParameter(TBinding& b);
  bool ProcessLongData();
  bool FetchLongData();
  bool BindLongDataLength(TBinding& b);
  SQLRETURN HandleNeedData();

  // Table transfer helpers.
  bool SetUpBlocks();
  void RowLoop();
  // Fixes the indicators of values the driver cut (row of the block, its record number).
  void CheckCutValues(int row, qint64 recordNumber);
  // A value that did not fit room bytes: the bytes kept (text cut on a character boundary); logged
  // and counted.
  SQLLEN CutValue(const TBinding& b, const char* value, SQLLEN room, qint64 recordNumber, bool longValue);
  // Inserts the first row of the block; false when it failed.
  bool InsertRow(qint64 recordNumber);
  // Inserts rows [0, count) of the block as one array; false when the block has to go row by row.
  bool InsertBlock(int count);
  void SetAutoCommit(bool on);
  // Counts a failed row; true when the error limit is reached.
  bool RowFailed();
  void CountRowHandedOver();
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
  bool m_unattended = false;
  std::unique_ptr<TDirectDB> m_source;
  std::unique_ptr<TDirectDB> m_target;
  QList<TDBFields*> m_sourceColumns;          // owned
  std::unique_ptr<TDBTableHolder> m_table;    // the target table and its columns
  std::vector<TDBFields*> m_targetColumns;    // per field record: its target column, or none
  std::vector<std::unique_ptr<TBinding>> m_bindings;
  std::vector<TBinding*> m_longs;             // the long ones among them, in order
  std::vector<char> m_rows;                   // the block: rows of m_rowSize bytes
  size_t m_rowSize = 0;
  int m_maxBlockRows = MaxBlockRows;
  int m_blockRows = 1;
  SQLULEN m_fetched = 0;
  std::vector<SQLUSMALLINT> m_rowStatus;
  std::vector<SQLUSMALLINT> m_paramStatus;
  SQLULEN m_paramsProcessed = 0;
  std::vector<char> m_piece;
  QString m_needDataText;                     // the driver's text of a failed long-data exchange
  bool m_needLongLength = false;
  bool m_anyOrder = false;
  bool m_fetchWhole = false;
  bool m_wholeNoticeShown = false;
  int m_errorLimit = 100;
  bool m_success = true;
  bool m_stop = false;
  bool m_cancelled = false;
  qint64 m_recordNumber = 0;
  qint64 m_rowCount = 0;
  qint64 m_errorCount = 0;
  qint64 m_insertFailures = 0;
  qint64 m_cutCount = 0;
  qint64 m_replacedCount = 0;
  QString m_failure;
  QElapsedTimer m_clock;
  QElapsedTimer m_pump;
};

// The start-up job "-x": reads the template file and runs it unattended with window as the
// progress window. False with failure (one line naming what went wrong and the error log) when
// the template cannot be read or the run failed.
bool RunExportTemplate(const QString& fileName, QObject* window, QString& failure);
