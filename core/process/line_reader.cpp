/*
 * Reads a child's output on threads in two ways. read_lines splits a stream into capped lines and
 * sends each over a channel, and the line readers around it drop the sender afterwards.
 * spawn_stderr_reader instead gathers raw bytes in state that its thread shares with the
 * OutputReader. That state has no lock, so it may be looked at only after the join.
 */
#include "core/process/line_reader.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>

#include "core/error.h"
#include "core/text.h"
#include "core/thread.h"

namespace larkspool {

namespace {

// Borrows the descriptor without closing it, so the owning Fd must outlast the reads.
class PipeStream : public ByteStream {
public:
  explicit PipeStream(int fd) : fd_(fd) {}
  ssize_t read(char* buf, size_t n) override { return ::read(fd_, buf, n); }

private:
  int fd_;
};

bool hand_on(std::string& line, Sender<std::string>& lines) {
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
  bool ok = lines.send(utf8_lossy(line));
  line.clear();
  return ok;
}

void read_lines(ByteStream& stream, Sender<std::string>& lines) {
  auto buf = std::make_unique<char[]>(line_read_size);
  std::string line;
  bool dropping = false;  // past the cap of the current line: skip to its line feed
  for (;;) {
    ssize_t got = stream.read(buf.get(), line_read_size);
    if (got < 0) {
      if (errno == EINTR) continue;
      // After a read error an unfinished line is not sent, unlike at the end of the stream.
      break;
    }
    if (got == 0) {
      if (!line.empty()) hand_on(line, lines);
      break;
    }
    const char* p = buf.get();
    const char* end = p + got;
    bool receiver_gone = false;
    while (p < end) {
      const char* lf = static_cast<const char*>(memchr(p, '\n', end - p));
      const char* stop = lf ? lf + 1 : end;
      if (!dropping) {
        // The line never grows past the cap, so this cannot wrap. With room for 10 bytes and 25 up
        // to the stop, 10 are kept and the rest is skipped, across later reads too, until a line
        // feed.
        size_t room = line_length_cap - line.size();
        size_t take = std::min(room, static_cast<size_t>(stop - p));
        line.append(p, take);
        if (take < static_cast<size_t>(stop - p)) dropping = true;
      }
      p = stop;
      if (lf) {
        dropping = false;
        if (!hand_on(line, lines)) {
          receiver_gone = true;
          break;
        }
      }
    }
    if (receiver_gone) break;
  }
}

}  // namespace

void stream_line_reader(ByteStream& stream, Sender<std::string> lines) {
  read_lines(stream, lines);
  lines.reset();
}

void pipe_line_reader(Fd pipe, Sender<std::string> lines) {
  PipeStream stream(pipe.get());
  read_lines(stream, lines);
  pipe.reset();
  lines.reset();
}

std::thread start_pipe_line_reader(Fd pipe, Sender<std::string> lines, std::string name) {
  return start_thread(std::move(name), [p = std::move(pipe), s = std::move(lines)]() mutable {
    pipe_line_reader(std::move(p), std::move(s));
  });
}

namespace {

// Keeps the last `keep` bytes, starting at the first character that begins within them;
// answers whether any were dropped.
bool keep_tail(std::string& bytes, size_t keep) {
  if (bytes.size() <= keep) return false;
  // In "x\xC3\xA9yz" with keep 3, the cut falls on \xA9, a continuation byte, and moves on one,
  // leaving "yz".
  size_t from = bytes.size() - keep;
  while (from < bytes.size() && (static_cast<unsigned char>(bytes[from]) & 0xC0) == 0x80) ++from;
  bytes.erase(0, from);
  return true;
}

}  // namespace

OutputReader& OutputReader::operator=(OutputReader&& other) noexcept {
  if (this != &other) {
    // Assigning over a joinable std::thread terminates the program, so this first blocks until the
    // old stream has ended.
    if (thread_.joinable()) thread_.join();
    thread_ = std::move(other.thread_);
    read_ = std::move(other.read_);
  }
  return *this;
}

OutputReader::~OutputReader() {
  if (thread_.joinable()) thread_.join();
}

std::string OutputReader::join() {
  if (thread_.joinable()) thread_.join();
  // read_ itself stays set, so cut() still answers after the bytes have been moved out.
  return read_ ? std::move(read_->bytes) : std::string();
}

OutputReader spawn_stderr_reader(Fd stream, size_t keep, std::string name) {
  OutputReader r;
  r.read_ = std::make_shared<OutputReader::Read>();
  try {
    r.thread_ = start_thread(std::move(name), [fd = std::move(stream), read = r.read_, keep]() mutable {
      std::string* out = &read->bytes;
      char buf[8192];
      for (;;) {
        ssize_t got = ::read(fd.get(), buf, sizeof buf);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;
        out->append(buf, static_cast<size_t>(got));
        // Trim in large steps so a chatty child costs amortised constant work per byte.
        if (out->size() > 2 * keep && keep_tail(*out, keep)) read->cut = true;
      }
      // The loop trims only past twice keep, so up to that much can be left here.
      if (keep_tail(*out, keep)) read->cut = true;
    });
  } catch (const std::exception& e) {
    throw Error(e.what()).context("start a reader thread");
  }
  return r;
}

}  // namespace larkspool
