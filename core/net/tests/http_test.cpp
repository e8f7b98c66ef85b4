/*
 * Runs the HTTP client against an HTTPS fake on this computer and checks what the server receives,
 * what the caller gets and how a request ends. Most tests register a route, fetch it through
 * fetch_limited, open_download or send_request, then look at the requests the fake recorded. The
 * two pinning tests work one layer lower, on a HopSetup, to see or alter which addresses a
 * connection may reach. Tests that need a request in mid-flight hold its answer with a promise or
 * a stalled body and run the client on a second thread.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <thread>

#include "core/net/http.h"
#include "core/net/messages.h"
#include "core/net/transfer.h"
#include "tests/support/errors.h"
#include "tests/support/https_fake.h"

namespace larkspool {
namespace {

using testing::thrown_by;

using namespace std::chrono_literals;
using testing::FakeRequest;
using testing::FakeResponse;
using testing::HttpsFake;

// The client is built from the fake's config, so fake has to be declared before client: members
// are set up in that order and torn down in reverse.
struct Fixture : ::testing::Test {
  HttpsFake fake{{"fake.example", "other.example"}};
  HttpClient client{fake.client_config()};
  CancelFlag cancel = new_cancel_flag();
  // GET `path` answers "late" once the returned promise is kept.
  std::promise<void> held_route(const std::string& path) {
    std::promise<void> release;
    // The shared future is taken before the promise is returned; moving the promise keeps the two
    // connected. A promise destroyed without being kept also ends the wait, so the handler does
    // not hang when a test leaves early.
    fake.route("GET", path, [released = release.get_future().share()](const FakeRequest&) {
      released.wait();
      return FakeResponse::text("late");
    });
    return release;
  }
};

using HttpFetch = Fixture;

TEST_F(HttpFetch, GetsTheBodyAndSendsThePlainRequest) {
  fake.route("GET", "/doc", [](const FakeRequest&) { return FakeResponse::text("hello"); });
  // The route is found by its path; the query is recorded apart from it, without the question
  // mark.
  EXPECT_EQ(fetch_limited(client, fake.url("/doc?a=1&b=2"), 100, cancel), "hello");
  auto reqs = fake.requests();
  ASSERT_EQ(reqs.size(), 1u);
  EXPECT_EQ(reqs[0].method, "GET");
  EXPECT_EQ(reqs[0].path, "/doc");
  EXPECT_EQ(reqs[0].query, "a=1&b=2");
  EXPECT_EQ(reqs[0].header("Host"), "fake.example");
  EXPECT_EQ(reqs[0].header("Accept"), "*/*");
  EXPECT_TRUE(reqs[0].body.empty());
}

TEST_F(HttpFetch, SendsEncodedQueriesAsTheyAreAndEncodesSpaces) {
  fake.route("GET", "/a%20b", [](const FakeRequest&) { return FakeResponse::text("ok"); });
  // These escapes must arrive untouched: encoding them a second time would turn %3A into %253A.
  // The space in the path below does need encoding, which is why the route is registered as
  // /a%20b.
  const std::string query = "format=json&url=https%3A%2F%2Fwww.youtube.com%2Fwatch%3Fv%3Dabc";
  EXPECT_EQ(fetch_limited(client, fake.url("/a b?" + query), 100, cancel), "ok");
  EXPECT_EQ(fake.requests().at(0).query, query);
}

TEST_F(HttpFetch, AcceptsExactlyTheLimitAndRefusesOneByteMore) {
  fake.route("GET", "/ten", [](const FakeRequest&) { return FakeResponse::text("0123456789"); });
  EXPECT_EQ(fetch_limited(client, fake.url("/ten"), 10, cancel), "0123456789");
  // The same ten bytes against a limit of nine. The message is compared whole, so a query that may
  // hold a key cannot slip into an error text.
  Error e = thrown_by([&] { fetch_limited(client, fake.url("/ten?key=secret"), 9, cancel); });
  EXPECT_EQ(e.message(), "https://fake.example/ten is larger than expected");
}

TEST_F(HttpFetch, AnEmptyBodyEndsAtOnce) {
  fake.route("GET", "/empty", [](const FakeRequest&) { return FakeResponse::text(""); });
  DownloadReader r = open_download(client, fake.url("/empty"), cancel);
  char buf[16];
  // A read of 0 bytes means the end of the body, here on the first call.
  EXPECT_EQ(r.read(buf, sizeof buf), 0u);
  EXPECT_EQ(r.length(), 0u);
}

