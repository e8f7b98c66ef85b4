// The accept half of the loopback server: hands each connection to a thread of its own, up
// to the limit, and answers the rest at once without reading them.
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <memory>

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

}  // namespace

void serve_loopback(int listener, std::string name, size_t limit, LoopbackHandler handler,
                    LoopbackOptions options) {
  set_thread_name(name);
  auto shared = std::make_shared<const LoopbackHandler>(std::move(handler));
  auto active = std::make_shared<std::atomic<size_t>>(0);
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
    if (active->load() < limit) {
      active->fetch_add(1);
      try {
        start_detached_thread(name, [fd, shared, active, options] {
          handle_http_connection(fd, *shared, options);
          active->fetch_sub(1);
        });
      } catch (...) {
        active->fetch_sub(1);
        ::close(fd);
      }
    } else {
      set_socket_timeout(fd, SO_SNDTIMEO, std::chrono::seconds(1));
      send_all(fd, kBusyAnswer.data(), kBusyAnswer.size());
      ::shutdown(fd, SHUT_WR);
      ::close(fd);
    }
  }
}

}  // namespace larkspool
