#pragma once
// A loopback TCP proxy that cuts its connections: it listens on a free port of 127.0.0.1 and
// forwards every connection to a port of 127.0.0.1 (a test server), byte for byte, until a given
// number of bytes has passed (both ways, all connections together). Then it ends every connection
// (a plain close, or a reset) and refuses the ones that come after, as a network that went away
// would. A client is pointed at it by a data source that names its port.
#include <atomic>
#include <cstdint>
#include <thread>
#include <vector>

class TFaultProxy {
public:
  enum class TCut { Close, Reset };
  // cutAfter < 0: never cuts.
  TFaultProxy(int targetPort, int64_t cutAfter, TCut how = TCut::Close);
  ~TFaultProxy();
  TFaultProxy(const TFaultProxy&) = delete;
  TFaultProxy& operator=(const TFaultProxy&) = delete;

  // The port it listens on; 0 when it could not listen.
  int Port() const { return m_port; }
  // The bytes forwarded so far, and whether it has cut.
  int64_t Forwarded() const { return m_forwarded.load(); }
  bool HasCut() const { return m_cut.load(); }
  // Cuts once bytes more have passed from now (a proxy made never to cut, to set the job up through
  // it first).
  void CutAfterMore(int64_t bytes);
  // Cuts now, whatever has passed.
  void CutNow();

private:
  struct TPair {
    int client = -1, server = -1;
  };
  void Run();
  void EndAll();
  void Wake();

  int m_targetPort;
  std::atomic<int64_t> m_cutAfter;
  TCut m_how;
  int m_listener = -1;
  int m_port = 0;
  int m_wake[2] = {-1, -1};
  std::atomic<int64_t> m_forwarded{0};
  std::atomic<bool> m_cut{false};
  std::atomic<bool> m_cutAsked{false};
  std::atomic<bool> m_stop{false};
  std::vector<TPair> m_pairs; // the forwarding thread's own
  std::thread m_thread;
};
