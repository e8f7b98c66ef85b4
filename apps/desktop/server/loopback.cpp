#include "apps/desktop/server/loopback.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/sendfile.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstring>

#include "apps/desktop/server/http_text.h"
#include "apps/desktop/server/messages.h"
#include "apps/desktop/server/socket_io.h"
#include "core/error.h"
#include "core/text.h"

namespace larkspool {

FileBody& FileBody::operator=(FileBody&& o) noexcept {
  if (this != &o) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = std::exchange(o.fd_, -1);
    offset_ = o.offset_;
  }
  return *this;
}

FileBody::~FileBody() {
  if (fd_ >= 0) ::close(fd_);
}

LoopbackResponse LoopbackResponse::empty(uint16_t status) {
  LoopbackResponse r;
  r.status = status;
  return r;
}

LoopbackResponse LoopbackResponse::with_bytes(uint16_t status, HttpHeaders headers, std::vector<uint8_t> bytes) {
  LoopbackResponse r;
  r.status = status;
  r.headers = std::move(headers);
  r.length = bytes.size();
  r.bytes = std::move(bytes);
  return r;
}

std::string_view http_reason(uint16_t status) {
  switch (status) {
    case 200:
      return "OK";
    case 206:
      return "Partial Content";
    case 400:
      return "Bad Request";
    case 403:
      return "Forbidden";
    case 404:
      return "Not Found";
    case 405:
      return "Method Not Allowed";
    case 413:
      return "Content Too Large";
    case 416:
      return "Range Not Satisfiable";
    case 500:
      return "Internal Server Error";
    case 503:
      return "Service Unavailable";
    case 504:
      return "Gateway Timeout";
    default:
      return "";
  }
}

namespace {

// Unsigned decimal with an optional '+'; anything else, or beyond 64 bits, counts as 0.
uint64_t parse_content_length(std::string_view v) {
  if (!v.empty() && v[0] == '+') v.remove_prefix(1);
  if (v.empty()) return 0;
  for (char c : v)
    if (c < '0' || c > '9') return 0;
  uint64_t n = 0;
  auto [p, ec] = std::from_chars(v.data(), v.data() + v.size(), n);
  if (ec != std::errc() || p != v.data() + v.size()) return 0;
  return n;
}

// Reads the head through one buffer with one byte budget shared by every line, all of it
// before one deadline.
class HeadReader {
public:
  HeadReader(int fd, const LoopbackOptions& options)
      : fd_(fd),
        clock_(*options.clock),
        receive_timeout_(options.receive_timeout),
        deadline_(clock_.now() + options.head_deadline) {}

  // A line up to and including '\n', or cut by the budget or the end of the stream.
  // False on a read failure (the receive timeout included).
  bool line(std::string& out) {
    out.clear();
    while (budget_ > 0) {
      if (pos_ == len_ && !fill()) return false;
      if (pos_ == len_) return true;  // end of stream
      size_t avail = std::min(len_ - pos_, budget_);
      const char* begin = buf_ + pos_;
      const void* nl = std::memchr(begin, '\n', avail);
      size_t take = nl ? size_t(static_cast<const char*>(nl) - begin) + 1 : avail;
      out.append(begin, take);
      pos_ += take;
      budget_ -= take;
      if (nl) return true;
    }
    return true;
  }

