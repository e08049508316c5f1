#include "support/FaultProxy.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace {

sockaddr_in loopback(int port) {
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(uint16_t(port));
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  return a;
}

// Ends a socket; with reset the peer reads a reset, not the end of the stream.
void endSocket(int fd, bool reset) {
  if (fd < 0)
    return;
  if (reset) {
    // A linger of zero seconds makes close send a reset and drop any unsent data.
    linger l{1, 0};
    setsockopt(fd, SOL_SOCKET, SO_LINGER, &l, sizeof l);
  } else {
    shutdown(fd, SHUT_RDWR);
  }
  close(fd);
}

// Writes all of len bytes to a blocking socket: false when the peer has gone.
bool sendAll(int fd, const char* data, size_t len) {
  while (len > 0) {
    // MSG_NOSIGNAL turns a send to a closed peer into an error, not a SIGPIPE that would kill the
    // test program.
    const ssize_t n = send(fd, data, len, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR)
      continue;
    if (n <= 0)
      return false;
    data += n;
    len -= size_t(n);
  }
  return true;
}

} // namespace

TFaultProxy::TFaultProxy(int targetPort, int64_t cutAfter, TCut how)
    : m_targetPort(targetPort), m_cutAfter(cutAfter), m_how(how) {
  // On any setup failure no thread starts and m_port stays 0, which Port() reports.
  if (pipe(m_wake) != 0)
    return;
  m_listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (m_listener < 0)
    return;
  // Port 0 lets the kernel pick a free port; getsockname below reads back which one.
  sockaddr_in a = loopback(0);
  socklen_t len = sizeof a;
  if (bind(m_listener, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || listen(m_listener, 16) != 0 ||
      getsockname(m_listener, reinterpret_cast<sockaddr*>(&a), &len) != 0) {
    close(m_listener);
    m_listener = -1;
    return;
  }
  m_port = ntohs(a.sin_port);
  m_thread = std::thread([this] { Run(); });
}

TFaultProxy::~TFaultProxy() {
  // The wake byte makes poll return now, so the thread sees m_stop without waiting out the 1000 ms
  // timeout.
  m_stop = true;
  Wake();
  if (m_thread.joinable())
    m_thread.join();
  EndAll();
  if (m_listener >= 0)
    close(m_listener);
  for (int fd : m_wake)
    if (fd >= 0)
      close(fd);
}

// The new limit is relative to what has passed so far: with 500 forwarded, CutAfterMore(100) cuts
// at 600. A negative count acts as 0, so the next read cuts.
void TFaultProxy::CutAfterMore(int64_t bytes) { m_cutAfter.store(m_forwarded.load() + std::max<int64_t>(bytes, 0)); }

void TFaultProxy::CutNow() {
  m_cutAsked = true;
  Wake();
}

void TFaultProxy::Wake() {
  if (m_wake[1] >= 0) {
    const char c = 0;
    [[maybe_unused]] const ssize_t n = write(m_wake[1], &c, 1);
  }
}

void TFaultProxy::EndAll() {
  for (TPair& p : m_pairs) {
    endSocket(p.client, m_how == TCut::Reset);
    endSocket(p.server, m_how == TCut::Reset);
  }
  m_pairs.clear();
}

void TFaultProxy::Run() {
  std::vector<char> buffer(64 * 1024);
  while (!m_stop) {
    // m_cut keeps EndAll from running again on later rounds.
    if (m_cutAsked && !m_cut) {
      m_cut = true;
      EndAll();
    }
    std::vector<pollfd> fds{{m_wake[0], POLLIN, 0}, {m_listener, POLLIN, 0}};
    const size_t polled = m_pairs.size(); // a pair accepted below waits for the next round
    for (const TPair& p : m_pairs) {
      fds.push_back({p.client, POLLIN, 0});
      fds.push_back({p.server, POLLIN, 0});
    }
    if (poll(fds.data(), nfds_t(fds.size()), 1000) < 0) {
      if (errno == EINTR)
        continue;
      return;
    }
    // A wake byte restarts the round so that m_stop and m_cutAsked are checked first; other ready
    // sockets stay ready and are seen by the next poll.
    if (fds[0].revents) {
      char drain[64];
      [[maybe_unused]] const ssize_t n = read(m_wake[0], drain, sizeof drain);
      continue;
    }
    if (fds[1].revents & POLLIN) {
      const int client = accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
      if (client >= 0) {
        if (m_cut) {
          endSocket(client, m_how == TCut::Reset);
        } else {
          const int server = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
          const sockaddr_in a = loopback(m_targetPort);
          // When the target cannot be reached, the client is closed plainly, even in Reset mode.
          if (server < 0 || connect(server, reinterpret_cast<const sockaddr*>(&a), sizeof a) != 0) {
            endSocket(server, false);
            endSocket(client, false);
          } else {
            const int one = 1;
            setsockopt(client, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
            setsockopt(server, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
            m_pairs.push_back({client, server});
          }
        }
      }
    }
    // Forwards what arrived, pair by pair; a pair one of whose ends has gone is ended whole.
    std::vector<TPair> kept;
    for (size_t i = 0; i < m_pairs.size() && !m_cut; ++i) {
      if (i >= polled) {
        kept.push_back(m_pairs[i]);
        continue;
      }
      const TPair p = m_pairs[i];
      bool alive = true;
      for (int side = 0; side < 2 && alive && !m_cut; ++side) {
        // Entries 0 and 1 are the pipe and the listener; pair i follows as client at 2+2i and
        // server at 2+2i+1.
        const pollfd& f = fds[2 + 2 * i + size_t(side)];
        if (!(f.revents & (POLLIN | POLLHUP | POLLERR)))
          continue;
        size_t room = buffer.size();
        const int64_t cutAfter = m_cutAfter.load();
        if (cutAfter >= 0)
          room = size_t(std::min<int64_t>(int64_t(room), std::max<int64_t>(cutAfter - m_forwarded, 0)));
        // A room of zero means the budget is already spent, for instance after CutAfterMore(0).
        if (room == 0) {
          m_cut = true;
          break;
        }
        const ssize_t n = recv(f.fd, buffer.data(), room, 0);
        if (n <= 0) {
          // A return of 0 is the peer's orderly close and ends the pair; only EINTR or EAGAIN keep
          // it.
          alive = n < 0 && (errno == EINTR || errno == EAGAIN);
          continue;
        }
        const int to = side == 0 ? p.server : p.client;
        m_forwarded += n;
        if (!sendAll(to, buffer.data(), size_t(n)))
          alive = false;
        if (m_cutAfter.load() >= 0 && m_forwarded >= m_cutAfter.load())
          m_cut = true;
      }
      if (m_cut)
        break;
      if (alive) {
        kept.push_back(p);
      } else {
        endSocket(p.client, false);
        endSocket(p.server, false);
      }
    }
    if (m_cut) {
      EndAll();
      continue;
    }
    // Pairs left out of kept were ended above; pairs accepted in this round were copied into kept
    // unpolled.
    m_pairs = std::move(kept);
  }
}
