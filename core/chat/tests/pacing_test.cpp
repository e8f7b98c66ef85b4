/*
 * Pins down how chat requests are paced, repeated and sorted into failures, against a fake HTTPS
 * server and a fake clock. Two layers are at work: request_json itself waits and asks again after
 * a 429, while ask_with_repeats wraps a whole request and repeats it after a transient error. The
 * pause after a 429 lives in the shared `pacing` object, so one thread's slow-down holds back the
 * others. Handlers note the clock at each request, and the tests compare those times. Cancel tests
 * raise the flag before or during a wait and check that nothing was sent.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

#include "core/chat/pacing.h"
#include "core/chat/tests/chat_fakes.h"
#include "core/thread.h"
#include "tests/support/errors.h"
#include "tests/support/library.h"

using namespace larkspool;
using namespace larkspool::testing;
using namespace std::chrono_literals;

namespace {

struct Pacing : ::testing::Test, ChatFakes {
  // One flag serves every request of a test, so raising it ends them all.
  CancelFlag cancel = new_cancel_flag();
  // Guards `asked`, which handlers fill from whichever thread sent the request.
  std::mutex m;
  std::vector<Clock::Mono> asked;  // the clock at every request

  // The first `slow` requests to `path` are told to slow down, the next ones get {"ok":1}.
  void slow_then_ok(const std::string& path, int slow) {
    // The handler outlives this call, so it shares ownership of the counter; a reference to a
    // local would dangle.
    auto count = std::make_shared<std::atomic<int>>(0);
    https.route("GET", path, [this, count, slow](const FakeRequest&) {
      {
        std::lock_guard held(m);
        asked.push_back(clock.now());
      }
      // The count goes up before it is compared: with slow = 1 the first request gets 429 and the
      // second the answer, with slow = 0 even the first is answered.
      return ++*count <= slow ? FakeResponse::text("slow down", 429) : json({{"ok", 1}});
    });
  }
  Json get(const std::string& path) { return request_json(net, https.url(path), std::nullopt, std::nullopt, cancel); }
};

TEST_F(Pacing, FiveSlowDownsThenTheAnswerComeAtLeastFiveSecondsApart) {
  slow_then_ok("/c", 5);
  EXPECT_EQ(get("/c"), (Json{{"ok", 1}}));
  ASSERT_EQ(asked.size(), 6u);
  for (size_t i = 1; i < asked.size(); ++i) EXPECT_GE(asked[i] - asked[i - 1], 5s) << i;
}

TEST_F(Pacing, SixSlowDownsEndTransientAfterExactlySixRequests) {
  // 100 is far more than the requests made, so the error comes from request_json giving up and not
  // from the fake running out of 429s.
  slow_then_ok("/c", 100);
  try {
    get("/c");
    FAIL() << "no error";
  } catch (const Error& e) {
    EXPECT_EQ(e.message(), "gql.twitch.tv answered 429 when asked for the chat.");
    EXPECT_TRUE(is_transient(e));
  }
  EXPECT_EQ(https.requests().size(), 6u);
}

TEST_F(Pacing, AnotherThreadWaitsForTheSamePause) {
  slow_then_ok("/a", 1);
  auto first = start_thread("pacing-a", [&] { get("/a"); });
  // Waits on the real clock until the first thread has had its 429 and set the pause; before that
  // not_before() is empty and there is nothing to compare with.
  ASSERT_TRUE(poll_until(*system_clock(), 20s, 5ms, [&] { return pacing.not_before().has_value(); }));
  const Clock::Mono until = *pacing.not_before();
  slow_then_ok("/b", 0);
  get("/b");
  // Joined before `asked` is read, so that the repeat of /a is in it.
  first.join();
  std::lock_guard held(m);
  ASSERT_EQ(asked.size(), 3u);
  // asked[0] is the 429 that set the pause. The other two are the repeat of /a and the request to
  // /b, in either order, and neither may come before its end.
  for (const Clock::Mono& t : {asked[1], asked[2]}) EXPECT_GE(t, until);
}

// The real clock, counting the sleeps taken on it.
struct CountingClock : Clock {
  // Mutable because sleep_for() is const, atomic because the waiting thread counts while the test
  // thread polls.
  mutable std::atomic<int> sleeps = 0;
  Mono now() const override { return system_clock()->now(); }
  Wall wall_now() const override { return system_clock()->wall_now(); }
  void sleep_for(std::chrono::nanoseconds d) const override {
    ++sleeps;
    system_clock()->sleep_for(d);
  }
};

TEST_F(Pacing, ACancelDuringThePauseReturnsWithinAboutATenthOfASecond) {
  CountingClock counting;
  ChatNet real = net;
  real.clock = &counting;
  // A pause of 60 s is far longer than the 1 s allowed below, so a quick return can come only from
  // the cancel.
  pacing.hold_until(counting.now() + 60s);
  slow_then_ok("/c", 0);
  std::atomic<bool> canceled = false;
  auto waiting = start_thread("pacing-wait", [&] {
    try {
      request_json(real, https.url("/c"), std::nullopt, std::nullopt, cancel);
    } catch (const Error& e) {
      canceled = e.has<Canceled>();
    }
  });
  // The flag is raised after the first sleep was counted; raised earlier, it would test a cancel
  // before the pause instead of during it.
  ASSERT_TRUE(poll_until(*system_clock(), 20s, 1ms, [&] { return counting.sleeps > 0; }));
  const auto raised = std::chrono::steady_clock::now();
  raise_flag(cancel);
  waiting.join();
  // The limit is wider than the tenth of a second in the name, which leaves room for a busy
  // machine.
  EXPECT_LT(std::chrono::steady_clock::now() - raised, 1s);
  EXPECT_TRUE(canceled);
  EXPECT_TRUE(https.requests().empty());
}

TEST_F(Pacing, ASetCancelFlagSendsNothing) {
  slow_then_ok("/c", 0);
  raise_flag(cancel);
  EXPECT_TRUE(is_canceled(thrown_by([&] { get("/c"); })));
  EXPECT_TRUE(https.requests().empty());
}

TEST_F(Pacing, APastPauseCostsNoWait) {
  slow_then_ok("/c", 0);
  pacing.hold_until(clock.now() - 1s);
  const Clock::Mono before = clock.now();
  get("/c");
  // A wait would have moved the fake clock, so an unchanged time shows that none was taken.
  EXPECT_EQ(clock.now(), before);
}

TEST_F(Pacing, AnswersAreSortedIntoTransientAndFinalFailures) {
  struct Case {
    int status;
    std::string body;
    std::string text;
    bool transient;
  };
  const std::vector<Case> cases = {
      {404, "no", "gql.twitch.tv answered 404 when asked for the chat.", false},
      {204, "", "gql.twitch.tv answered 204 when asked for the chat.", false},
      {503, "busy", "gql.twitch.tv answered 503 when asked for the chat.", true},
      {200, "not json", "unreadable chat from gql.twitch.tv", false},
      {200, std::string(chat_body_limit + 1, ' '), "read the chat from gql.twitch.tv", true},
  };
  // The same path is routed anew for each case. The handler holds `c` by reference, which lasts as
  // long as the loop step that uses it.
  for (const Case& c : cases) {
    https.route("GET", "/c", [&](const FakeRequest&) { return FakeResponse::text(c.body, c.status); });
    try {
      get("/c");
      ADD_FAILURE() << c.status << " gave no error";
    } catch (const Error& e) {
      // Compares just the start of the outermost message, as some errors add details after it.
      EXPECT_EQ(e.chain().front().substr(0, c.text.size()), c.text) << e.message();
      EXPECT_EQ(is_transient(e), c.transient) << e.message();
    }
  }
}

TEST_F(Pacing, NoAnswerIsTransient) {
  Error e = thrown_by([&] { request_json(net, "https://nowhere.example/c", std::nullopt, std::nullopt, cancel); });
  EXPECT_EQ(e.message().rfind("contact nowhere.example: ", 0), 0u) << e.message();
  EXPECT_TRUE(is_transient(e));
}

TEST_F(Pacing, GraphqlPostsTheBodyWithTheClientId) {
  https.route("POST", "/gql", [](const FakeRequest&) { return json({{"data", nullptr}}); });
  post_graphql(paced_post(net, cancel), {{"query", "q"}});
  ASSERT_EQ(https.requests().size(), 1u);
  const FakeRequest r = https.requests()[0];
  EXPECT_EQ(r.header("Client-ID"), "t7qvz2mwr0hdl8xpe4ycsa9nbu3fgj");
  EXPECT_EQ(r.header("Content-Type"), "application/json");
  EXPECT_EQ(r.body, R"({"query":"q"})");
}

TEST_F(Pacing, TransientPagesAreAskedAgainAfterTwoFourEightAndSixteenSeconds) {
  https.route("GET", "/c", [this](const FakeRequest&) {
    std::lock_guard held(m);
    asked.push_back(clock.now());
    return FakeResponse::text("busy", 503);
  });
  std::string log = stderr_of([&] {
    EXPECT_EQ(error_of([&] { ask_with_repeats(net, cancel, [&] { return get("/c"); }); }),
              "gql.twitch.tv answered 503 when asked for the chat.");
  });
  // Five requests are the first one and four repeats; after the wait of 16 s the last error goes
  // to the caller.
  ASSERT_EQ(asked.size(), 5u);
  const std::vector<std::chrono::seconds> gaps = {2s, 4s, 8s, 16s};
  for (size_t i = 0; i < gaps.size(); ++i) EXPECT_EQ(asked[i + 1] - asked[i], gaps[i]);
  EXPECT_NE(log.find("chat: gql.twitch.tv answered 503 when asked for the chat.; asking again in 16 s\n"),
            std::string::npos)
      << log;
}

TEST_F(Pacing, AFinalFailureIsNotAskedAgain) {
  https.route("GET", "/c", [](const FakeRequest&) { return FakeResponse::text("no", 404); });
  EXPECT_EQ(error_of([&] { ask_with_repeats(net, cancel, [&] { return get("/c"); }); }),
            "gql.twitch.tv answered 404 when asked for the chat.");
  // A 404 is not transient, so it ends the loop at once, without a wait.
  EXPECT_EQ(https.requests().size(), 1u);
}

TEST(UrlHost, IsTheHostWithItsPort) {
  EXPECT_EQ(url_host("https://h.example:8443/p?q=1"), "h.example:8443");
  EXPECT_EQ(url_host("https://h.example"), "h.example");
  // A colon with no port number behind it is left out of the host.
  EXPECT_EQ(url_host("https://h.example://x"), "h.example");
  // Text without a scheme comes back whole, slash included.
  EXPECT_EQ(url_host("no scheme/here"), "no scheme/here");
}

}  // namespace