  // Exactly n bytes after the head; false on failure or an early end.
  bool body(size_t n, std::vector<uint8_t>& out) {
    out.clear();
    while (out.size() < n) {
      if (pos_ == len_) {
        if (!fill()) return false;
        if (pos_ == len_) return false;
      }
      size_t take = std::min(len_ - pos_, n - out.size());
      out.insert(out.end(), buf_ + pos_, buf_ + pos_ + take);
      pos_ += take;
    }
    return true;
  }

private:
  // False on a failure or past the deadline; true with pos_ == len_ at the end of the
  // stream.
  bool fill() {
    pos_ = len_ = 0;
    if (eof_) return true;
    for (;;) {
      auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline_ - clock_.now());
      if (left.count() <= 0) return false;
      // The receive timeout is set already; only a shorter wait needs the option again.
      if (left < receive_timeout_ && !set_socket_timeout(fd_, SO_RCVTIMEO, left)) return false;
      ssize_t n = ::recv(fd_, buf_, sizeof buf_, 0);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0 || clock_.now() >= deadline_) return false;
      if (n == 0) eof_ = true;
      len_ = size_t(n);
      return true;
    }
  }

  int fd_;
  const Clock& clock_;
  std::chrono::milliseconds receive_timeout_;
  Clock::Mono deadline_;
  char buf_[8192];
  size_t pos_ = 0, len_ = 0;
  size_t budget_ = 65536;
  bool eof_ = false;
};

// The most one sendfile call is asked to copy.
constexpr uint64_t kSendfilePiece = 1 << 22;

// Copies up to `due` bytes from the body's offset, else the file's position. The kernel copies page to socket
// without a pass through our memory; a file it cannot do that for goes through a buffer.
// A file that ends early ends the answer short. False when sending failed.
bool send_file(int fd, int file, std::optional<uint64_t> offset, uint64_t due) {
  off_t at = off_t(offset.value_or(0));
  while (due > 0) {
    ssize_t n = ::sendfile(fd, file, offset ? &at : nullptr, size_t(std::min(kSendfilePiece, due)));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EINVAL || errno == ENOSYS)) break;
    if (n < 0) return false;
    if (n == 0) return true;
    due -= uint64_t(n);
  }
  char buf[8192];
  while (due > 0) {
    const size_t want = size_t(std::min<uint64_t>(sizeof buf, due));
    ssize_t n = offset ? ::pread(file, buf, want, at) : ::read(file, buf, want);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return true;
    if (!send_all(fd, buf, size_t(n))) return false;
    at += n;
    due -= uint64_t(n);
  }
  return true;
}

}  // namespace

uint16_t check_request(const LoopbackRequest& req, std::string_view authority) {
  if (req.method != "GET" && req.method != "HEAD") return 405;
  for (const auto& [name, value] : req.headers)
    if (ascii_equal_nocase(name, "host") && value == authority) return 0;
  return 403;
}

bool write_http_response(int fd, std::string_view method, LoopbackResponse& resp) {
  std::string head = "HTTP/1.1 ";
  char num[24];
  auto end = std::to_chars(num, num + sizeof num, resp.status).ptr;
  head.append(num, end);
  head += ' ';
  head += http_reason(resp.status);
  head += "\r\n";
  for (const auto& [name, value] : resp.headers) {
    head += name;
    head += ": ";
    head += value;
    head += "\r\n";
  }
  end = std::to_chars(num, num + sizeof num, resp.length).ptr;
  head += "Content-Length: ";
  head.append(num, end);
  head += "\r\nConnection: close\r\n\r\n";
  const bool body_follows = method != "HEAD" && resp.length > 0;
  bool ok = send_all(fd, head.data(), head.size(), body_follows);
  if (ok && method != "HEAD") {
    uint64_t due = resp.length;
    if (resp.file) {
      ok = send_file(fd, resp.file->fd(), resp.file->offset(), due);
    } else {
      size_t sent = 0;
      while (due > 0 && sent < resp.bytes.size()) {
        size_t take = size_t(std::min<uint64_t>({8192, due, resp.bytes.size() - sent}));
        if (!send_all(fd, reinterpret_cast<const char*>(resp.bytes.data()) + sent, take)) {
          ok = false;
          break;
        }
        sent += take;
        due -= take;
      }
    }
  }
  resp.file.reset();
  return ok;
}

