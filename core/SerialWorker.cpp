// TSerialWorker: one thread that runs the jobs given to it in order. The contract is in
// SerialWorker.h.
#include "core/SerialWorker.h"

TSerialWorker::~TSerialWorker() {
  {
    std::lock_guard<std::mutex> lock(mutex);
    quit = true;
    jobs.clear();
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
  done.wait(lock, [this] { return finished > collected; });
  ++collected;
}

void TSerialWorker::WaitAll() {
  std::unique_lock<std::mutex> lock(mutex);
  done.wait(lock, [this] { return finished == posted; });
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
  }
}
