#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <pthread.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <thread>

#include "apps/desktop/server/loopback.h"
#include "apps/desktop/server/tests/raw_client.h"
#include "core/clock.h"
#include "core/error.h"
#include "core/thread.h"

namespace larkspool {
namespace {

using namespace std::chrono_literals;
using testing_raw::Conn;
using testing_raw::Reply;
using testing_raw::roundtrip;

// A server whose handler echoes what it saw and records the thread it ran on.
struct EchoServer {
  uint16_t port = 0;
  std::shared_ptr<std::mutex> mu = std::make_shared<std::mutex>();
  std::shared_ptr<std::vector<LoopbackRequest>> seen = std::make_shared<std::vector<LoopbackRequest>>();

  explicit EchoServer(size_t limit = 8, LoopbackOptions options = {},
                      std::shared_ptr<std::atomic<bool>> block = nullptr) {
    // Bound here rather than on the new thread, so that port already holds the chosen number when
    // the constructor returns.
    int fd = bind_loopback_v4(&port);
    // Local copies of the shared pointers keep the lambda from capturing this. The detached thread
    // may outlive the EchoServer, and it then still holds a live mutex and vector.
    auto mu_ = mu;
    auto seen_ = seen;
    start_detached_thread("echo-server", [=] {
      serve_loopback(
          fd, "echo-test", limit,
          [=](const LoopbackRequest& req) {
            {
              // The lock covers only the recording. It is released before the wait on block, so
              // seen_count can be read while handlers are being held.
              std::lock_guard lock(*mu_);
              seen_->push_back(req);
            }
            while (block && block->load()) std::this_thread::sleep_for(5ms);
            // A Linux thread name has at most 15 characters and a terminating zero, which is what
            // 16 bytes hold.
            char name[16] = {};
            pthread_getname_np(pthread_self(), name, sizeof name);
            // The body is the method, path and thread name on one line, then one name=value line
            // for each header. A request for /x with the header A: b gives "GET /x echo-test" and
            // then "A=b".
            std::string body = req.method + " " + req.path + " " + name;
            for (const auto& [k, v] : req.headers) body += "\n" + k + "=" + v;
            return LoopbackResponse::with_bytes(200, {{"X-Test", "yes"}},
                                                std::vector<uint8_t>(body.begin(), body.end()));
          },
          options);
    });
  }

