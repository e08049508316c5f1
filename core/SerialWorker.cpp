// TSerialWorker: one thread that runs the jobs given to it in order. The contract is in
// SerialWorker.h.
#include "core/SerialWorker.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QThread>

#include <algorithm>

template <typename F> void TSerialWorker::WaitUntil(std::unique_lock<std::mutex>& lock, F ready) {
  const QCoreApplication* app = QCoreApplication::instance();
  if (!app || app->thread() != QThread::currentThread()) {
    done.wait(lock, ready);
    return;
  }
  // The main thread keeps serving its events; the worker quits the loop when a job ends (a quit
  // posted before exec begins is kept, so no end is missed).
  while (!ready()) {
    QEventLoop loop;
    loops.push_back(&loop);
    lock.unlock();
    loop.exec();
    lock.lock();
    loops.erase(std::find(loops.begin(), loops.end(), &loop));
  }
}

TSerialWorker::~TSerialWorker() {
  {
    std::unique_lock<std::mutex> lock(mutex);
    // The jobs not begun are dropped; the one running, if any, is waited for as WaitAll waits.
    posted -= jobs.size();
    jobs.clear();
    WaitUntil(lock, [this] { return finished == posted; });
    quit = true;
  }
  wake.notify_all();
  if (thread.joinable())
    thread.join();
}

void TSerialWorker::Post(std::function<void()> job) {
  {
    std::lock_guard<std::mutex> lock(mutex);
    jobs.push_back(std::move(job));
    ++posted;
    if (!thread.joinable())
      thread = std::thread([this] { Loop(); });
  }
  wake.notify_all();
}

void TSerialWorker::WaitOldest() {
  std::unique_lock<std::mutex> lock(mutex);
  if (collected == posted)
    return;
  WaitUntil(lock, [this] { return finished > collected; });
  ++collected;
}

void TSerialWorker::WaitAll() {
  std::unique_lock<std::mutex> lock(mutex);
  WaitUntil(lock, [this] { return finished == posted; });
  collected = posted;
}

void TSerialWorker::Loop() {
  std::unique_lock<std::mutex> lock(mutex);
  for (;;) {
    wake.wait(lock, [this] { return quit || !jobs.empty(); });
    if (quit)
      return;
    std::function<void()> job = std::move(jobs.front());
    jobs.pop_front();
    lock.unlock();
    job();
    lock.lock();
    ++finished;
    done.notify_all();
    for (QEventLoop* loop : loops)
      QMetaObject::invokeMethod(loop, &QEventLoop::quit, Qt::QueuedConnection);
  }
}
