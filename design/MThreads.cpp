/*
 * Starts the thread when constructed, runs the task's run once if a task was given, and deletes
 * the object after it finishes.
 */
#include "design/MThreads.h"

ManualThread::ManualThread(ManualThreadTask* t) : task(t) {
  connect(this, &QThread::finished, this, &QObject::deleteLater);
  start();
}

void ManualThread::Execute() {
  if (task)
    task->run();
}
