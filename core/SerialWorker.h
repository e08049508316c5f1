#pragma once
// TSerialWorker: runs jobs one after another, in the order they are given, on a thread of its own
// (started when the first job comes), while the thread that gives them goes on. The giver collects
// them in the same order: WaitOldest returns once the oldest job not yet collected has run, so it
// can hand a job a connection and use that connection itself again only after collecting it. A job
// reports through what it captures (a message to a window it posts); it must not throw. A giver on
// the application's main thread waits in a local event loop, so that the windows are served (and
// the messages the job posts arrive) while it waits; a giver on any other thread simply waits.
// Destroying the worker runs no job that has not begun: it waits for the one running, if any (so,
// on the main thread, serving events), and ends the thread. Retire ends it without waiting: every
// job given still runs, then the worker deletes itself on its own thread.
//
// A giver that does not collect may instead have one job run and wait for it alone (Run): for a
// thread that owns a resource every use of which must come from it (a driver connection whose lock
// stays with the thread that took it), the giver's own uses go through Run.
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

class QEventLoop;

class TSerialWorker {
public:
  TSerialWorker() = default;
  ~TSerialWorker();
  TSerialWorker(const TSerialWorker&) = delete;
  TSerialWorker& operator=(const TSerialWorker&) = delete;

  void Post(std::function<void()> job);
  // Gives job and waits (as WaitOldest waits) until it has run; at once on the worker's own thread.
  // Not for a giver that collects: the job is not collected.
  void Run(std::function<void()> job);
  // Ends worker without waiting for it: the jobs given still run, in order, then the thread ends
  // and deletes the worker. No job may be given after.
  static void Retire(std::unique_ptr<TSerialWorker> worker);
  // Waits until the oldest job not yet collected has run and collects it; at once when none is left.
  void WaitOldest();
  // Waits until every job given has run and collects them all.
  void WaitAll();

private:
  // Runs the jobs until quit, or until retired and none is left (then true: the worker is to go).
  bool Loop();
  // Post, giving the job's number (the jobs given so far, this one included).
  unsigned long long Give(std::function<void()> job);
  // Waits (under lock) until ready() holds; see the header's paragraph.
  template <typename F> void WaitUntil(std::unique_lock<std::mutex>& lock, F ready);

  std::mutex mutex;
  std::condition_variable wake, done;
  std::deque<std::function<void()>> jobs; // given, not yet begun
  unsigned long long posted = 0, finished = 0, collected = 0;
  bool quit = false;
  bool retired = false;
  std::vector<QEventLoop*> loops; // the main thread's waits, told of each job's end
  std::thread thread;
};
