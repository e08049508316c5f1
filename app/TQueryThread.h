#pragma once
// MainQueryThread: the worker of one run of a query window. It executes the run's statements one
// at a time on the window's connection and, after each, waits for the window's go-ahead: the
// window shows the statement's results on the GUI thread (the connection's main statement is the
// window's between WM_STATEMENT_DONE and the go-ahead) and then lets the worker go on.
//
// The go-ahead is a counting semaphore of this run: a go-ahead raised before the worker waits is
// kept, and one go-ahead is raised per WM_STATEMENT_DONE. The thread deletes itself when it ends.
#include <QLoggingCategory>
#include <QMutex>
#include <QSemaphore>
#include <QStringList>
#include <QThread>

#include <atomic>

class QObject;
class TDirectDB;
class TDBPlugin;

// Trace output of the query runs (every statement run), off unless enabled with
// QT_LOGGING_RULES="korvel.query.debug=true".
Q_DECLARE_LOGGING_CATEGORY(lcQueryTrace)

class MainQueryThread : public QThread {
  Q_OBJECT
public:
  // The connection and the plug-in are borrowed; the statements are the worker's own copy.
  // window receives WM_STATEMENT_DONE (through a relay of the run's own that outlives the window,
  // so that a window destroyed during a run is never posted to) and, through the connection, the
  // diagnostics.
  MainQueryThread(TDirectDB* db, TDBPlugin* plugin, const QStringList& statements, QObject* window);
  ~MainQueryThread() override;

  // The window's go-ahead for the next statement (any thread).
  void GoAhead();
  // Ends the worker at its next wait: no further statement is started.
  void Abort();
  // Takes the connection of a window that is gone: freed when the worker has ended (at once when
  // it already has). Any thread.
  void AdoptConnection(TDirectDB* connection);
  int StatementCount() const { return int(statements.size()); }

protected:
  void run() override;

private:
  TDirectDB* db;
  TDBPlugin* plugin; // not used by the worker
  const QStringList statements;
  QObject* relay; // passes WM_STATEMENT_DONE on to the window while the window exists
  QSemaphore goAhead;
  std::atomic<bool> aborted{false};
  QMutex endLock; // guards ended and adopted
  bool ended = false;
  TDirectDB* adopted = nullptr;
};
