#pragma once
// MainQueryThread: the worker of one run of a query window. It executes the run's statements one
// at a time on the window's connection and, after each, waits for the window's go-ahead: the
// window shows the statement's results on the GUI thread (the connection's main statement is the
// window's between WM_STATEMENT_DONE and the go-ahead), cuts the next statement from the script
// (core/RunStatements.h: the statement that ran may change how the rest is cut) and hands it over
// with the go-ahead, or ends the run with an empty one.
//
// The go-ahead is a counting semaphore of this run: a go-ahead raised before the worker waits is
// kept, and one go-ahead is raised per WM_STATEMENT_DONE; the statement it hands over is written
// before the semaphore is raised and read after it is taken. The thread deletes itself when it
// ends.
#include <QLoggingCategory>
#include <QMutex>
#include <QSemaphore>
#include <QString>
#include <QThread>

#include <atomic>

class QObject;
class TDirectDB;

// Trace output of the query runs (every statement run), off unless enabled with
// QT_LOGGING_RULES="korvel.query.debug=true".
Q_DECLARE_LOGGING_CATEGORY(lcQueryTrace)

class MainQueryThread : public QThread {
  Q_OBJECT
public:
  // The connection is borrowed; first is the run's first statement. window receives
  // WM_STATEMENT_DONE (through a relay of the run's own that outlives the window, so that a window
  // destroyed during a run is never posted to) and, through the connection, the diagnostics.
  MainQueryThread(TDirectDB* db, const QString& first, QObject* window);
  // The bytes of a value the window shows (its grid reads up to this many, its text view fewer):
  // the statements run ask the server for no more (TDirectDB::ShownQuery).
  static constexpr int ShownValueBytes = 32767;
  ~MainQueryThread() override;

  // The window's go-ahead after a WM_STATEMENT_DONE, with the statement to run next; an empty one
  // ends the run (any thread).
  void GoAhead(const QString& next);
  // Ends the worker at its next wait: no further statement is started.
  void Abort();
  // Takes the connection of a window that is gone: freed when the worker has ended (at once when
  // it already has). Any thread.
  void AdoptConnection(TDirectDB* connection);

protected:
  void run() override;

private:
  TDirectDB* db;
  QString statement; // the one to run next; written by GoAhead before the go-ahead
  QObject* relay; // passes WM_STATEMENT_DONE on to the window while the window exists
  const int rowLimit; // the rows the window shows of a result at most (-1: all), as set when the run began
  QSemaphore goAhead;
  std::atomic<bool> aborted{false};
  QMutex endLock; // guards ended and adopted
  bool ended = false;
  TDirectDB* adopted = nullptr;
};