  size_t seen_count() {
    std::lock_guard lock(*mu);
    return seen->size();
  }
  // Needs at least one recorded request, as back() on an empty vector is undefined. The handler
  // records before it answers, so a test that has received a 200 may call this.
  LoopbackRequest last() {
    std::lock_guard lock(*mu);
    return seen->back();
  }
};

// A manual clock that counts its reads and records the pauses asked of it; a pause takes
// a real millisecond so a waiting loop does not spin.
class WatchedClock : public Clock {
public:
  Mono now() const override {
    ++reads_;
    return inner_.now();
  }
  Wall wall_now() const override { return inner_.wall_now(); }
  // The pause is recorded but does not move inner_. Time as the server sees it passes only through
  // advance(), so a recorded pause cannot make a deadline expire.
  void sleep_for(std::chrono::nanoseconds d) const override {
    {
      std::lock_guard lock(mu_);
      sleeps_.push_back(std::chrono::duration_cast<std::chrono::milliseconds>(d));
    }
    std::this_thread::sleep_for(1ms);
  }
  void advance(std::chrono::nanoseconds d) const { inner_.advance(d); }
  int reads() const { return reads_; }
  std::vector<std::chrono::milliseconds> sleeps() const {
    std::lock_guard lock(mu_);
    return sleeps_;
  }

private:
  ManualClock inner_;
  // Mutable because the Clock methods are const. The server's threads write these members while
  // the test reads them, hence the atomic counter and the lock around the list.
  mutable std::atomic<int> reads_{0};
  mutable std::mutex mu_;
  mutable std::vector<std::chrono::milliseconds> sleeps_;
};

// Polls done every 5 ms for up to 20 s on the system clock, even where the server has a
// WatchedClock, since that one stands still until it is advanced.
template <class Done>
bool wait_for(Done done) {
  return poll_until(*system_clock(), 20s, 5ms, done);
}

TEST(Loopback, AnswersOneRequestWithItsHeadersAndCloses) {
  EchoServer s;
  Reply r = roundtrip(s.port, "GET /a?b#c HTTP/1.1\r\nHOST:  localhost:1 \r\nX-Case: MiXed\r\n\r\n");
  // The handler's own headers come first, then the server adds Content-Length and Connection.
  EXPECT_EQ(r.head, "HTTP/1.1 200 OK\r\nX-Test: yes\r\nContent-Length: " + std::to_string(r.body.size()) +
                        "\r\nConnection: close\r\n\r\n");
  // The path keeps its query and fragment. Header names and values keep their case, and only the
  // blanks around a value are dropped.
  EXPECT_EQ(r.body, "GET /a?b#c echo-test\nHOST=localhost:1\nX-Case=MiXed");
  EXPECT_TRUE(r.closed);
}

TEST(Loopback, RequestLineForms) {
  EchoServer s;
  struct Case {
    std::string raw, method, path;
  };
  const Case cases[] = {
      {"GET\r\n\r\n", "GET", "/"},
      {"\r\n\r\n", "", "/"},
      {"get /x HTTP/1.1\r\n\r\n", "get", "/x"},
      {"GET  /%2e%2e/x   extra words\r\n\r\n", "GET", "/%2e%2e/x"},
      {"GET\xc2\xa0/nbsp\r\n\r\n", "GET", "/nbsp"},  // U+00A0 is white space too
      {"GET /no-end", "GET", "/no-end"},             // the peer stops sending: what came counts
  };
  for (const auto& c : cases) {
    // Closing the sending side marks the end of the request for the case that has no blank line,
    // which would otherwise leave the server waiting for more.
    Reply r = roundtrip(s.port, c.raw, /*shut_write=*/true);
    ASSERT_EQ(r.status(), 200) << c.raw;
    auto req = s.last();
    EXPECT_EQ(req.method, c.method) << c.raw;
    EXPECT_EQ(req.path, c.path) << c.raw;
  }
}

TEST(Loopback, HeaderLines) {
  EchoServer s;
  roundtrip(s.port,
            "GET / HTTP/1.1\r\nno colon here\r\n  Name : va: lue  \r\nname: second\r\n"
            "Empty:\r\n   \r\nAfter: blank\r\n\r\n");
  auto req = s.last();
  // The line without a colon is skipped. The first colon splits name from value, so "Name : va:
  // lue" gives "va: lue", and names differing only in case stay separate entries in the order
  // sent. The line of three blanks ends the head, which is why After is missing.
  HttpHeaders want{{"Name", "va: lue"}, {"name", "second"}, {"Empty", ""}};
  EXPECT_EQ(req.headers, want);
}

TEST(Loopback, ContentLength) {
  EchoServer s;
  struct Case {
    std::string value;
    bool refused;
  };
  // A value is refused when it reads as a number above the default body limit of 0, and a leading
  // plus is allowed. Text that is no number, a negative one or one too large to hold is answered
  // as if no body had been announced.
  const Case cases[] = {{"5", true},   {"+5", true}, {"abc", false}, {"-1", false},
                        {"", false},   {"+", false}, {"0", false},   {"99999999999999999999999", false},
                        {"1 2", false}};
  for (const auto& c : cases) {
    // The count is taken anew for each case, because the accepted ones before it have added to the
    // list.
    size_t before = s.seen_count();
    Reply r = roundtrip(s.port, "GET / HTTP/1.1\r\ncontent-LENGTH: " + c.value + "\r\n\r\n");
    if (c.refused) {
      EXPECT_EQ(r.head, "HTTP/1.1 413 Content Too Large\r\nContent-Length: 0\r\nConnection: close\r\n\r\n") << c.value;
      EXPECT_EQ(s.seen_count(), before) << c.value;  // the handler never saw it
    } else {
      EXPECT_EQ(r.status(), 200) << c.value;
    }
  }
  // Only the first Content-Length counts.
  EXPECT_EQ(roundtrip(s.port, "GET / HTTP/1.1\r\nContent-Length: 0\r\nContent-Length: 9\r\n\r\n").status(), 200);
  EXPECT_EQ(roundtrip(s.port, "GET / HTTP/1.1\r\nContent-Length: 9\r\nContent-Length: 0\r\n\r\n").status(), 413);
  // A POST with a body is refused before any handler sees its method.
  Reply post = roundtrip(s.port, "POST / HTTP/1.1\r\nContent-Length: 5\r\n\r\nhello");
  EXPECT_EQ(post.status(), 413);
  EXPECT_EQ(post.body, "");
  // A HEAD keeps the 413 head without a body as well.
  EXPECT_EQ(roundtrip(s.port, "HEAD / HTTP/1.1\r\nContent-Length: 5\r\n\r\n").status(), 413);
}

TEST(Loopback, HeadSendsTheHeadOnly) {
  EchoServer s;
  Reply get = roundtrip(s.port, "GET /same HTTP/1.1\r\n\r\n");
  Reply head = roundtrip(s.port, "HEAD /same HTTP/1.1\r\n\r\n");
  // Content-Length still announces the body the handler made, though none of it is sent.
  EXPECT_EQ(head.body, "");
  ASSERT_FALSE(get.body.empty());
  // The echoed method differs in length by one.
  EXPECT_NE(head.head.find("Content-Length: " + std::to_string(get.body.size() + 1) + "\r\n"), std::string::npos);
}

TEST(Loopback, PipelinedRequestsGetOneAnswer) {
  EchoServer s;
  Reply r = roundtrip(s.port, "GET /one HTTP/1.1\r\n\r\nGET /two HTTP/1.1\r\n\r\n");
  EXPECT_EQ(r.status(), 200);
  // A search from the end that may start no later than position 0 can match only at the front, so
  // this is a prefix check.
  EXPECT_EQ(r.body.rfind("GET /one", 0), 0u);
  EXPECT_EQ(r.body.find("HTTP/1.1"), std::string::npos);  // nothing after the first answer
  EXPECT_TRUE(r.closed);
  EXPECT_EQ(s.last().path, "/one");
}

TEST(Loopback, HeadBudgetIs65536Bytes) {
  EchoServer s;
  std::string line = "GET / HTTP/1.1\r\n";
  // The subtracted terms are the request line of 16 bytes, the 8 of "X-Fill: ", the 2 of the line
  // end and the 10 to leave free. That gives 65500 letters and a head of 65526 bytes.
  std::string filler = "X-Fill: " + std::string(65536 - line.size() - 8 - 2 - 10, 'a') + "\r\n";
  std::string head = line + filler;
  ASSERT_EQ(head.size(), 65536u - 10);
  // "X-Cut: abc" fits exactly into the last 10 bytes; what follows is never read.
  Reply r = roundtrip(s.port, head + "X-Cut: abcdef\r\nX-Late: 1\r\n\r\n");
  EXPECT_EQ(r.status(), 200);
  auto req = s.last();
  // X-Fill and the shortened X-Cut are there. X-Late lies past the budget and must not appear.
  ASSERT_EQ(req.headers.size(), 2u);
  EXPECT_EQ(req.headers[1], (std::pair<std::string, std::string>{"X-Cut", "abc"}));

  // A cut inside a two-byte character: no answer at all.
  size_t before = s.seen_count();
  // "X-Cut: ab" takes 9 of the 10 bytes left, so the budget ends after c3, the first half of the
  // character. What was read is then not valid UTF-8, and the connection is closed as in the test
  // below.
  Reply cut = roundtrip(s.port, head + "X-Cut: ab\xc3\xa9\r\n\r\n");
  EXPECT_EQ(cut.head, "");
  EXPECT_TRUE(cut.closed);
  EXPECT_EQ(s.seen_count(), before);
}

TEST(Loopback, InvalidUtf8ClosesWithoutAnswer) {
  EchoServer s;
  // The byte ff occurs nowhere in UTF-8, and c3 must be followed by a continuation byte, not by a
  // carriage return. One stands in the request line and the other in a header, so both places are
  // covered.
  for (std::string raw : {"GET /\xff HTTP/1.1\r\n\r\n", "GET / HTTP/1.1\r\nX: \xc3\r\n\r\n"}) {
    Reply r = roundtrip(s.port, raw);
    EXPECT_EQ(r.head, "") << raw;
    EXPECT_EQ(r.body, "") << raw;
    EXPECT_TRUE(r.closed) << raw;
  }
  EXPECT_EQ(s.seen_count(), 0u);
}

TEST(Loopback, SilentConnectionIsClosedAfterTheReceiveTimeout) {
  LoopbackOptions o;
  o.receive_timeout = 300ms;
  EchoServer s(8, o);
  Conn c(s.port);
  auto start = std::chrono::steady_clock::now();
  std::string got = c.read_all(20s);
  auto took = std::chrono::steady_clock::now() - start;
  EXPECT_EQ(got, "");
  EXPECT_TRUE(c.closed);
  // The clock is started after the connection is made, when the server may already be waiting, so
  // the lower bound is 50 ms under the timeout.
  EXPECT_GE(took, 250ms);
  EXPECT_LT(took, 8s);  // far below the 10 s default
  EXPECT_EQ(s.seen_count(), 0u);
}

TEST(Loopback, DefaultReceiveTimeoutIsTenSeconds) {
  EXPECT_EQ(LoopbackOptions{}.receive_timeout, 10s);
  EXPECT_EQ(LoopbackOptions{}.head_deadline, 20s);
  // A limit of 0 is what makes the ContentLength test see 413 for any positive length.
  EXPECT_EQ(LoopbackOptions{}.body_limit, 0u);
}

TEST(Loopback, TrickledHeadMeetsItsDeadline) {
  // The first round sends the same bytes with the clock standing still and must succeed. This
  // shows that the second fails through the passing of time and not through the sending in small
  // pieces.
  for (bool late : {false, true}) {
    auto clock = std::make_shared<WatchedClock>();
    LoopbackOptions o;
    o.clock = clock;
    EchoServer s(8, o);
    Conn c(s.port);
    c.send("GET /slow HTTP/1.1\r\n");
    // The connection's thread has set its deadline once it read the clock.
    ASSERT_TRUE(wait_for([&] { return clock->reads() > 0; }));
    // Every byte comes well within the receive timeout, the whole head not within 20 s.
    for (char ch : std::string("X-Slow: 1\r\n")) {
      c.send(std::string(1, ch));
      // Eleven bytes at 3 s each make 33 s, and the 20 s deadline is passed at the seventh, at 21
      // s. Advancing before the server has read the clock would move the deadline along too, hence
      // the wait above.
      if (late) clock->advance(3s);
    }
    c.send("\r\n");
    Reply r = testing_raw::parse(c.read_all(10s));
    if (late) {
      EXPECT_EQ(r.head, "");
      EXPECT_TRUE(c.closed);
      EXPECT_EQ(s.seen_count(), 0u);
    } else {
      EXPECT_EQ(r.status(), 200);
      EXPECT_EQ(s.last().path, "/slow");
    }
  }
}

TEST(Loopback, LastingAcceptFailureBacksOff) {
  auto clock = std::make_shared<WatchedClock>();
  LoopbackOptions o;
  o.clock = clock;
  EchoServer s(8, o);
  // Made before the descriptors are used up, since there would be none left for it afterwards.
  int client = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  ASSERT_GE(client, 0);

  // Use up every descriptor below a lowered limit, so accept has none to give.
  rlimit old{};
  ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &old), 0);
  rlimit low = old;
  // Only the soft limit is lowered. The hard limit stays, so the old value can be set again
  // without privileges.
  low.rlim_cur = 256;
  ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &low), 0);
  std::vector<int> fillers;
  // Copies descriptor 0 until dup fails at the limit. From then on accept fails as well, because
  // the limit holds for the whole process.
  for (int fd; (fd = dup(0)) >= 0;) fillers.push_back(fd);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  a.sin_port = htons(s.port);
  // The kernel completes the handshake for a listening socket by itself, so this succeeds although
  // the server cannot accept the connection yet.
  int connected = connect(client, reinterpret_cast<sockaddr*>(&a), sizeof a);
  bool paused = wait_for([&] { return clock->sleeps().size() >= 9; });
  // Descriptors and limit are restored before the assertions, because a failed one leaves the
  // function at once and later tests would find no free descriptor.
  for (int fd : fillers) close(fd);
  setrlimit(RLIMIT_NOFILE, &old);

  ASSERT_EQ(connected, 0);
  ASSERT_TRUE(paused);
  auto sleeps = clock->sleeps();
  std::vector<std::chrono::milliseconds> first(sleeps.begin(), sleeps.begin() + 9);
  // The pause doubles from 10 ms and is capped at one second: after 640 ms would come 1280 ms,
  // which becomes 1000 ms and stays there.
  std::vector<std::chrono::milliseconds> want{10ms, 20ms, 40ms, 80ms, 160ms, 320ms, 640ms, 1000ms, 1000ms};
  EXPECT_EQ(first, want);
  // With descriptors back, the waiting connection is served.
  const char req[] = "GET /after HTTP/1.1\r\n\r\n";
  // The array ends in a zero byte that is no part of the request, hence the minus one.
  ASSERT_EQ(send(client, req, sizeof req - 1, MSG_NOSIGNAL), ssize_t(sizeof req - 1));
  std::string got;
  char buf[4096];
  for (ssize_t n; (n = recv(client, buf, sizeof buf, 0)) > 0;) got.append(buf, size_t(n));
  close(client);
  EXPECT_EQ(testing_raw::parse(got).status(), 200);
}

