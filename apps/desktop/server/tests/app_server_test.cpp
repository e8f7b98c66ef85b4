/*
 * Tests the app server mostly over real loopback connections, comparing heads and bodies byte for
 * byte with what the embedded assets should give. Most tests share one server, built on first use
 * and left running. Two stand apart: one starts its own server to see the thread's name, and one
 * calls the handler directly with a source that has no assets.
 */
#include <gtest/gtest.h>

#include <thread>

#include "apps/desktop/context/context.h"
#include "apps/desktop/server/app_server.h"
#include "apps/desktop/server/tests/raw_client.h"
#include "core/thread.h"

namespace larkspool {
namespace {

using testing_raw::Reply;
using testing_raw::roundtrip;

std::string text(const std::vector<uint8_t>& b) { return std::string(b.begin(), b.end()); }

// One app server for the whole suite, over the real embedded interface.
struct ServedInterface {
  LoopbackListeners listeners;
  std::string authority;
  // Also held by the asset source's lambda, so it stays alive for the detached server threads.
  std::shared_ptr<AppContext> context;

  ServedInterface() {
    context = std::make_shared<AppContext>(generated_context(embedded_assets(), {}));
    listeners = bind_loopback_pair();
    // One authority serves both address families, since the pair is bound to the same port.
    authority = app_server_authority(listeners.port);
    auto ctx = context;
    AssetSource source = std::make_shared<const std::function<std::optional<ServedAsset>(std::string_view)>>(
        [ctx](std::string_view path) { return ctx->get_asset(path); });
    // One thread for each listening socket; v6 is -1 on a machine without IPv6 and is skipped.
    for (int fd : {listeners.v4, listeners.v6}) {
      if (fd < 0) continue;
      // authority is a member and can't be captured by name, so it is copied into a; the thread
      // then doesn't depend on this object for it.
      start_detached_thread("app-server", [fd, a = authority, source] { run_app_server(fd, a, source); });
    }
  }
  static ServedInterface& get() {
    // Built once, on the first call, so tests can run in any order or alone and still find a
    // server.
    static ServedInterface s;
    return s;
  }
  Reply request(const std::string& method, const std::string& path, const std::string& host, int family = AF_INET) {
    return roundtrip(listeners.port, method + " " + path + " HTTP/1.1\r\nHost: " + host + "\r\n\r\n", false, family);
  }
  Reply get_path(const std::string& path) { return request("GET", path, authority); }
};

std::string expected_head(const std::string& type, size_t length, const std::optional<std::string>& csp) {
  // Header order matters here, because the tests compare the whole head as one string. The policy
  // line is present only when the asset has one.
  std::string h =
      "HTTP/1.1 200 OK\r\nContent-Type: " + type + "\r\nCache-Control: no-cache\r\nX-Content-Type-Options: nosniff\r\n";
  if (csp) h += "Content-Security-Policy: " + *csp + "\r\n";
  return h + "Content-Length: " + std::to_string(length) + "\r\nConnection: close\r\n\r\n";
}

TEST(AppServer, StartPageForTheRootAndEveryUnknownPath) {
  ServedInterface& s = ServedInterface::get();
  auto page = s.context->get_asset("/index.html");
  // The policy must be there too, or the comparison below would accept a start page served without
  // it.
  ASSERT_TRUE(page && page->csp);
  std::string want_head = expected_head("text/html", page->bytes.size(), page->csp);
  // Besides the root these cover queries, fragments, unknown routes, dot segments both plain and
  // percent-encoded, and a target with no leading slash; all must give the same page with status
  // 200, not a 404.
  for (const char* path : {"/", "/index.html", "/?from=start#top", "/library/12", "/library/", "/../secret",
                           "/%2e%2e/x", "%2e%2e/secret", "/#frag"}) {
    Reply r = s.get_path(path);
    EXPECT_EQ(r.head, want_head) << path;
    EXPECT_EQ(r.body, text(page->bytes)) << path;
    EXPECT_TRUE(r.closed) << path;
  }
  EXPECT_NE(text(page->bytes).find("<!doctype html>"), std::string::npos);
}

TEST(AppServer, FilesWithTheirTypesAndNoPolicy) {
  ServedInterface& s = ServedInterface::get();
  auto version = s.context->get_asset("/_app/version.json");
  Reply r = s.get_path("/_app/version.json");
  EXPECT_EQ(r.head, expected_head("application/json", version->bytes.size(), std::nullopt));
  EXPECT_EQ(r.body, text(version->bytes));
  EXPECT_TRUE(Json::parse(r.body).contains("version"));

  size_t scripts = 0;
  for (const auto& f : embedded_assets().files) {
    if (!f.key.ends_with(".js")) continue;
    ++scripts;
    // The query must be dropped before the lookup, or the key would not match and the start page
    // would come back instead of the script.
    Reply js = s.get_path(std::string(f.key) + "?v=1");
    EXPECT_EQ(js.head, expected_head("text/javascript", f.plain_size, std::nullopt)) << f.key;
    EXPECT_EQ(js.body, text(decompress_embedded(f))) << f.key;
  }
  // Without this the loop would pass even if no script were embedded.
  EXPECT_GT(scripts, 0u);
  Reply icon = s.get_path("/favicon.png");
  EXPECT_NE(icon.head.find("Content-Type: image/png\r\n"), std::string::npos);
}

TEST(AppServer, HeadIsTheGetHeadWithoutBody) {
  ServedInterface& s = ServedInterface::get();
  Reply get = s.get_path("/");
  Reply head = s.request("HEAD", "/", s.authority);
  // Equal heads mean that HEAD announces the Content-Length of the body it leaves out.
  EXPECT_EQ(head.head, get.head);
  EXPECT_EQ(head.body, "");
  // Keeps the comparison meaningful: with an empty page, HEAD and GET would look alike anyway.
  ASSERT_FALSE(get.body.empty());
}

TEST(AppServer, RefusedRequests) {
  ServedInterface& s = ServedInterface::get();
  const std::string port = std::to_string(s.listeners.port);
  const std::string forbidden = "HTTP/1.1 403 Forbidden\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
  struct Case {
    std::string raw;
    std::string head;
  };
  const Case cases[] = {
      {"GET / HTTP/1.1\r\nHost: 127.0.0.1:" + port + "\r\n\r\n", forbidden},
      {"GET / HTTP/1.1\r\nHost: LOCALHOST:" + port + "\r\n\r\n", forbidden},
      {"GET / HTTP/1.1\r\nHost: localhost\r\n\r\n", forbidden},
      {"GET / HTTP/1.1\r\n\r\n", forbidden},
      {"POST / HTTP/1.1\r\nHost: localhost:" + port + "\r\n\r\n", forbidden},
      {"get / HTTP/1.1\r\nHost: localhost:" + port + "\r\n\r\n", forbidden},
      {"\r\n\r\n", forbidden},
      {"GET / HTTP/1.1\r\nHost: localhost:" + port + "\r\nContent-Length: 5\r\n\r\nhello",
       "HTTP/1.1 413 Content Too Large\r\nContent-Length: 0\r\nConnection: close\r\n\r\n"},
      {"POST / HTTP/1.1\r\nHost: localhost:" + port + "\r\nContent-Length: 5\r\n\r\nhello",
       "HTTP/1.1 413 Content Too Large\r\nContent-Length: 0\r\nConnection: close\r\n\r\n"},
  };
  for (const auto& c : cases) {
    Reply r = roundtrip(s.listeners.port, c.raw);
    EXPECT_EQ(r.head, c.head) << c.raw;
    EXPECT_EQ(r.body, "") << c.raw;
  }
  // The Host header's name may come in any case.
  EXPECT_EQ(roundtrip(s.listeners.port, "GET / HTTP/1.1\r\nhOST: localhost:" + port + "\r\n\r\n").status(), 200);
}

TEST(AppServer, ServesOnIpv6TooWhenBound) {
  ServedInterface& s = ServedInterface::get();
  if (s.listeners.v6 < 0) GTEST_SKIP() << "no [::1] here";
  EXPECT_EQ(s.request("GET", "/", s.authority, AF_INET6).status(), 200);
}

TEST(AppServer, ConnectionThreadsAreNamedAppServer) {
  uint16_t port = 0;
  // A listener of its own, because the shared server's source can't report which thread called it.
  int fd = bind_loopback_v4(&port);
  std::string authority = app_server_authority(port);
  AssetSource source =
      std::make_shared<const std::function<std::optional<ServedAsset>(std::string_view)>>([](std::string_view) {
        // Linux limits a thread name to 16 bytes with its terminator, so this buffer holds any
        // name. The source runs on the thread that serves the connection, and its name becomes the
        // body.
        char name[16] = {};
        pthread_getname_np(pthread_self(), name, sizeof name);
        return std::optional<ServedAsset>(ServedAsset{{name, name + strlen(name)}, "text/plain", {}});
      });
  // Everything is captured by copy, since the detached thread can outlive this test's locals.
  start_detached_thread("app-server", [=] { run_app_server(fd, authority, source); });
  Reply r = roundtrip(port, "GET / HTTP/1.1\r\nHost: " + authority + "\r\n\r\n");
  EXPECT_EQ(r.body, "app-server");
}

TEST(AppServer, NoAssetIs404) {
  AssetSource none = std::make_shared<const std::function<std::optional<ServedAsset>(std::string_view)>>(
      [](std::string_view) { return std::optional<ServedAsset>(); });
  LoopbackRequest req;
  req.method = "GET";
  // Host equals the authority passed below, so the request gets through the gate and the 404 comes
  // from the missing asset. No socket is opened, so the port is arbitrary.
  req.headers = {{"Host", "localhost:1"}};
  LoopbackResponse r = serve_app_asset("localhost:1", none, req);
  EXPECT_EQ(r.status, 404);
  EXPECT_TRUE(r.headers.empty());
  EXPECT_EQ(r.length, 0u);
}

}  // namespace
}  // namespace larkspool
