#pragma once
// TGenDataThread: the worker of one test data run. It starts as soon as it is made and runs
// TGenData::generateData on the engine it is given. Once the worker has ended, the thread that made
// it (the GUI thread) ends the run in its event loop: TGenData::endRun (the error box, the
// question and the transaction's end), then runEnded(), and the object deletes itself.
//
// The engine is borrowed: its owner (the wizard) keeps it, its rules and its options unchanged
// until runEnded(), which comes after the run's finished message (WM_JOB_STATUS 3). Cancel is
// TGenData::setStop(true).
#include <QThread>

class TGenData;

class TGenDataThread : public QThread {
  Q_OBJECT
public:
  explicit TGenDataThread(TGenData* engine, QObject* parent = nullptr);
  ~TGenDataThread() override;

signals:
  void runEnded();

protected:
  void run() override;

private:
  void endRun();

  TGenData* engine;
};