TEST(Loopback, ConnectionLimitAnswersTheFixed503) {
  auto block = std::make_shared<std::atomic<bool>>(true);
  EchoServer s(2, {}, block);
  // With a limit of 2, these two connections take every place, and block holds their handlers
  // until the test lets go.
  Conn a(s.port), b(s.port);
  a.send("GET /a HTTP/1.1\r\n\r\n");
  b.send("GET /b HTTP/1.1\r\n\r\n");
  // Both are inside the handler now: the limit is reached.
  ASSERT_TRUE(wait_for([&] { return s.seen_count() == 2; }));
  Conn c(s.port);
  // This connection sends nothing and still gets its answer, so the refusal does not wait for a
  // request.
  std::string busy = c.read_all(20s);
  EXPECT_EQ(busy, "HTTP/1.1 503 Service Unavailable\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
  EXPECT_EQ(busy.size(), 74u);
  block->store(false);
  EXPECT_EQ(testing_raw::parse(a.read_all(20s)).status(), 200);
  EXPECT_EQ(testing_raw::parse(b.read_all(20s)).status(), 200);
  // Once the two are done, the next is served; the counter drops just after the answer.
  int status = 0;
  // A request that comes too early gets the 503 again, so it is repeated until a place is free.
  // The last status is kept for the check below.
  wait_for([&] { return (status = roundtrip(s.port, "GET /c HTTP/1.1\r\n\r\n").status()) == 200; });
  EXPECT_EQ(status, 200);
}

// Threads of this process with the given name.
size_t threads_named(const std::string& name) {
  size_t n = 0;
  // Linux lists each thread of the process as a folder here, and its comm file holds the name.
  // Names are cut to 15 characters there, so a longer one would never match.
  for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
    std::string comm;
    std::getline(std::ifstream(task.path() / "comm"), comm);
    if (comm == name) ++n;
  }
  return n;
}

