#pragma once
// The program's one HTTP client, over libcurl. Every request it makes:
// - is https only, redirects included, and every hop passes link safety (core/net/link.h)
//   before it is sent; the connection goes to the very address that passed the check;
// - checks certificates and host names;
// - has time limits (30 s to connect, 60 s for the head, 6 hours for the body) and a reader
//   that notices a body stalling for 60 s and obeys a cancel flag, looked at every 100 ms.
// Tests build a client on a test configuration: an extra CA bundle, host names sent to
// loopback ports and their own resolver. The public-host check stays on whatever it holds.
// Links in messages lose their query and any user:password part (url_without_query).
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/cancel.h"
#include "core/clock.h"
#include "core/error.h"
#include "core/net/link.h"

namespace larkspool {

using HttpHeaders = std::vector<std::pair<std::string, std::string>>;

struct HttpClientConfig {
  // PEM certificates trusted besides the system's roots (tests' own CA).
  std::filesystem::path extra_ca_bundle;
  // Host names whose connections go to 127.0.0.1 at the given port: the tests' own pinning.
  // Such a host still passes the link check, through `resolver`.
  std::map<std::string, uint16_t> loopback_ports;
  // Empty: the system's resolver.
  Resolver resolver;
  // The proxy from ALL_PROXY, all_proxy, HTTPS_PROXY, https_proxy, HTTP_PROXY or http_proxy.
  bool proxy_from_env = true;
};

class HttpClient {
public:
  explicit HttpClient(HttpClientConfig config = {});
  const HttpClientConfig& config() const { return config_; }
  std::vector<IpAddress> resolve(const std::string& host) const;

private:
  HttpClientConfig config_;
};

// Whether every request's thread has ended within `limit`. A process that ends by returning
// from main waits for them first: OpenSSL's cleanup at exit frees what a thread that is still
// ending uses. (The program itself ends with _exit.)
bool http_threads_ended_within(std::chrono::milliseconds limit);

// The program's client, built on first use and kept to the end. Only a test build reads
// LARKSPOOL_TEST_NET for it (test_net_config); a release build has no way to change it.
const HttpClient& shared_http_client();

#ifdef LARKSPOOL_TESTING
// LARKSPOOL_TEST_NET's text: {"ca": "/path/ca.pem", "hosts": {"host.name": port, ...}}, both
// optional, into the extra CA bundle and the loopback ports (those names resolve to a public
// address, so the link check runs on them; no proxy). The public-host check stays on: nothing
// in the text reaches it. Throws the JSON reader's error for another shape.
HttpClientConfig test_net_config(std::string_view text);
#endif

// How long each stage of a request may take: connecting, then from the request sent to the
// answer's head, then the whole body from its head on.
struct HttpTimeLimits {
  std::chrono::milliseconds connect = std::chrono::seconds(30);
  std::chrono::milliseconds head = std::chrono::seconds(60);
  std::chrono::milliseconds body = std::chrono::hours(6);
};

struct HttpRequest {
  std::string method = "GET";  // a HEAD asks for no body
  std::string url;
  HttpHeaders headers;  // besides Accept "*/*" and the user agent
  std::string body;     // sent when not empty
  // Answers of every status come back; otherwise a status of 400 or more fails (HttpStatus).
  bool any_status = false;
  // When not empty, the request and every redirect go only to these hosts (exact names).
  std::vector<std::string> hosts_only;
  // Redirects followed; one more fails "too many redirects" (0: none is followed).
  int max_redirects = 10;
  HttpTimeLimits limits;
};

// The body of an answer as it arrives, read on the caller's thread while one thread of its own
// receives it (at most 8 pieces of 64 KiB ahead). Dropping it ends the download.
class DownloadReader {
public:
  struct State;  // the transfer's side; built only by open_request
  explicit DownloadReader(std::unique_ptr<State> state);
  DownloadReader(DownloadReader&&) noexcept;
  DownloadReader& operator=(DownloadReader&&) noexcept;
  ~DownloadReader();

  // Up to `size` bytes into `buffer`; 0 at the end of the body. Throws "the download stalled"
  // after 60 s without a piece (within one call), "the connection closed" when the body ends
  // short, Canceled within 250 ms of the flag (bytes already in hand come out first).
  size_t read(char* buffer, size_t size);
  // The Content-Length the server announced.
  std::optional<uint64_t> length() const;
  int status() const;
  // The answer's headers (of the last hop), names as the server wrote them.
  const HttpHeaders& headers() const;
  // The first header of that name (ASCII case ignored).
  std::optional<std::string> header(std::string_view name) const;

private:
  std::unique_ptr<State> s_;
};

constexpr std::chrono::seconds kDownloadStallLimit{60};

// Sends the request and waits for the head of its answer (redirects followed, at most
// max_redirects).
// Failures carry the context "{METHOD} {url}" with the link as url_without_query shows it;
// a failing status carries HttpStatus, a refused link NotPublic, a cancel Canceled.
DownloadReader open_request(const HttpClient& client, HttpRequest request, const CancelFlag& cancel,
                            const Clock& clock = *system_clock());
// A GET whose answer must succeed.
DownloadReader open_download(const HttpClient& client, const std::string& url, const CancelFlag& cancel,
                             const Clock& clock = *system_clock());

// A whole GET body of at most `limit` bytes; one more fails "{url} is larger than expected".
std::string fetch_limited(const HttpClient& client, const std::string& url, size_t limit, const CancelFlag& cancel,
                          const Clock& clock = *system_clock());

// An answer read whole into memory.
struct HttpResponse {
  int status = 0;
  HttpHeaders headers;
  std::string body;                 // empty when body_error is set
  std::optional<Error> body_error;  // why the body could not be read whole within the limit
};
// Any request with its body read to at most `body_limit` bytes. Throws only when no answer
// came (or on cancel); a body that cannot be read whole leaves `body_error`.
HttpResponse send_request(const HttpClient& client, HttpRequest request, size_t body_limit, const CancelFlag& cancel,
                          const Clock& clock = *system_clock());

// The absolute address that `reference` (a Location, a playlist's entry) names, read against
// the link it came from. Throws "the answer redirects to no link" when it names none.
std::string absolute_link(const std::string& from, const std::string& reference);

// The error (or one in its chain) is an answer with a status from 400 to 499.
bool is_client_error(const std::exception& e);

// The link as messages and logs show it: up to its first "?", without any user:password@.
std::string url_without_query(std::string_view url);

}  // namespace larkspool
