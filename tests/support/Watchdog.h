#pragma once
// TWatchdog: ends the test program, failing, when what it guards has not ended within its bound.
// For a wait that a deadlock would turn into a hang no timeout of the test can end (the thread that
// would check it is itself the one stuck): the watchdog's own thread ends the program instead,
// naming what hung, so that CTest sees a failure at once rather than at its limit.
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>

class TWatchdog {
public:
  TWatchdog(std::string what, std::chrono::seconds bound) : m_what(std::move(what)) {
    m_thread = std::thread([this, bound] {
      std::unique_lock<std::mutex> lock(m_mutex);
      if (m_cv.wait_for(lock, bound, [this] { return m_ended; }))
        return;
      std::fprintf(stderr, "FAILED: %s did not end within %lld s (a thread waits for another that waits for it)\n",
                   m_what.c_str(), static_cast<long long>(bound.count()));
      std::fflush(stderr);
      std::_Exit(1);
    });
  }
  ~TWatchdog() {
    {
      std::lock_guard<std::mutex> lock(m_mutex);
      m_ended = true;
    }
    m_cv.notify_all();
    m_thread.join();
  }
  TWatchdog(const TWatchdog&) = delete;
  TWatchdog& operator=(const TWatchdog&) = delete;

private:
  std::string m_what;
  std::mutex m_mutex;
  std::condition_variable m_cv;
  bool m_ended = false;
  std::thread m_thread;
};
