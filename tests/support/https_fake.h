#pragma once
// A loopback HTTPS server for tests, in place of the sites and hosts that are out of reach.
// It serves the host names it is made for under a certificate made at start by its own test
// CA; client_config() gives an HttpClientConfig that trusts that CA, sends those names to the
// fake's port and resolves them to a public address (other names do not resolve), so the
// client's link check runs as it does for real. Routes are method + exact path; every request
// is recorded before its handler runs.
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/net/http.h"

namespace larkspool::testing {

struct FakeRequest {
  std::string method;
  std::string path;   // without the query
  std::string query;  // after "?", empty when none
  HttpHeaders headers;
  std::string body;
  std::chrono::steady_clock::time_point received{};                // when its head was read whole
  std::optional<std::string> header(std::string_view name) const;  // case ignored
};

struct FakeResponse {
  int status = 200;
  HttpHeaders headers;
  std::string body;
  // The Content-Length announced; none: the size of `body`.
  std::optional<uint64_t> content_length;
  // With piece_size set the body goes in pieces of that size, each after piece_delay.
  size_t piece_size = 0;
  std::chrono::milliseconds piece_delay{0};
  // After the body, send nothing more and keep the connection open until the fake ends.
  bool stall = false;

  static FakeResponse text(std::string body, int status = 200);
  static FakeResponse redirect(std::string location, int status = 302);
};

using FakeHandler = std::function<FakeResponse(const FakeRequest&)>;

class HttpsFake {
public:
  explicit HttpsFake(std::vector<std::string> hosts = {"fake.example"});
  ~HttpsFake();
  HttpsFake(const HttpsFake&) = delete;
  HttpsFake& operator=(const HttpsFake&) = delete;

  void route(std::string method, std::string path, FakeHandler handler);
  // Answers every request no route matches (without it: 404 "no route").
  void route_rest(FakeHandler handler);
  uint16_t port() const;
  // "https://{first host}{path}".
  std::string url(std::string_view path) const;
  std::vector<FakeRequest> requests() const;
  // Waits (up to `limit`) until at least n requests came.
  bool wait_for_requests(size_t n, std::chrono::milliseconds limit = std::chrono::seconds(20)) const;
  // Waits (up to `limit`) until no connection is open: every client has hung up.
  bool wait_until_idle(std::chrono::milliseconds limit = std::chrono::seconds(20)) const;
  HttpClientConfig client_config() const;

  // The public address the fake's names resolve to.
  static IpAddress public_address();

private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace larkspool::testing
