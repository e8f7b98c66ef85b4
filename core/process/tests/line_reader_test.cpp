/*
 * Checks how bytes become lines on a channel and how the stderr reader keeps only the end of its
 * input. Pieces scripts a stream read by read, so that splits, interruptions and errors fall
 * exactly where a case wants them, and read_all runs the reader over it and collects the lines.
 * The later tests use real pipes and threads, because there it matters who closes which end.
 */
#include <gtest/gtest.h>
#include <signal.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <string>
#include <vector>

#include "core/clock.h"
#include "core/process/line_reader.h"
#include "core/thread.h"

using namespace larkspool;

namespace {

// Hands out the given pieces one read at a time; an errno piece fails that read.
class Pieces : public ByteStream {
public:
  // With a nonzero error the bytes are ignored. Only such a piece may be empty: an empty one
  // without an error would return 0, which means the end of the stream.
  struct Piece {
    std::string bytes;
    int error = 0;
  };
  explicit Pieces(std::vector<Piece> p) : pieces_(std::move(p)) {}
  // A piece longer than n is spread over several reads, its rest staying at the front. Once all
  // pieces are used, each read answers 0.
  ssize_t read(char* buf, size_t n) override {
    ++reads;
    max_asked = std::max(max_asked, n);
    if (next_ == pieces_.size()) return 0;
    Piece& p = pieces_[next_];
    if (p.error) {
      // Steps past the failure first, so that a repeated read after EINTR gets the next piece and
      // not the same error again.
      ++next_;
      errno = p.error;
      return -1;
    }
    size_t take = std::min(n, p.bytes.size());
    std::memcpy(buf, p.bytes.data(), take);
    p.bytes.erase(0, take);
    if (p.bytes.empty()) ++next_;
    return static_cast<ssize_t>(take);
  }
  int reads = 0;
  // The largest size asked for in one read, which read_all holds against line_read_size.
  size_t max_asked = 0;

private:
  std::vector<Piece> pieces_;
  size_t next_ = 0;
};

// The reader runs to its end on this thread before anything is received, so this works only while
// a send does not wait for the receiver. The sender is moved in and ends with the reader, which
// lets the receive loop finish.
std::vector<std::string> read_all(std::vector<Pieces::Piece> pieces) {
  Pieces stream(std::move(pieces));
  auto [tx, rx] = channel<std::string>();
  stream_line_reader(stream, std::move(tx));
  std::vector<std::string> out;
  while (auto line = rx.recv()) out.push_back(*line);
  EXPECT_LE(stream.max_asked, line_read_size);
  return out;
}

// U+FFFD in UTF-8, which takes the place of bytes that form no character.
const std::string kReplacement = "\xEF\xBF\xBD";

}  // namespace

// An unfinished last line is sent at a normal end ("xyz") but dropped after a read error ("cd").
// Decoding must wait for the whole line: the two bytes of é arrive in separate reads and still
// give one character.
TEST(LineReader, TurnsBytesIntoLines) {
  struct Case {
    const char* name;
    std::vector<Pieces::Piece> input;
    std::vector<std::string> lines;
  };
  std::string long_line(20000, 'q');
  Case cases[] = {
      {"crlf", {{"abc\r\n"}}, {"abc"}},
      {"lone lf", {{"\n"}}, {""}},
      {"cr inside stays", {{"a\rb\n"}}, {"a\rb"}},
      {"every trailing cr goes", {{"abc\r\r\n"}}, {"abc"}},
      {"last line without lf", {{"one\nxyz"}}, {"one", "xyz"}},
      {"empty stream", {}, {}},
      {"bad utf-8",
       {{"a\xff"
         "b\xc3\n"}},
       {"a" + kReplacement + "b" + kReplacement}},
      {"utf-8 split across reads", {{"caf\xc3"}, {"\xa9\n"}}, {"caf\xc3\xa9"}},
      {"line across reads", {{"ab"}, {"c\nd"}, {"e\n"}}, {"abc", "de"}},
      {"longer than one read", {{long_line + "\n"}}, {long_line}},
      {"interrupted read is repeated", {{"ab"}, {"", EINTR}, {"c\n"}}, {"abc"}},
      {"read error ends the reader", {{"ab\ncd"}, {"", EIO}, {"never\n"}}, {"ab"}},
  };
  for (auto& c : cases) EXPECT_EQ(read_all(c.input), c.lines) << c.name;
}

