#include "testdata/GenDataThread.h"

#include "testdata/GenData.h"

#include "platform/ThreadHandOff.h"

TGenDataThread::TGenDataThread(TGenData* generator, QObject* parent) : QThread(parent), engine(generator) {
  setObjectName(QStringLiteral("TGenDataThread"));
  // Queued: the run ends on this object's thread, after the worker is done with the connection.
  connect(this, &QThread::finished, this, &TGenDataThread::endRun, Qt::QueuedConnection);
  start();
}

TGenDataThread::~TGenDataThread() { wait(); }

void TGenDataThread::run() {
  engine->generateData();
  // The run's end (finished, queued to this object's thread) reads what the worker left.
  HandOff();
}

void TGenDataThread::endRun() {
  engine->endRun();
  emit runEnded();
  deleteLater();
}