TEST(Loopback, ConnectionThreadsAreKeptForTheNextAndNeverOutnumberTheLimit) {
  uint16_t port = 0;
  int fd = bind_loopback_v4(&port);
  auto inside = std::make_shared<std::atomic<int>>(0);
  auto block = std::make_shared<std::atomic<bool>>(true);
  start_detached_thread("reuse-server", [=] {
    serve_loopback(fd, "reuse-test", 3, [=](const LoopbackRequest&) {
      ++*inside;
      while (block->load()) std::this_thread::sleep_for(1ms);
      --*inside;
      return LoopbackResponse::with_bytes(200, {}, {'o', 'k'});
    });
  });
  std::vector<std::unique_ptr<Conn>> held;
  for (int i = 0; i < 3; ++i) {
    held.push_back(std::make_unique<Conn>(port));
    held.back()->send("GET / HTTP/1.1\r\n\r\n");
  }
  // Three handlers inside at the same time mean that three connection threads exist, so the count
  // below does not depend on how fast they start.
  ASSERT_TRUE(wait_for([&] { return inside->load() == 3; }));
  // The accept loop carries the name too.
  EXPECT_EQ(threads_named("reuse-test"), 1u + 3u);
  block->store(false);
  for (auto& c : held) EXPECT_EQ(testing_raw::parse(c->read_all(20s)).status(), 200);
  // These 150 connections come in rounds as large as the limit. A round may begin before the
  // places of the previous one are counted as free, so an answer may be the 503, and the replies
  // are not checked.
  for (int i = 0; i < 50; ++i) {
    std::vector<std::unique_ptr<Conn>> burst;
    for (int j = 0; j < 3; ++j) {
      burst.push_back(std::make_unique<Conn>(port));
      burst.back()->send("GET / HTTP/1.1\r\n\r\n");
    }
    for (auto& c : burst) c->read_all(20s);
  }
  // The three threads wait for the next connection; none were added and none ended.
  EXPECT_EQ(threads_named("reuse-test"), 1u + 3u);
}

