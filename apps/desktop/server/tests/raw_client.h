/*
 * Opens a blocking TCP connection to loopback, writes a request verbatim and collects the answer
 * until the peer closes or time runs out. roundtrip runs the whole sequence on a fresh Conn:
 * connect, send, optional half-close, read, then split the bytes into a Reply. The closed flag is
 * set while reading and copied over afterwards, because parse sees only bytes.
 */
#pragma once
// A bare TCP client for the loopback servers' tests: bytes in, bytes out, nothing parsed for us.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <stdexcept>
#include <string>

namespace larkspool::testing_raw {

struct Reply {
  std::string head, body;
  bool closed = false;
  // In "HTTP/1.1 200 OK" the code sits at offset 9 and ends at 12, so a shorter head answers 0.
  int status() const {
    if (head.size() < 12) return 0;
    return std::stoi(head.substr(9, 3));
  }
};

inline Reply parse(const std::string& all) {
  Reply r;
  size_t end = all.find("\r\n\r\n");
  // With no blank line yet, all the input counts as head and the body stays empty.
  if (end == std::string::npos) {
    r.head = all;
  } else {
    r.head = all.substr(0, end + 4);
    r.body = all.substr(end + 4);
  }
  return r;
}

class Conn {
public:
  explicit Conn(uint16_t port, bool small_buffer = false, int family = AF_INET) {
    fd_ = ::socket(family, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // Set before connecting, because TCP settles its window scaling in the handshake.
    if (small_buffer) {
      int size = 4096;
      ::setsockopt(fd_, SOL_SOCKET, SO_RCVBUF, &size, sizeof size);
    }
    int rc;
    if (family == AF_INET6) {
      sockaddr_in6 a{};
      a.sin6_family = AF_INET6;
      a.sin6_addr = in6addr_loopback;
      a.sin6_port = htons(port);
      rc = ::connect(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a);
    } else {
      sockaddr_in a{};
      a.sin_family = AF_INET;
      a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
      a.sin_port = htons(port);
      rc = ::connect(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a);
    }
    if (rc != 0) throw std::runtime_error("connect failed");
  }
  ~Conn() { ::close(fd_); }
  Conn(const Conn&) = delete;

  void send(const std::string& bytes) {
    size_t off = 0;
    while (off < bytes.size()) {
      ssize_t n = ::send(fd_, bytes.data() + off, bytes.size() - off, MSG_NOSIGNAL);
      if (n <= 0) return;  // the server may close early; what it answers still counts
      off += size_t(n);
    }
  }
  void shut_write() { ::shutdown(fd_, SHUT_WR); }

  // Everything until the server closes, or until `limit` passes.
  std::string read_all(std::chrono::milliseconds limit) {
    std::string out;
    // Fixed once, so an answer that trickles in cannot stretch the limit.
    auto deadline = std::chrono::steady_clock::now() + limit;
    char buf[65536];
    for (;;) {
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      // Also keeps a negative timeout from poll, which would wait forever.
      if (left.count() <= 0) return out;
      pollfd p{fd_, POLLIN, 0};
      if (::poll(&p, 1, int(left.count())) <= 0) return out;
      ssize_t n = ::recv(fd_, buf, sizeof buf, 0);
      if (n <= 0) {
        closed = true;  // an orderly close or a reset both end the answer
        return out;
      }
      out.append(buf, size_t(n));
    }
  }

  // Stays false when read_all gave up on time.
  bool closed = false;

private:
  int fd_ = -1;
};

inline Reply roundtrip(uint16_t port, const std::string& request, bool shut_write = false, int family = AF_INET) {
  Conn c(port, false, family);
  c.send(request);
  if (shut_write) c.shut_write();
  Reply r = parse(c.read_all(std::chrono::seconds(20)));
  r.closed = c.closed;
  return r;
}

}  // namespace larkspool::testing_raw
