#include "apps/desktop/server/loopback.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <algorithm>
#include <charconv>
#include <cstring>

#include "apps/desktop/messages.h"
#include "core/error.h"
#include "core/text.h"
#include "core/thread.h"

namespace larkspool {

FileBody& FileBody::operator=(FileBody&& o) noexcept {
  if (this != &o) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = std::exchange(o.fd_, -1);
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

LoopbackResponse LoopbackResponse::with_bytes(uint16_t status, HttpHeaders headers,
                                              std::vector<uint8_t> bytes) {
  LoopbackResponse r;
  r.status = status;
  r.headers = std::move(headers);
  r.length = bytes.size();
  r.bytes = std::move(bytes);
  return r;
}

std::string_view http_reason(uint16_t status) {
  switch (status) {
    case 200: return "OK";
    case 206: return "Partial Content";
    case 400: return "Bad Request";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    case 413: return "Content Too Large";
    case 416: return "Range Not Satisfiable";
    case 500: return "Internal Server Error";
    case 503: return "Service Unavailable";
    case 504: return "Gateway Timeout";
    default: return "";
  }
}

namespace {

bool ascii_iequals(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x = char(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = char(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

bool is_white_space(char32_t c) {
  switch (c) {
    case 0x09: case 0x0A: case 0x0B: case 0x0C: case 0x0D: case 0x20: case 0x85: case 0xA0:
    case 0x1680: case 0x2028: case 0x2029: case 0x202F: case 0x205F: case 0x3000:
      return true;
    default:
      return c >= 0x2000 && c <= 0x200A;
  }
}

// Decodes the code point at s[i] of a valid UTF-8 text and returns its length.
size_t decode(std::string_view s, size_t i, char32_t& c) {
  unsigned char b = static_cast<unsigned char>(s[i]);
  if (b < 0x80) { c = b; return 1; }
  size_t n = b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : 2;
  c = b & (0xFF >> (n + 1));
  for (size_t k = 1; k < n && i + k < s.size(); ++k)
    c = (c << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
  return n;
}

std::string_view trim(std::string_view s) {
  size_t start = 0;
  while (start < s.size()) {
    char32_t c;
    size_t n = decode(s, start, c);
    if (!is_white_space(c)) break;
    start += n;
  }
  size_t end = start;  // just past the last non-blank
  for (size_t i = start; i < s.size();) {
    char32_t c;
    size_t n = decode(s, i, c);
    i += n;
    if (!is_white_space(c)) end = i;
  }
  return s.substr(start, end - start);
}

std::vector<std::string_view> split_words(std::string_view s) {
  std::vector<std::string_view> words;
  size_t word_start = std::string_view::npos;
  for (size_t i = 0; i < s.size();) {
    char32_t c;
    size_t n = decode(s, i, c);
    if (is_white_space(c)) {
      if (word_start != std::string_view::npos) words.push_back(s.substr(word_start, i - word_start));
      word_start = std::string_view::npos;
    } else if (word_start == std::string_view::npos) {
      word_start = i;
    }
    i += n;
  }
  if (word_start != std::string_view::npos) words.push_back(s.substr(word_start));
  return words;
}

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

// Reads the head through one buffer with one byte budget shared by every line.
class HeadReader {
public:
  explicit HeadReader(int fd) : fd_(fd) {}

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
  // False on a failure; true with pos_ == len_ at the end of the stream.
  bool fill() {
    pos_ = len_ = 0;
    if (eof_) return true;
    for (;;) {
      ssize_t n = ::recv(fd_, buf_, sizeof buf_, 0);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) return false;
      if (n == 0) eof_ = true;
      len_ = size_t(n);
      return true;
    }
  }

  int fd_;
  char buf_[8192];
  size_t pos_ = 0, len_ = 0;
  size_t budget_ = 65536;
  bool eof_ = false;
};

bool send_all(int fd, const char* data, size_t size) {
  while (size > 0) {
    ssize_t n = ::send(fd, data, size, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    data += n;
    size -= size_t(n);
  }
  return true;
}

bool set_timeout(int fd, int option, std::chrono::milliseconds t) {
  timeval tv{};
  tv.tv_sec = t.count() / 1000;
  tv.tv_usec = (t.count() % 1000) * 1000;
  return ::setsockopt(fd, SOL_SOCKET, option, &tv, sizeof tv) == 0;
}

constexpr std::string_view kBusyAnswer =
    "HTTP/1.1 503 Service Unavailable\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";

}  // namespace

uint16_t check_request(const LoopbackRequest& req, std::string_view authority) {
  if (req.method != "GET" && req.method != "HEAD") return 405;
  for (const auto& [name, value] : req.headers)
    if (ascii_iequals(name, "host") && value == authority) return 0;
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
  bool ok = send_all(fd, head.data(), head.size());
  if (ok && method != "HEAD") {
    uint64_t due = resp.length;
    if (resp.file) {
      char buf[8192];
      while (due > 0) {
        ssize_t n = ::read(resp.file->fd(), buf, size_t(std::min<uint64_t>(sizeof buf, due)));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        if (!send_all(fd, buf, size_t(n))) { ok = false; break; }
        due -= uint64_t(n);
      }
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

void handle_http_connection(int fd, const LoopbackHandler& handler,
                            const LoopbackOptions& options) {
  struct Closer {
    int fd;
    ~Closer() { ::close(fd); }
  } closer{fd};
  if (!set_timeout(fd, SO_RCVTIMEO, options.receive_timeout)) return;
  if (options.send_timeout.count() > 0) set_timeout(fd, SO_SNDTIMEO, options.send_timeout);

  HeadReader reader(fd);
  std::string line;
  if (!reader.line(line) || !is_valid_utf8(line)) return;
  LoopbackRequest req;
  auto words = split_words(line);
  if (!words.empty()) req.method = std::string(words[0]);
  if (words.size() >= 2) req.path = std::string(words[1]);

  for (;;) {
    if (!reader.line(line) || !is_valid_utf8(line)) return;
    if (line.empty() || trim(line).empty()) break;
    size_t colon = line.find(':');
    if (colon == std::string::npos) continue;
    req.headers.emplace_back(std::string(trim(std::string_view(line).substr(0, colon))),
                             std::string(trim(std::string_view(line).substr(colon + 1))));
  }

  uint64_t length = 0;
  for (const auto& [name, value] : req.headers) {
    if (ascii_iequals(name, "content-length")) {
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
  write_http_response(fd, req.method, resp);
}

void serve_loopback(int listener, std::string name, size_t limit, LoopbackHandler handler,
                    LoopbackOptions options) {
  set_thread_name(name);
  auto shared = std::make_shared<const LoopbackHandler>(std::move(handler));
  auto active = std::make_shared<std::atomic<size_t>>(0);
  for (;;) {
    sockaddr_storage peer{};
    socklen_t peer_len = sizeof peer;
    int fd = ::accept4(listener, reinterpret_cast<sockaddr*>(&peer), &peer_len, SOCK_CLOEXEC);
    if (fd < 0) continue;  // interrupted or failed: accept again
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
      set_timeout(fd, SO_SNDTIMEO, std::chrono::seconds(1));
      send_all(fd, kBusyAnswer.data(), kBusyAnswer.size());
      ::shutdown(fd, SHUT_WR);
      ::close(fd);
    }
  }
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

int bind_loopback_v4(uint16_t* port_out) {
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  a.sin_port = 0;
  int fd = listen_on(AF_INET, reinterpret_cast<sockaddr*>(&a), sizeof a);
  if (fd < 0) throw os_error(-fd).context("listen on 127.0.0.1");
  socklen_t len = sizeof a;
  if (::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) != 0) {
    int err = errno;
    ::close(fd);
    throw os_error(err).context("read the port of the loopback socket");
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
  throw Error(std::string(desktop_texts::no_free_loopback_port));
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
