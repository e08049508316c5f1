#pragma once
// TQueryConnection: the thread of a query window's connection. Every statement of the window's
// runs executes on it (TDirectDB::ExecuteAsync on the main statement), the main statement's cursor
// is closed on it once the window has read a statement's results, the window's transaction is
// ended on it, and the connection is freed on it when the window lets the connection go. One
// thread for the connection's whole life, not one per run: MariaDB Connector/ODBC keeps its
// connection's lock (a recursive mutex) with the thread that ran a text of several statements that
// failed, and no call gives it back; that thread can go on using the connection, any other waits
// for ever. SQLCancel takes no such lock: Stop cancels from the window's thread.
//
// The window only gives work (TSerialWorker of core/SerialWorker.h, jobs run in order) and never
// waits for it, except through its event loop (Call). What a job has to say reaches the window
// posted, through a relay of the connection's own that outlives the window, so that a window
// destroyed during a run is never posted to: WM_STATEMENT_DONE after each statement (wParam 0
// success, 1 success with information, 2 failure), WM_QUERY_FINISHED when a run has ended (its
// cursor closed), and through the connection the diagnostics.
//
// A run: Start with the run's statements (core/RunStatements.h) and the first one, cut by the
// window; on each WM_STATEMENT_DONE the window reads the statement's results on its own thread
// (the main statement is the window's until it gives the next job) and then gives GoOn: the
// cursor is closed, and the next statement is cut (which may read the session's modes on the
// connection: after the statement that ran) and executed, or the run ends. The connection and the
// plug-in are borrowed until Free takes the connection. The window reads a statement's results on
// its own thread (describing, fetching and reading a held result take no such lock); its
// transaction commands and the close's commit or rollback go through Call.
#include <QLoggingCategory>
#include <QString>

#include <functional>
#include <memory>

class QObject;
class TDBPlugin;
class TDirectDB;
class TRunStatements;
class TSerialWorker;

// Trace output of the query runs (every statement run), off unless enabled with
// QT_LOGGING_RULES="korvel.query.debug=true".
Q_DECLARE_LOGGING_CATEGORY(lcQueryTrace)

class TQueryConnection {
public:
  // db is borrowed; window (on the GUI thread) receives the messages above.
  TQueryConnection(TDirectDB* db, QObject* window);
  // The bytes of a value the window shows (its grid reads up to this many, its text view fewer):
  // the statements run ask the server for no more (TDirectDB::ShownQuery).
  static constexpr int ShownValueBytes = 32767;
  // Lets the thread go without waiting: the work given still runs, then the connection given to
  // Free (if any) is freed and the thread ends.
  ~TQueryConnection();
  TQueryConnection(const TQueryConnection&) = delete;
  TQueryConnection& operator=(const TQueryConnection&) = delete;

  // Begins a run: executes first, the window's rows at most rowLimit (-1: all); WM_STATEMENT_DONE.
  void Start(std::unique_ptr<TRunStatements> run, const QString& first, TDBPlugin* plugin, int rowLimit);
  // After the window has read a statement's results: closes the cursor, then executes the next
  // statement (WM_STATEMENT_DONE), or, when there is none or stop, ends the run (WM_QUERY_FINISHED).
  void GoOn(bool stop);
  // Runs job on the connection's thread and returns when it has run; the window's thread serves
  // its events meanwhile (a job must not need the window to answer).
  void Call(const std::function<void()>& job);
  // Takes the connection: freed on the thread after the work given (the thread's last job).
  void Free(std::unique_ptr<TDirectDB> connection);

private:
  struct TState; // what the jobs share; used on the connection's thread only
  std::shared_ptr<TState> state;
  std::unique_ptr<TSerialWorker> worker;
};