TEST_F(HttpFetch, FailingStatusesCarryTheirStatusAndTheLinkWithoutQuery) {
  fake.route("GET", "/gone", [](const FakeRequest&) { return FakeResponse::text("no", 404); });
  fake.route("GET", "/busy", [](const FakeRequest&) { return FakeResponse::text("later", 503); });
  // Without any_status a status of 400 or more makes on_header stop the transfer at the head, so
  // the error comes from opening the download and not from a later read.
  Error gone = thrown_by([&] { open_download(client, fake.url("/gone?token=1"), cancel); });
  EXPECT_EQ(gone.message(), "GET https://fake.example/gone: HTTP status 404");
  EXPECT_TRUE(is_client_error(gone));
  Error busy = thrown_by([&] { open_download(client, fake.url("/busy"), cancel); });
  EXPECT_FALSE(is_client_error(busy));
  ASSERT_TRUE(busy.find<HttpStatus>());
  EXPECT_EQ(busy.find<HttpStatus>()->code, 503);
  // An error without an HTTP status, such as a refusal by link safety, does not count as a client
  // error.
  EXPECT_FALSE(is_client_error(Error("refused", NotPublic{})));
}

TEST_F(HttpFetch, AnyStatusRequestsGetTheirAnswer) {
  fake.route("POST", "/api",
             [](const FakeRequest& r) { return FakeResponse::text(R"({"echo":)" + r.body + "}", 503); });
  HttpRequest req;
  req.method = "POST";
  req.url = fake.url("/api");
  req.headers = {{"Content-Type", "application/json"}};
  req.body = R"({"a":1})";
  // Makes body_wanted accept the 503, so its body is read and returned instead of the status
  // becoming an error.
  req.any_status = true;
  HttpResponse res = send_request(client, req, 1024, cancel);
  EXPECT_EQ(res.status, 503);
  EXPECT_EQ(res.body, R"({"echo":{"a":1}})");
  EXPECT_FALSE(res.body_error);
  auto sent = fake.requests().at(0);
  EXPECT_EQ(sent.method, "POST");
  EXPECT_EQ(sent.header("Content-Type"), "application/json");
  EXPECT_EQ(sent.body, R"({"a":1})");
  // The transfer adds an "Expect:" line with no value, which tells curl to leave that header out.
  EXPECT_FALSE(sent.header("Expect"));

  // The answer is 16 bytes long and the limit is 4. The status is still returned, and the size
  // error is put in body_error instead of being thrown, so callers must look there before they use
  // the body.
  HttpResponse small = send_request(client, req, 4, cancel);
  EXPECT_EQ(small.status, 503);
  EXPECT_TRUE(small.body.empty());
  ASSERT_TRUE(small.body_error);
  EXPECT_EQ(small.body_error->message(), "https://fake.example/api is larger than expected");
}

TEST_F(HttpFetch, FollowsRedirectsRelativeAndToOtherHosts) {
  fake.route("GET", "/a", [](const FakeRequest&) { return FakeResponse::redirect("/b?x=1"); });
  fake.route("GET", "/b", [](const FakeRequest&) { return FakeResponse::redirect("https://other.example/c", 301); });
  // Answers with the Host header it received, which shows that the last request named the new host
  // and not the first one.
  fake.route("GET", "/c", [](const FakeRequest& r) { return FakeResponse::text(*r.header("Host")); });
  EXPECT_EQ(fetch_limited(client, fake.url("/a"), 100, cancel), "other.example");
  EXPECT_EQ(fake.requests().at(1).query, "x=1");
}

TEST_F(HttpFetch, RedirectsKeepOrDropTheBodyAsBrowsersDo) {
  fake.route("POST", "/keep", [](const FakeRequest&) { return FakeResponse::redirect("/end", 307); });
  fake.route("POST", "/drop", [](const FakeRequest&) { return FakeResponse::redirect("/end", 303); });
  fake.route("POST", "/end", [](const FakeRequest& r) { return FakeResponse::text("POST " + r.body); });
  // /end has one route per method, so the answer tells which method arrived and with what body:
  // 307 repeats the POST with x=1, 303 turns it into a GET without a body.
  fake.route("GET", "/end", [](const FakeRequest& r) { return FakeResponse::text("GET " + r.body); });
  HttpRequest req;
  req.method = "POST";
  req.body = "x=1";
  req.url = fake.url("/keep");
  EXPECT_EQ(send_request(client, req, 100, cancel).body, "POST x=1");
  req.url = fake.url("/drop");
  EXPECT_EQ(send_request(client, req, 100, cancel).body, "GET ");
}