// Whether the thread waits for the next connection (its system call, as the kernel shows it).
bool waits_for_a_connection(pid_t tid) {
  std::string call;
  // The first word of this file is the number of the system call the thread is blocked in, or
  // "running" when it is not blocked. Only that word is read.
  std::ifstream(std::filesystem::path("/proc/self/task") / std::to_string(tid) / "syscall") >> call;
  for (long waiting : {SYS_epoll_wait, SYS_accept4, SYS_poll})
    if (call == std::to_string(waiting)) return true;
  return false;
}

// Connections one after another stay with the thread that served the last one, once it waits
// again, rather than going to the thread that has waited longest.
TEST(Loopback, TheNextConnectionGoesToTheThreadThatJustServed) {
  uint16_t port = 0;
  int fd = bind_loopback_v4(&port);
  auto served_by = std::make_shared<std::atomic<pid_t>>(0);
  start_detached_thread("next-server", [=] {
    serve_loopback(fd, "next-test", 4, [=](const LoopbackRequest&) {
      // The kernel's thread id, the same number that names the folder under /proc/self/task. It is
      // stored before the answer goes out, so the test can read it once the reply has arrived.
      served_by->store(static_cast<pid_t>(::syscall(SYS_gettid)));
      return LoopbackResponse::with_bytes(200, {}, {'o', 'k'});
    });
  });
  ASSERT_EQ(roundtrip(port, "GET / HTTP/1.1\r\n\r\n").status(), 200);
  const pid_t first = served_by->load();
  for (int i = 0; i < 20; ++i) {
    // The answer arrives before the thread is back at its wait. Without this check another idle
    // thread could rightly take the next connection.
    ASSERT_TRUE(wait_for([&] { return waits_for_a_connection(first); })) << i;
    ASSERT_EQ(roundtrip(port, "GET / HTTP/1.1\r\n\r\n").status(), 200);
    EXPECT_EQ(served_by->load(), first) << i;
  }
}

