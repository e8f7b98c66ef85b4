// The accept half of the loopback server: hands each connection to a thread of its own, up
// to the limit, and answers the rest at once without reading them. A thread whose
// connection has ended waits for the next one: making and ending a thread for every short
// request (a media range) costs more than the request.
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <deque>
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

// The connections taken and the threads serving them. Every count changes under one lock,
// so the threads never outnumber the limit: threads = serving + idle (a thread being
// started counts as idle), serving + waiting <= active <= limit, and a thread is started
// only while more connections wait than threads are idle.
class Connections {
public:
  Connections(std::string name, size_t limit, LoopbackHandler handler, LoopbackOptions options)
      : name_(std::move(name)), limit_(limit), handler_(std::move(handler)),
        options_(std::move(options)) {}

  // Takes `fd` and answers true, or false when the limit is reached.
  static bool take(const std::shared_ptr<Connections>& self, int fd) {
    bool start;
    {
      std::lock_guard lock(self->mu_);
      if (self->active_ >= self->limit_) return false;
      ++self->active_;
      self->waiting_.push_back(fd);
      start = self->waiting_.size() > self->idle_;
      if (start) ++self->idle_;
    }
    if (!start) {
      self->ready_.notify_one();
      return true;
    }
    try {
      start_detached_thread(self->name_, [self] {
        block_sigpipe_on_this_thread();  // a client that hung up is a failed send, not the end
        self->serve();
      });
    } catch (...) {
      // Left waiting, a running thread takes it when its own connection ends; with no
      // thread at all it is given up.
      std::lock_guard lock(self->mu_);
      --self->idle_;
      if (self->idle_ + self->serving_ == 0) {
        auto it = std::find(self->waiting_.begin(), self->waiting_.end(), fd);
        if (it != self->waiting_.end()) {
          self->waiting_.erase(it);
          --self->active_;
          ::close(fd);
        }
      }
    }
    return true;
  }

private:
  [[noreturn]] void serve() {
    std::unique_lock lock(mu_);
    for (;;) {
      ready_.wait(lock, [this] { return !waiting_.empty(); });
      --idle_;
      ++serving_;
      int fd = waiting_.front();
      waiting_.pop_front();
      lock.unlock();
      handle_http_connection(fd, handler_, options_);
      lock.lock();
      --active_;
      --serving_;
      ++idle_;
    }
  }

  const std::string name_;
  const size_t limit_;
  const LoopbackHandler handler_;
  const LoopbackOptions options_;
  std::mutex mu_;
  std::condition_variable ready_;
  std::deque<int> waiting_;
  size_t active_ = 0, idle_ = 0, serving_ = 0;
};

}  // namespace

void serve_loopback(int listener, std::string name, size_t limit, LoopbackHandler handler,
                    LoopbackOptions options) {
  set_thread_name(name);
  auto connections = std::make_shared<Connections>(name, limit, std::move(handler), options);
  int failures = 0;
  for (;;) {
    sockaddr_storage peer{};
    socklen_t peer_len = sizeof peer;
    int fd = ::accept4(listener, reinterpret_cast<sockaddr*>(&peer), &peer_len, SOCK_CLOEXEC);
    if (fd < 0) {
      // One failure belongs to one connection; a failure that repeats (out of descriptors)
      // would fail again at once and spin.
      if (errno != EINTR) {
        auto pause = accept_pause(++failures);
        if (pause.count() > 0) options.clock->sleep_for(pause);
      }
      continue;
    }
    failures = 0;
    if (peer.ss_family != AF_INET && peer.ss_family != AF_INET6) {
      ::close(fd);
      continue;
    }
    if (!Connections::take(connections, fd)) {
      set_socket_timeout(fd, SO_SNDTIMEO, std::chrono::seconds(1));
      send_all(fd, kBusyAnswer.data(), kBusyAnswer.size());
      ::shutdown(fd, SHUT_WR);
      ::close(fd);
    }
  }
}

}  // namespace larkspool
