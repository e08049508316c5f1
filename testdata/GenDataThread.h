#pragma once
// TGenDataThread: the worker of one test data run. It starts as soon as it is made, runs
// TGenData::generateData on the engine it is given and deletes itself when the run has ended.
//
// The engine is borrowed: its owner (the wizard) keeps it, its rules and its options unchanged
// until the run's finished message (WM_JOB_STATUS 3), which generateData sends last on every path,
// or until the thread's finished() signal. Cancel is TGenData::setStop(true).
#include <QThread>

class TGenData;

class TGenDataThread : public QThread {
  Q_OBJECT
public:
  explicit TGenDataThread(TGenData* engine, QObject* parent = nullptr);
  ~TGenDataThread() override;

protected:
  void run() override;

private:
  TGenData* engine;
};