// A big body from memory, or from a file, which the kernel copies.
LoopbackResponse big_answer(bool from_file) {
  // 64 MiB, far more than the socket buffers take, so sending has to block when the peer does not
  // read.
  constexpr size_t size = 64 << 20;
  if (!from_file) return LoopbackResponse::with_bytes(200, {}, std::vector<uint8_t>(size, 'x'));
  char path[] = "/tmp/loopback-big-XXXXXX";
  int fd = mkstemp(path);
  // The name goes at once while the file lives on until its last descriptor is closed, so nothing
  // is left behind in /tmp.
  unlink(path);
  // ftruncate sets the size without writing any data; the file reads as zeros.
  if (fd < 0 || ftruncate(fd, size) != 0) throw std::runtime_error("no temp file");
  LoopbackResponse r;
  r.file.emplace(fd);
  r.length = size;
  return r;
}

TEST(Loopback, StalledReaderDoesNotKeepItsPlace) {
  for (bool from_file : {false, true}) {
    LoopbackOptions o;
    // The limit is 1, so /small can be answered only after the send timeout has ended the stalled
    // connection. Until then each try gets a 503.
    o.send_timeout = 200ms;
    uint16_t port = 0;
    int fd = bind_loopback_v4(&port);
    start_detached_thread("stall-server", [=] {
      serve_loopback(
          fd, "stall-test", 1,
          [=](const LoopbackRequest& req) {
            if (req.path == "/big") return big_answer(from_file);
            return LoopbackResponse::with_bytes(200, {}, {'o', 'k'});
          },
          o);
    });
    Conn stalled(port, /*small_buffer=*/true);
    stalled.send("GET /big HTTP/1.1\r\n\r\n");  // and never read
    int status = 0;
    wait_for([&] { return (status = roundtrip(port, "GET /small HTTP/1.1\r\n\r\n").status()) == 200; });
    EXPECT_EQ(status, 200) << (from_file ? "file" : "bytes");
  }
}

