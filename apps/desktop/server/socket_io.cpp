/*
 * Sends whole buffers over a socket and sets its timeouts, reporting failure by returning false.
 */
#include "apps/desktop/server/socket_io.h"

#include <sys/socket.h>

#include <cerrno>

namespace larkspool {

bool send_all(int fd, const char* data, size_t size, bool more) {
  const int flags = MSG_NOSIGNAL | (more ? MSG_MORE : 0);
  while (size > 0) {
    ssize_t n = ::send(fd, data, size, flags);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    data += n;
    size -= size_t(n);
  }
  return true;
}

bool set_socket_timeout(int fd, int option, std::chrono::milliseconds t) {
  timeval tv{};
  // Split into whole seconds and the remainder in microseconds: 1500 ms becomes 1 s and 500000 µs.
  tv.tv_sec = t.count() / 1000;
  tv.tv_usec = (t.count() % 1000) * 1000;
  return ::setsockopt(fd, SOL_SOCKET, option, &tv, sizeof tv) == 0;
}

}  // namespace larkspool
