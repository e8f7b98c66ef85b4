#pragma once
// The small HTTP/1.1 core both loopback servers share: one request per connection, one
// detached named thread per connection up to a limit, no keep-alive and no request body.
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/clock.h"

namespace larkspool {

using HttpHeaders = std::vector<std::pair<std::string, std::string>>;

struct LoopbackRequest {
  std::string method;      // as sent; empty when the line had no word
  std::string path = "/";  // as sent, query and fragment still attached
  HttpHeaders headers;     // arrival order, blanks trimmed, names in their own case
  std::vector<uint8_t> body;
};

// An open file the writer reads from: from its position, or from `offset` when given (the
// file's position is then left alone, which saves a seek). Owns the fd.
class FileBody {
public:
  explicit FileBody(int fd, std::optional<uint64_t> offset = std::nullopt) : fd_(fd), offset_(offset) {}
  FileBody(FileBody&& o) noexcept : fd_(std::exchange(o.fd_, -1)), offset_(o.offset_) {}
  FileBody& operator=(FileBody&& o) noexcept;
  FileBody(const FileBody&) = delete;
  FileBody& operator=(const FileBody&) = delete;
  ~FileBody();
  int fd() const { return fd_; }
  std::optional<uint64_t> offset() const { return offset_; }
  void start_at(uint64_t offset) { offset_ = offset; }

private:
  int fd_ = -1;
  std::optional<uint64_t> offset_;
};

struct LoopbackResponse {
  uint16_t status = 200;
  HttpHeaders headers;
  std::vector<uint8_t> bytes;    // the body when `file` is empty
  std::optional<FileBody> file;  // else: copied from here
  uint64_t length = 0;           // Content-Length and the most copied

  static LoopbackResponse empty(uint16_t status);
  static LoopbackResponse with_bytes(uint16_t status, HttpHeaders headers, std::vector<uint8_t> bytes);
};

using LoopbackHandler = std::function<LoopbackResponse(const LoopbackRequest&)>;

struct LoopbackOptions {
  uint64_t body_limit = 0;                            // largest Content-Length taken
  std::chrono::milliseconds receive_timeout{10'000};  // per receive
  // A peer trickling a byte now and then must not hold its place for hours either.
  std::chrono::milliseconds head_deadline{20'000};  // the whole head, from the start
  // A reader that stops taking bytes must not hold its place forever.
  std::chrono::milliseconds send_timeout{30'000};  // per send; 0: none
  // Times the head and the pauses of the accept loop.
  std::shared_ptr<const Clock> clock = system_clock();
};

// The reason text of a status code ("" for codes not in the table).
std::string_view http_reason(uint16_t status);

// The gate of both handlers: 0 when the method is GET or HEAD and a Host header (name in
// any ASCII case) equals `authority` byte for byte; else 405 (wrong method, tested first)
// or 403.
uint16_t check_request(const LoopbackRequest& req, std::string_view authority);

// Writes status line, headers, Content-Length, Connection: close and, unless the method is
// "HEAD", the body. Never raises SIGPIPE. False when sending failed.
bool write_http_response(int fd, std::string_view method, LoopbackResponse& resp);

// One connection: reads one request, answers it, closes `fd`.
void handle_http_connection(int fd, const LoopbackHandler& handler, const LoopbackOptions& options = {});

// The accept loop on an already bound, listening socket; never returns. The calling thread
// and threads started as connections come (all called `name`, at most `limit` + 1) each
// accept on the socket and serve the connection they took, at most `limit` at once; past
// `limit` connections the fixed 503 answer is sent without reading the request. When
// accepting fails again and again (out of descriptors), a thread pauses between attempts,
// longer each time, up to a second. The socket is made non-blocking; a new connection wakes
// the earliest started thread that waits.
[[noreturn]] void serve_loopback(int listener, std::string name, size_t limit, LoopbackHandler handler,
                                 LoopbackOptions options = {});

// Listening sockets on the loopback interface, close-on-exec.
struct LoopbackListeners {
  int v4 = -1;  // 127.0.0.1
  int v6 = -1;  // [::1] on the same port, -1 when this machine has no IPv6
  uint16_t port = 0;
};
// 127.0.0.1 on a port the system picks, then [::1] on the same port. When [::1] has that
// port taken, both are tried again on a new port, 20 times in all ("no free loopback port");
// any other IPv6 failure leaves the IPv4 listener alone. Throws Error when 127.0.0.1 cannot
// be bound.
LoopbackListeners bind_loopback_pair();
// The same with the [::1] step given: it answers a listening socket or -errno.
using V6Binder = std::function<int(uint16_t port)>;
LoopbackListeners bind_loopback_pair(const V6Binder& bind_v6);
// One socket on 127.0.0.1 with a system-picked port. Throws Error on failure, with the
// context phrase of the step that failed.
struct BindPhrases {
  std::string_view bind = "listen on 127.0.0.1";
  std::string_view port = "read the port of the loopback socket";
};
int bind_loopback_v4(uint16_t* port_out, const BindPhrases& phrases = {});

}  // namespace larkspool