TEST(Loopback, CheckRequestGate) {
  auto req = [](std::string method, HttpHeaders h) {
    LoopbackRequest r;
    r.method = std::move(method);
    r.headers = std::move(h);
    return r;
  };
  const std::string a = "localhost:8080";
  // 0 means that the request may pass; otherwise the result is the status to answer with.
  EXPECT_EQ(check_request(req("GET", {{"Host", a}}), a), 0);
  EXPECT_EQ(check_request(req("HEAD", {{"hOsT", a}}), a), 0);
  EXPECT_EQ(check_request(req("GET", {{"Host", "x"}, {"host", a}}), a), 0);
  EXPECT_EQ(check_request(req("get", {{"Host", a}}), a), 405);
  // The method is checked before the host: without a Host header this would be 403 for a GET, but
  // for a POST it is 405.
  EXPECT_EQ(check_request(req("POST", {}), a), 405);
  EXPECT_EQ(check_request(req("", {}), a), 405);
  EXPECT_EQ(check_request(req("GET", {}), a), 403);
  // The host is compared as exact text, so another case, the numeric address, a missing port, a
  // trailing dot or a leading zero in the port are all refused.
  for (std::string bad : {"LOCALHOST:8080", "127.0.0.1:8080", "localhost", "localhost.:8080", "localhost:08080"})
    EXPECT_EQ(check_request(req("GET", {{"Host", bad}}), a), 403) << bad;
}

// Whether a descriptor is an open socket listening on 127.0.0.1.
bool listens_v4(int fd) {
  sockaddr_in a{};
  socklen_t len = sizeof a;
  // Asks the kernel which address the descriptor is bound to. A negative number, or a descriptor
  // that is no socket, gives false.
  return fd >= 0 && getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) == 0 && a.sin_family == AF_INET &&
         ntohl(a.sin_addr.s_addr) == INADDR_LOOPBACK;
}

TEST(Loopback, PairTriesAnotherPortWhileIpv6HasItTaken) {
  struct Case {
    int taken;  // answers of EADDRINUSE before the [::1] step succeeds
    int then;   // what it answers after them
    bool throws;
    bool v6;
  };
  const Case cases[] = {
      {0, 0, false, true},
      {19, 0, false, true},              // the 20th attempt still counts
      {20, 0, true, false},              // "no free loopback port"
      {0, -EAFNOSUPPORT, false, false},  // no IPv6 here: IPv4 alone
      {3, -EADDRNOTAVAIL, false, false},
  };
  for (const auto& c : cases) {
    std::vector<uint16_t> ports;
    int calls = 0;
    // Takes the place of the IPv6 bind and follows its convention: a descriptor on success, a
    // negative errno value on failure. With 3 taken, calls 1 to 3 answer EADDRINUSE and the fourth
    // gives the result in then.
    auto bind_v6 = [&](uint16_t port) {
      ports.push_back(port);
      if (calls++ < c.taken) return -EADDRINUSE;
      return c.then == 0 ? dup(0) : c.then;  // any open descriptor stands for the socket
    };
    std::string label = std::to_string(c.taken) + " taken, then " + std::to_string(c.then);
    if (c.throws) {
      try {
        bind_loopback_pair(bind_v6);
        ADD_FAILURE() << label;
      } catch (const Error& e) {
        EXPECT_EQ(e.message(), "no free loopback port");
      }
      // The search gives up after 20 ports instead of going on for ever.
      EXPECT_EQ(calls, 20);
      continue;
    }
    LoopbackListeners l = bind_loopback_pair(bind_v6);
    // Only EADDRINUSE leads to another port. Any other failure ends the search at once and keeps
    // the IPv4 listener alone.
    EXPECT_EQ(calls, c.taken + 1) << label;
    EXPECT_TRUE(listens_v4(l.v4)) << label;
    // The last port offered to the IPv6 step is the one returned, so both listeners share a
    // number.
    EXPECT_EQ(ports.back(), l.port) << label;
    EXPECT_EQ(l.v6 >= 0, c.v6) << label;
    close(l.v4);
    if (l.v6 >= 0) close(l.v6);
  }
}

