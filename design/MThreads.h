#pragma once
// ManualThread: runs one task off the GUI thread, then ends and frees itself.
//
// The task (a ManualThreadTask) is borrowed: whoever owns it keeps it alive until the task has
// reported its end (the stored procedure wizard waits for WM_STATEMENT_DONE). The task's run must
// touch no window; it reports by posting a message. There is no way to stop the thread early.
#include <QThread>

class ManualThreadTask {
public:
  virtual ~ManualThreadTask() = default;
  virtual void run() = 0;
};

class ManualThread : public QThread {
  Q_OBJECT
public:
  // Starts the thread at once; the caller does not keep the object (it is deleted on the GUI
  // thread once its body has returned).
  explicit ManualThread(ManualThreadTask* task);

protected:
  // The thread body: the task's run, once.
  void Execute();
  void run() override { Execute(); }

private:
  ManualThreadTask* task;
};