// The 50000 bytes over the cap must not turn up as a line of their own; reading goes on after the
// next line feed.
TEST(LineReader, CutsAnOverlongLineAndDropsItsRest) {
  std::string huge(line_length_cap + 50000, 'z');
  auto lines = read_all({{huge + "\nnext\n"}});
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0], std::string(line_length_cap, 'z'));
  EXPECT_EQ(lines[1], "next");
}

TEST(LineReader, StopsWhenTheReceiverLeavesAndClosesThePipe) {
  // With the default action, the last write to the closed pipe would kill the test program instead
  // of failing with EPIPE.
  signal(SIGPIPE, SIG_IGN);
  auto [r, w] = make_pipe();
  auto [tx, rx] = channel<std::string>();
  int wfd = w.get();
  std::atomic<bool> done{false};
  std::thread reader = start_thread("reader", [p = std::move(r), s = std::move(tx), &done]() mutable {
    pipe_line_reader(std::move(p), std::move(s));
    done = true;
  });
  ASSERT_EQ(::write(wfd, "one\n", 4), 4);
  EXPECT_EQ(rx.recv(), std::optional<std::string>("one"));
  // The reader can notice this only when it next sends a line, hence the second write.
  rx.reset();
  // The write end stays open: only the failed send can end the reader.
  ASSERT_EQ(::write(wfd, "two\n", 4), 4);
  EXPECT_TRUE(poll_until(*system_clock(), std::chrono::seconds(30), std::chrono::milliseconds(10),
                         [&] { return done.load(); }));
  reader.join();
  errno = 0;
  // The read end was moved into the reader, so EPIPE shows that it was closed when the reader
  // returned.
  EXPECT_EQ(::write(wfd, "x", 1), -1);
  EXPECT_EQ(errno, EPIPE);
}

TEST(LineReader, StderrReaderKeepsTheTail) {
  auto [r, w] = make_pipe();
  OutputReader reader = spawn_stderr_reader(std::move(r), 10);
  std::string text = std::string(5000, 'a') + "last line\n";
  ASSERT_EQ(::write(w.get(), text.data(), text.size()), static_cast<ssize_t>(text.size()));
  // The reader ends when the write end closes; join would wait forever without this.
  w.reset();
  // "last line\n" is exactly the 10 bytes to keep, so none of the 5000 before it remain.
  EXPECT_EQ(reader.join(), "last line\n");
  EXPECT_TRUE(reader.cut());

  // Exactly `keep` bytes are all kept.
  auto [r3, w3] = make_pipe();
  OutputReader whole = spawn_stderr_reader(std::move(r3), 10);
  ASSERT_EQ(::write(w3.get(), "0123456789", 10), 10);
  w3.reset();
  EXPECT_EQ(whole.join(), "0123456789");
  EXPECT_FALSE(whole.cut());

  // The tail starts with a whole character.
  auto [r2, w2] = make_pipe();
  OutputReader cut = spawn_stderr_reader(std::move(r2), 10);
  // The last 10 bytes are the second byte of é and nine digits. Half a character is not kept, so 9
  // bytes are left.
  text = std::string(5000, 'a') + "\xc3\xa9" + "123456789";
  ASSERT_EQ(::write(w2.get(), text.data(), text.size()), static_cast<ssize_t>(text.size()));
  w2.reset();
  EXPECT_EQ(cut.join(), "123456789");
}
