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

void TSerialWorker::Post(std::function<void()> job) { Give(std::move(job)); }

unsigned long long TSerialWorker::Give(std::function<void()> job) {
  unsigned long long ticket = 0;
  {
    std::lock_guard<std::mutex> lock(mutex);
    jobs.push_back(std::move(job));
    ticket = ++posted;
    if (!thread.joinable())
      thread = std::thread([this] {
        if (Loop())
          delete this;
      });
  }
  wake.notify_all();
  return ticket;
}

void TSerialWorker::Run(std::function<void()> job) {
  bool own = false;
  {
    std::lock_guard<std::mutex> lock(mutex);
    own = thread.joinable() && thread.get_id() == std::this_thread::get_id();
  }
  if (own) {
    job();
    return;
  }
  const unsigned long long ticket = Give(std::move(job));
  std::unique_lock<std::mutex> lock(mutex);
  // Jobs run in order: this one has run once as many have.
  WaitUntil(lock, [this, ticket] { return finished >= ticket; });
}

void TSerialWorker::Retire(std::unique_ptr<TSerialWorker> worker) {
  if (!worker)
    return;
  {
    std::lock_guard<std::mutex> lock(worker->mutex);
    if (worker->thread.joinable()) {
      // The thread deletes the worker once its last job has run.
      worker->retired = true;
      worker->wake.notify_all();
      worker.release();
      return;
    }
  }
  worker.reset(); // never started: nothing to run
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

bool TSerialWorker::Loop() {
  std::unique_lock<std::mutex> lock(mutex);
  for (;;) {
    wake.wait(lock, [this] { return quit || retired || !jobs.empty(); });
    if (quit)
      return false;
    if (jobs.empty()) {
      // Retired, with nothing left: the worker goes from here (its destructor waits for nothing).
      thread.detach();
      return true;
    }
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