TEST_F(HttpFetch, EveryHopPassesLinkSafety) {
  // Points at the port the fake really listens on, so a redirect that got past the check would
  // reach /secret and show up in the recorded requests.
  const std::string loopback = "https://127.0.0.1:" + std::to_string(fake.port()) + "/secret";
  fake.route("GET", "/to-loopback", [&](const FakeRequest&) { return FakeResponse::redirect(loopback); });
  fake.route("GET", "/to-http",
             [](const FakeRequest&) { return FakeResponse::redirect("http://fake.example/secret"); });
  fake.route("GET", "/to-nowhere",
             [](const FakeRequest&) { return FakeResponse::redirect("https://nowhere.example/secret"); });
  fake.route("GET", "/secret", [](const FakeRequest&) { return FakeResponse::text("secret"); });
  for (const char* path : {"/to-loopback", "/to-http"}) {
    SCOPED_TRACE(path);
    Error e = thrown_by([&] { fetch_limited(client, fake.url(path), 100, cancel); });
    EXPECT_TRUE(e.has<NotPublic>()) << e.message();
  }
  // A name that doesn't resolve (offline) is no local host: the fetch fails on its own.
  Error e = thrown_by([&] { fetch_limited(client, fake.url("/to-nowhere"), 100, cancel); });
  EXPECT_EQ(e.root(), "Couldn't reach nowhere.example. Check your internet connection and try again.");
  EXPECT_FALSE(e.has<NotPublic>());
  // Being offline may pass, so this failure is marked Transient and not NotPublic, unlike the two
  // refusals above.
  EXPECT_TRUE(e.has<Transient>());
  for (const auto& r : fake.requests()) EXPECT_NE(r.path, "/secret");
  EXPECT_EQ(thrown_by([&] { fetch_limited(client, loopback, 100, cancel); }).root(), net_texts::not_public);
  EXPECT_EQ(thrown_by([&] { fetch_limited(client, "http://fake.example/secret", 100, cancel); }).root(),
            net_texts::web_links_only);
  // The three requests are the first hops to /to-loopback, /to-http and /to-nowhere. Their targets
  // and the two direct fetches were stopped before anything was sent.
  EXPECT_EQ(fake.requests().size(), 3u);
}

TEST_F(HttpFetch, StopsAfterTenRedirects) {
  fake.route("GET", "/loop", [](const FakeRequest&) { return FakeResponse::redirect("/loop"); });
  Error e = thrown_by([&] { fetch_limited(client, fake.url("/loop"), 100, cancel); });
  EXPECT_EQ(e.message(), "GET https://fake.example/loop: too many redirects");
  // One first request and ten followed redirects make 11; the redirect in the eleventh answer is
  // not followed.
  EXPECT_EQ(fake.requests().size(), 11u);
}

TEST_F(HttpFetch, ChecksCertificates) {
  HttpClientConfig config = fake.client_config();
  // Without the fake's CA the client is left with its default roots, which do not vouch for the
  // fake's certificate.
  config.extra_ca_bundle.clear();
  HttpClient untrusting(config);
  fake.route("GET", "/doc", [](const FakeRequest&) { return FakeResponse::text("hello"); });
  Error e = thrown_by([&] { fetch_limited(untrusting, fake.url("/doc"), 100, cancel); });
  EXPECT_NE(e.message().find("certificate"), std::string::npos) << e.message();
}

TEST(HttpPin, AHostIsPinnedToTheAddressesThatPassed) {
  HttpClient client;
  CheckedLink link;
  link.link = "https://site.example:8443/x";
  link.scheme = "https";
  link.host = "site.example";
  link.port = 8443;
  link.addresses = {IpAddress::v4(93, 184, 215, 14), *IpAddress::parse("2606:4700::1111")};
  net_detail::HopSetup s = net_detail::hop_setup(client, HttpRequest{}, link);
  // curl's resolve entry has the form host:port:address,address and wants IPv6 in brackets. The
  // allowed list below has no brackets, because on_connected compares it as text with the address
  // curl reports.
  EXPECT_EQ(s.pins, std::vector<std::string>{"site.example:8443:93.184.215.14,[2606:4700::1111]"});
  EXPECT_EQ(s.allowed_ips, (std::vector<std::string>{"93.184.215.14", "2606:4700::1111"}));
  EXPECT_TRUE(s.connect_to.empty());
}

