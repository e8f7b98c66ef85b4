// The accept half of the loopback server. Every thread of a server accepts on the shared
// listening socket itself and serves what it took: handing a connection from one accepting
// thread to another costs more than a short request (a media range). Threads are started as
// the connections come, up to one more than the limit, so that one always waits for the next
// while `limit` connections are served and answers the rest at once without reading them.
// A new connection wakes the earliest started thread that is waiting, not the one that has
// waited longest: a player's ranges, one after another, then stay with a thread that has just
// run, where handing each to a thread asleep on another CPU cost about a fifth of their rate.
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/epoll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <memory>
#include <mutex>

#include "apps/desktop/server/loopback.h"
#include "apps/desktop/server/socket_io.h"
#include "core/thread.h"

namespace larkspool {

namespace {

constexpr std::string_view kBusyAnswer =
    "HTTP/1.1 503 Service Unavailable\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";

// None after a single failure, then 10 ms doubling up to 1 s.
std::chrono::milliseconds accept_pause(int failures_in_a_row) {
  if (failures_in_a_row < 2) return std::chrono::milliseconds(0);
  int doublings = std::min(failures_in_a_row - 2, 7);
  return std::min(std::chrono::milliseconds(10 << doublings), std::chrono::milliseconds(1000));
}

// The threads of one server and the connections they serve. Every count changes under one
// lock: serving <= active <= limit, threads = serving + idle <= limit + 1, and a thread that
// takes a connection while no other is idle starts one more first, so that there is always
// an idle thread accepting (it answers 503 while all places are taken).
class Pool : public std::enable_shared_from_this<Pool> {
public:
  Pool(int listener, std::string name, size_t limit, LoopbackHandler handler, LoopbackOptions options)
      : listener_(listener),
        name_(std::move(name)),
        limit_(limit),
        handler_(std::move(handler)),
        options_(std::move(options)) {}

  [[noreturn]] void run() {
    block_sigpipe_on_this_thread();  // a client that hung up is a failed send, not the end
    // Each thread waits on its own epoll set, added to the listener's waiters once, in the
    // order the threads start: an exclusive wake-up goes to the first of them that waits.
    // Without one (out of descriptors), the thread waits in poll with all the others.
    int waits = ::epoll_create1(EPOLL_CLOEXEC);
    epoll_event interest{};
    interest.events = EPOLLIN | EPOLLEXCLUSIVE;
    if (waits >= 0 && ::epoll_ctl(waits, EPOLL_CTL_ADD, listener_, &interest) != 0) {
      ::close(waits);
      waits = -1;
    }
    int failures = 0;
    for (;;) {
      int fd = accept_one(waits, failures);
      if (fd < 0) continue;
      switch (take()) {
        case Taken::Serve:
          handle_http_connection(fd, handler_, options_);
          done();
          break;
        case Taken::Busy:
          answer_busy(fd);
          break;
        case Taken::Dropped:
          ::close(fd);
          break;
      }
    }
  }

  void start_first() {
    std::lock_guard lock(mu_);
    ++threads_;
    ++idle_;
  }

private:
  enum class Taken { Serve, Busy, Dropped };

  // The next connection from an IPv4 or IPv6 peer, or -1; `waits` is the thread's epoll set.
  int accept_one(int waits, int& failures) {
    if (waits >= 0) {
      epoll_event ready{};
      ::epoll_wait(waits, &ready, 1, -1);
    } else {
      pollfd listening{listener_, POLLIN, 0};
      ::poll(&listening, 1, -1);
    }
    sockaddr_storage peer{};
    socklen_t peer_len = sizeof peer;
    int fd = ::accept4(listener_, reinterpret_cast<sockaddr*>(&peer), &peer_len, SOCK_CLOEXEC);
    // Another thread took it (the listener never blocks): back to waiting.
    if (fd < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return -1;
    if (fd < 0) {
      // One failure belongs to one connection; a failure that repeats (out of descriptors)
      // would fail again at once and spin.
      if (errno != EINTR) {
        auto pause = accept_pause(++failures);
        if (pause.count() > 0) options_.clock->sleep_for(pause);
      }
      return -1;
    }
    failures = 0;
    if (peer.ss_family != AF_INET && peer.ss_family != AF_INET6) {
      ::close(fd);
      return -1;
    }
    return fd;
  }

  Taken take() {
    std::unique_lock lock(mu_);
    if (active_ >= limit_) return Taken::Busy;
    ++active_;
    --idle_;
    if (idle_ > 0 || threads_ > limit_) return Taken::Serve;
    ++threads_;
    ++idle_;
    lock.unlock();
    try {
      start_detached_thread(name_, [self = shared_from_this()] { self->run(); });
      return Taken::Serve;
    } catch (...) {
      // Served now, this connection would leave no thread accepting: it is given up.
      lock.lock();
      --threads_;
      --idle_;
      if (idle_ > 0) return Taken::Serve;  // another thread went back to accepting meanwhile
      --active_;
      ++idle_;
      return Taken::Dropped;
    }
  }

  void done() {
    std::lock_guard lock(mu_);
    --active_;
    ++idle_;
  }

  static void answer_busy(int fd) {
    set_socket_timeout(fd, SO_SNDTIMEO, std::chrono::seconds(1));
    send_all(fd, kBusyAnswer.data(), kBusyAnswer.size());
    ::shutdown(fd, SHUT_WR);
    ::close(fd);
  }

  const int listener_;
  const std::string name_;
  const size_t limit_;
  const LoopbackHandler handler_;
  const LoopbackOptions options_;
  std::mutex mu_;
  size_t active_ = 0, idle_ = 0, threads_ = 0;
};

}  // namespace

void serve_loopback(int listener, std::string name, size_t limit, LoopbackHandler handler, LoopbackOptions options) {
  set_thread_name(name);
  // The threads wait for a connection before they accept it, so accepting never blocks.
  ::fcntl(listener, F_SETFL, ::fcntl(listener, F_GETFL) | O_NONBLOCK);
  auto pool = std::make_shared<Pool>(listener, name, limit, std::move(handler), std::move(options));
  pool->start_first();
  pool->run();
}

}  // namespace larkspool
