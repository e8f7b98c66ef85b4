#include "core/media/live_chat.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <new>

#include "core/error.h"
#include "core/text.h"

namespace larkspool {

namespace {

// Appends everything from the file's current offset to its current end.
void read_on(LiveChatReader& reader) {
  int fd = reader.file.get();
  struct stat st;
  off_t at = ::lseek(fd, 0, SEEK_CUR);
  try {
    if (at >= 0 && ::fstat(fd, &st) == 0 && st.st_size > at)
      reader.pending.reserve(reader.pending.size() + size_t(st.st_size - at));
    char buf[65536];
    for (;;) {
      ssize_t got = ::read(fd, buf, sizeof buf);
      if (got < 0) {
        if (errno == EINTR) continue;
        throw os_error(errno, "read the live chat file");
      }
      if (got == 0) return;
      reader.pending.append(buf, size_t(got));
    }
  } catch (const std::bad_alloc&) {
    throw os_error(ENOMEM, "read the live chat file");
  }
}

}  // namespace

void read_live_chat_lines(const LiveChatFiles& files, LiveChatReader& reader, bool final) {
  if (!reader.file) {
    for (const auto* path : {&files.unfinished, &files.finished}) {
      reader.file.reset(::open(path->c_str(), O_RDONLY | O_CLOEXEC));
      if (reader.file) break;
    }
    if (!reader.file) return;  // yt-dlp has written nothing yet
  }
  read_on(reader);

  size_t start = 0;
  // Lines handed over leave the pending bytes even when the parser refuses one, so no line
  // is ever parsed twice.
  struct Consumed {
    std::string& pending;
    size_t& start;
    ~Consumed() { pending.erase(0, start); }
  } consumed{reader.pending, start};
  for (size_t lf; (lf = reader.pending.find('\n', start)) != std::string::npos;) {
    std::string line = utf8_lossy(std::string_view(reader.pending).substr(start, lf - start));
    start = lf + 1;
    files.parse_line(line);
  }
  if (!final || start == reader.pending.size()) return;
  std::string last = utf8_lossy(std::string_view(reader.pending).substr(start));
  start = reader.pending.size();
  files.parse_line(last);
}

}  // namespace larkspool