void handle_http_connection(int fd, const LoopbackHandler& handler, const LoopbackOptions& options) {
  struct Closer {
    int fd;
    ~Closer() { ::close(fd); }
  } closer{fd};
  if (!set_socket_timeout(fd, SO_RCVTIMEO, options.receive_timeout)) return;
  if (options.send_timeout.count() > 0) set_socket_timeout(fd, SO_SNDTIMEO, options.send_timeout);

  HeadReader reader(fd, options);
  std::string line;
  if (!reader.line(line) || !is_valid_utf8(line)) return;
  LoopbackRequest req;
  auto words = split_white_space(line);
  if (!words.empty()) req.method = std::string(words[0]);
  if (words.size() >= 2) req.path = std::string(words[1]);

  for (;;) {
    if (!reader.line(line) || !is_valid_utf8(line)) return;
    if (line.empty() || trim_space(line).empty()) break;
    size_t colon = line.find(':');
    if (colon == std::string::npos) continue;
    req.headers.emplace_back(std::string(trim_space(std::string_view(line).substr(0, colon))),
                             std::string(trim_space(std::string_view(line).substr(colon + 1))));
  }

  uint64_t length = 0;
  for (const auto& [name, value] : req.headers) {
    if (ascii_equal_nocase(name, "content-length")) {
      length = parse_content_length(value);
      break;
    }
  }
  if (length > options.body_limit) {
    auto resp = LoopbackResponse::empty(413);
    write_http_response(fd, req.method, resp);
    return;
  }
  if (!reader.body(size_t(length), req.body)) return;

  LoopbackResponse resp;
  try {
    resp = handler(req);
  } catch (...) {
    resp = LoopbackResponse::empty(500);
  }
  // An answer of one sendfile call at most (a player's range, a page's file) is corked until
  // the connection closes, so that its head, body and end go out in full segments: ranges to
  // eight readers came about 5 % faster so. A longer one streams with nothing held back for an
  // acknowledgement, its head still waiting for the body (MSG_MORE): whole files corked went
  // at a third of the rate.
  int one = 1;
  const bool one_call = resp.length <= kSendfilePiece;
  ::setsockopt(fd, IPPROTO_TCP, one_call ? TCP_CORK : TCP_NODELAY, &one, sizeof one);
  write_http_response(fd, req.method, resp);
}

namespace {

int listen_on(int family, const sockaddr* addr, socklen_t len) {
  int fd = ::socket(family, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -errno;
  if (family == AF_INET6) {
    int one = 1;
    ::setsockopt(fd, IPPROTO_IPV6, IPV6_V6ONLY, &one, sizeof one);
  }
  if (::bind(fd, addr, len) != 0 || ::listen(fd, SOMAXCONN) != 0) {
    int err = errno;
    ::close(fd);
    return -err;
  }
  return fd;
}

}  // namespace

int bind_loopback_v4(uint16_t* port_out, const BindPhrases& phrases) {
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  a.sin_port = 0;
  int fd = listen_on(AF_INET, reinterpret_cast<sockaddr*>(&a), sizeof a);
  if (fd < 0) throw os_error(-fd).context(std::string(phrases.bind));
  socklen_t len = sizeof a;
  if (::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) != 0) {
    int err = errno;
    ::close(fd);
    throw os_error(err).context(std::string(phrases.port));
  }
  if (port_out) *port_out = ntohs(a.sin_port);
  return fd;
}

LoopbackListeners bind_loopback_pair(const V6Binder& bind_v6) {
  constexpr int attempts = 20;
  for (int attempt = 0; attempt < attempts; ++attempt) {
    LoopbackListeners l;
    l.v4 = bind_loopback_v4(&l.port);
    int fd = bind_v6(l.port);
    if (fd == -EADDRINUSE) {
      ::close(l.v4);
      continue;
    }
    l.v6 = fd >= 0 ? fd : -1;
    return l;
  }
  throw Error(std::string(server_texts::no_free_loopback_port));
}

LoopbackListeners bind_loopback_pair() {
  return bind_loopback_pair([](uint16_t port) {
    sockaddr_in6 a{};
    a.sin6_family = AF_INET6;
    a.sin6_addr = in6addr_loopback;
    a.sin6_port = htons(port);
    return listen_on(AF_INET6, reinterpret_cast<sockaddr*>(&a), sizeof a);
  });
}

}  // namespace larkspool