TEST(Loopback, ReasonTable) {
  EXPECT_EQ(http_reason(413), "Content Too Large");
  EXPECT_EQ(http_reason(416), "Range Not Satisfiable");
  EXPECT_EQ(http_reason(504), "Gateway Timeout");
  EXPECT_EQ(http_reason(418), "");
}

// What write_http_response sends for a body of `length` bytes from `file` (which it owns).
std::string answer_from_file(int file, uint64_t length, std::optional<uint64_t> offset = std::nullopt) {
  int sv[2];
  if (socketpair(AF_UNIX, SOCK_STREAM, 0, sv) != 0) throw std::runtime_error("no socket pair");
  // Writing needs its own thread: a body larger than the socket buffer blocks the writer until the
  // loop below reads.
  std::thread writer = start_thread("file-writer", [&] {
    LoopbackResponse r;
    // Without an offset the body starts at the file's current position.
    r.file.emplace(file, offset);
    r.length = length;
    EXPECT_TRUE(write_http_response(sv[0], "GET", r));
    // Ends the stream, so that the reading loop gets 0 and stops.
    close(sv[0]);
  });
  std::string got;
  char buf[4096];
  for (ssize_t n; (n = read(sv[1], buf, sizeof buf)) > 0;) got.append(buf, size_t(n));
  writer.join();
  close(sv[1]);
  return got;
}

TEST(Loopback, FileBodyIsCopiedUpToLength) {
  char path[] = "/tmp/loopback-body-XXXXXX";
  int fd = mkstemp(path);
  ASSERT_GE(fd, 0);
  unlink(path);
  std::string content(20000, 'q');
  content += "tail";
  ASSERT_EQ(write(fd, content.data(), content.size()), ssize_t(content.size()));
  // Writing left the position at the end of the file. From 100 on, 10000 bytes reach up to 10099,
  // so the body is all q and "tail" stays out.
  lseek(fd, 100, SEEK_SET);
  auto r = testing_raw::parse(answer_from_file(fd, 10000));
  EXPECT_EQ(r.status(), 200);
  EXPECT_EQ(r.body, std::string(10000, 'q'));
  EXPECT_NE(r.head.find("Content-Length: 10000\r\n"), std::string::npos);
}

// A body given its offset is copied from there, whatever the file's position, which it leaves.
TEST(Loopback, FileBodyFromItsOffset) {
  char path[] = "/tmp/loopback-body-XXXXXX";
  int fd = mkstemp(path);
  ASSERT_GE(fd, 0);
  unlink(path);
  std::string content = std::string(20000, 'q') + "tail";
  ASSERT_EQ(write(fd, content.data(), content.size()), ssize_t(content.size()));
  lseek(fd, 100, SEEK_SET);
  // A duplicate shares its position with the original, so it still shows that position after
  // answer_from_file has closed fd.
  int kept = dup(fd);
  // The file has 20004 bytes. From 19998 on only 6 are left, two q and "tail", so the body ends
  // short of the 10 asked for.
  EXPECT_EQ(testing_raw::parse(answer_from_file(fd, 10, 19998)).body, "qqtail");
  EXPECT_EQ(lseek(kept, 0, SEEK_CUR), 100);
  close(kept);
}

TEST(Loopback, BodyTheKernelCannotCopyGoesThroughABuffer) {
  int source[2];  // the kernel copies no socket to a socket
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, source), 0);
  std::string content(30000, 'p');
  // Runs beside the reader because the 30000 bytes may not fit into the socket buffer. Closing the
  // socket afterwards marks the end of the source.
  std::thread filler = start_thread("body-filler", [&] {
    EXPECT_EQ(write(source[1], content.data(), content.size()), ssize_t(content.size()));
    close(source[1]);
  });
  std::string got = answer_from_file(source[0], 40000);  // the source ends first: the answer ends short
  filler.join();
  EXPECT_EQ(testing_raw::parse(got).body, content);
}

}  // namespace
}  // namespace larkspool
