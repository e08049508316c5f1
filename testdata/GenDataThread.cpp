#include "testdata/GenDataThread.h"

#include "testdata/GenData.h"

TGenDataThread::TGenDataThread(TGenData* generator, QObject* parent) : QThread(parent), engine(generator) {
  setObjectName(QStringLiteral("TGenDataThread"));
  connect(this, &QThread::finished, this, &QObject::deleteLater);
  start();
}

TGenDataThread::~TGenDataThread() { wait(); }

void TGenDataThread::run() { engine->generateData(); }
