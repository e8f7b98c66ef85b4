#pragma once
// Turning a child's output stream into text lines on a channel, one thread per stream.
#include <sys/types.h>
#include <cstddef>
#include <memory>
#include <string>
#include <thread>

#include "core/channel.h"
#include "core/process/fd.h"

namespace larkspool {

// A readable byte stream: read() gives the bytes read (> 0), 0 at the end, or -1 with errno.
class ByteStream {
public:
  virtual ~ByteStream() = default;
  virtual ssize_t read(char* buf, size_t n) = 0;
};

constexpr size_t line_read_size = 8192;
// A line longer than this keeps its first line_length_cap bytes; the rest up to its line
// feed is dropped, so a child that never ends a line cannot use up the memory.
constexpr size_t line_length_cap = 1 << 20;

// Thread bodies: read until the end of the stream, a read error, or the receiver leaving.
// Each line is decoded as UTF-8 (bad bytes become U+FFFD) with every trailing CR and LF
// removed; a last line without a line feed is sent too. The sender is dropped at the end.
void stream_line_reader(ByteStream& stream, Sender<std::string> lines);
// The same on a pipe, which is closed at the end.
void pipe_line_reader(Fd pipe, Sender<std::string> lines);

// pipe_line_reader on a thread of its own, named `name` (cut to 15 characters).
std::thread start_pipe_line_reader(Fd pipe, Sender<std::string> lines, std::string name = "line-reader");

// Reads a child's output stream to its end into bytes on a thread of its own (the thread owns
// the pipe), so a full pipe never stalls the child. Only the last `keep` bytes are kept
// (messages quote the end of the output), cut where a UTF-8 character starts.
class OutputReader {
public:
  OutputReader() = default;
  OutputReader(OutputReader&&) = default;
  OutputReader& operator=(OutputReader&& other) noexcept;
  ~OutputReader();
  // The bytes read; joins the thread. Once only.
  std::string join();
  // After join: bytes were dropped at the front to stay within `keep`.
  bool cut() const { return read_ && read_->cut; }

  struct Read {
    std::string bytes;
    bool cut = false;
  };

private:
  friend OutputReader spawn_stderr_reader(Fd stream, size_t keep, std::string name);
  std::thread thread_;
  std::shared_ptr<Read> read_;
};
constexpr size_t output_reader_keep = 1 << 20;
// The thread is named `name`. Throws Error when it cannot be started; the caller's run must
// not go on then.
OutputReader spawn_stderr_reader(Fd stream, size_t keep = output_reader_keep, std::string name = "stderr-reader");

}  // namespace larkspool
