#include "testdata/GenDataThread.h"

#include "testdata/GenData.h"

TGenDataThread::TGenDataThread(TGenData* generator, QObject* parent) : QThread(parent), engine(generator) {
  setObjectName(QStringLiteral("TGenDataThread"));
  // Queued: the run ends on this object's thread, after the worker is done with the connection.
  connect(this, &QThread::finished, this, &TGenDataThread::endRun, Qt::QueuedConnection);
  start();
}

TGenDataThread::~TGenDataThread() { wait(); }

void TGenDataThread::run() { engine->generateData(); }

void TGenDataThread::endRun() {
  engine->endRun();
  emit runEnded();
  deleteLater();
}