TEST_F(HttpFetch, AConnectionToAnotherAddressThanTheCheckedOneIsDropped) {
  fake.route("GET", "/doc", [](const FakeRequest&) { return FakeResponse::text("hello"); });
  CheckedLink link = check_link(fake.url("/doc"), client.config().resolver);
  net_detail::HopSetup s = net_detail::hop_setup(client, HttpRequest{}, link);
  s.allowed_ips = {HttpsFake::public_address().text()};  // the fake answers on 127.0.0.1
  auto hop = std::make_shared<net_detail::Hop>(s);
  auto [sender, receiver] = channel<net_detail::Piece>(8);
  // The sender has to be in place before start_hop, since the hop's thread sends through it and
  // resets it at the end.
  hop->pieces = std::move(sender);
  net_detail::start_hop(hop);
  std::unique_lock l(hop->m);
  // The thread sets done under this mutex as its last change to the hop, so head and failure are
  // final once the wait succeeds.
  ASSERT_TRUE(hop->changed.wait_for(l, 20s, [&] { return hop->done; }));
  EXPECT_FALSE(hop->head);
  ASSERT_TRUE(hop->failure);
  EXPECT_EQ(hop->failure->message(), "the connection reached 127.0.0.1, not the checked address");
  EXPECT_TRUE(fake.requests().empty());
}

// A clock that counts how often the reader looks at it.
struct CountingClock : Clock {
  ManualClock inner;
  // Atomic because the reader's thread counts while the test's thread reads the number; mutable
  // because now() is const.
  mutable std::atomic<int> looks{0};
  Mono now() const override {
    ++looks;
    return inner.now();
  }
  Wall wall_now() const override { return inner.wall_now(); }
  void sleep_for(std::chrono::nanoseconds d) const override { inner.sleep_for(d); }
};

// Announces 1000 bytes, delivers three and then goes quiet with the connection open, so a reader
// gets "abc" and has to wait for more.
FakeResponse stalled_body() {
  FakeResponse r = FakeResponse::text("abc");
  r.content_length = 1000;
  r.stall = true;
  return r;
}

// Polls on the real clock, so it keeps working while a test holds the reader's ManualClock still.
bool wait_for(auto&& done) { return poll_until(*system_clock(), 20s, 5ms, done); }

using DownloadReading = Fixture;

TEST_F(DownloadReading, AStallIsFoundAtItsLimitAndNotBefore) {
  fake.route("GET", "/stall", [](const FakeRequest&) { return stalled_body(); });
  CountingClock clock;
  DownloadReader r = open_download(client, fake.url("/stall"), cancel, clock);
  EXPECT_EQ(r.length(), 1000u);
  char buf[64];
  ASSERT_EQ(r.read(buf, sizeof buf), 3u);
  auto reading = std::async(std::launch::async, [&] { return thrown_by([&] { r.read(buf, sizeof buf); }); });
  ASSERT_TRUE(wait_for([&] { return clock.looks >= 2; }));  // the read took its start
  clock.inner.advance(kDownloadStallLimit - 1ms);
  const int seen = clock.looks;
  // The count was taken after the advance, so these looks saw the new time. Without them the check
  // below could pass just because the reader had not looked yet.
  ASSERT_TRUE(wait_for([&] { return clock.looks >= seen + 3; }));  // it looked again, and waits on
  EXPECT_EQ(reading.wait_for(0s), std::future_status::timeout);
  // Brings the wait to exactly kDownloadStallLimit: reaching the limit is already a stall.
  clock.inner.advance(1ms);
  ASSERT_EQ(reading.wait_for(20s), std::future_status::ready);
  EXPECT_EQ(reading.get().message(), "the download stalled");
}

TEST_F(DownloadReading, ACancelLandsWithin250MsAfterTheBytesInHand) {
  fake.route("GET", "/stall", [](const FakeRequest&) { return stalled_body(); });
  DownloadReader r = open_download(client, fake.url("/stall"), cancel);
  char c;
  // Takes one byte of "abc"; the other two stay with the reader and are still handed out after the
  // cancel.
  ASSERT_EQ(r.read(&c, 1), 1u);
  raise_flag(cancel);
  ASSERT_EQ(r.read(&c, 1), 1u);  // already in hand
  EXPECT_EQ(c, 'b');
  ASSERT_EQ(r.read(&c, 1), 1u);

  CancelFlag second = new_cancel_flag();
  DownloadReader waiting = open_download(client, fake.url("/stall"), second);
  char buf[16];
  ASSERT_EQ(waiting.read(buf, sizeof buf), 3u);
  auto reading = std::async(std::launch::async, [&] {
    Error e = thrown_by([&] { waiting.read(buf, sizeof buf); });
    // The end is timed on the reading thread, so the delay until get() wakes up is not counted.
    // The limit of 250 ms is shorter than the second or so between curl's progress calls, so the
    // reader has to notice the flag itself.
    return std::pair(e, std::chrono::steady_clock::now());
  });
  EXPECT_EQ(reading.wait_for(300ms), std::future_status::timeout);  // it does wait
  const auto raised = std::chrono::steady_clock::now();
  raise_flag(second);
  auto [e, ended] = reading.get();
  EXPECT_TRUE(e.has<Canceled>());
  EXPECT_LT(ended - raised, 250ms);
}

TEST_F(DownloadReading, ACancelStopsTheWaitForTheHead) {
  std::promise<void> release = held_route("/slow");
  auto opening = std::async(std::launch::async,
                            [&] { return thrown_by([&] { open_download(client, fake.url("/slow"), cancel); }); });
  ASSERT_TRUE(fake.wait_for_requests(1));
  const auto raised = std::chrono::steady_clock::now();
  raise_flag(cancel);
  EXPECT_TRUE(opening.get().has<Canceled>());
  EXPECT_LT(std::chrono::steady_clock::now() - raised, 250ms);
  // Released after the measurement, so an arriving head cannot be what ended the wait.
  release.set_value();
}

TEST_F(DownloadReading, ABodyCutShortFails) {
  fake.route("GET", "/short", [](const FakeRequest&) {
    FakeResponse r = FakeResponse::text("abc");
    // 100 bytes are announced and three are sent. A clean-looking end must not pass for a whole
    // body; the wording is left open.
    r.content_length = 100;
    return r;
  });
  Error e = thrown_by([&] { fetch_limited(client, fake.url("/short"), 1000, cancel); });
  EXPECT_FALSE(e.message().empty());
}

TEST_F(DownloadReading, PiecesArriveAsTheySlowlyCome) {
  fake.route("GET", "/slow", [](const FakeRequest&) {
    FakeResponse r = FakeResponse::text(std::string(300, 'x'));
    r.piece_size = 100;
    r.piece_delay = 20ms;
    return r;
  });
  // Three pieces of 100 bytes add up to exactly the limit, so the size check has to hold across
  // pieces.
  EXPECT_EQ(fetch_limited(client, fake.url("/slow"), 300, cancel), std::string(300, 'x'));
}

TEST_F(DownloadReading, DroppingTheReaderEndsTheDownload) {
  fake.route("GET", "/big", [](const FakeRequest&) { return FakeResponse::text(std::string(64 << 20, 'x')); });
  {
    DownloadReader r = open_download(client, fake.url("/big"), cancel);
    char buf[1024];
    ASSERT_GT(r.read(buf, sizeof buf), 0u);
  }
  // The reader took at most 1024 of 64 MiB before its scope ended. With the channel closed,
  // on_body or on_progress stops the transfer, and the fake becomes idle.
  EXPECT_TRUE(fake.wait_until_idle());
}

TEST_F(HttpFetch, ARequestsThreadCountsUntilItHasEnded) {
  std::promise<void> release = held_route("/slow");
  auto fetching = std::async(std::launch::async, [&] { return fetch_limited(client, fake.url("/slow"), 100, cancel); });
  ASSERT_TRUE(fake.wait_for_requests(1));
  EXPECT_FALSE(http_threads_ended_within(50ms));  // waiting for the head
  release.set_value();
  EXPECT_EQ(fetching.get(), "late");
  // The caller can have its result while the hop's thread is still cleaning up, hence a wait and
  // not an immediate check. The count is shared by the whole process, so threads left by earlier
  // tests must end too.
  EXPECT_TRUE(http_threads_ended_within(30s));
}

TEST(UrlWithoutQuery, DropsTheQueryAndTheUserPart) {
  EXPECT_EQ(url_without_query("https://a.example/p?q=1?r"), "https://a.example/p");
  EXPECT_EQ(url_without_query("https://user:pw@a.example/p"), "https://a.example/p");
  // The user part ends at the last @ before the path, so "u@x:pw@" goes as a whole. The @ in the
  // path stays, and the one in the query goes with the query.
  EXPECT_EQ(url_without_query("https://u@x:pw@a.example:8/p@q?u@v"), "https://a.example:8/p@q");
  EXPECT_EQ(url_without_query("https://a.example/p@q"), "https://a.example/p@q");
  EXPECT_EQ(url_without_query("no link"), "no link");
}

}  // namespace
}  // namespace larkspool
