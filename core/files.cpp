/*
 * Writes, reads, locks, removes and copies files, and shortens paths for messages. The writers
 * fill a temporary and rename it into place; the readers share read_some, which stops one byte
 * past a limit so that a longer file can be told from one that just fits. System calls interrupted
 * by a signal are retried in the read, write, copy and lock loops, and most failures become an
 * Error naming the path as display_path shows it.
 */
#include "core/files.h"
#include "core/file_copy.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <algorithm>
#include <cerrno>
#include <limits>

#include "core/error.h"
#include "core/text.h"

namespace larkspool {

bool regular_file_exists(const fs::path& p) {
  std::error_code ec;
  return fs::is_regular_file(p, ec);
}

void write_file_atomic(const fs::path& target, std::string_view bytes, std::string_view temp_suffix) {
  fs::path temp = target;
  temp += std::string(temp_suffix);
  write_file_atomic_via(target, bytes, temp);
}

void write_file_atomic_via(const fs::path& target, std::string_view bytes, const fs::path& temp,
                           FailedMove failed_move) {
  // 0666: the user's umask decides, as for any file the user makes.
  int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) throw os_error(errno, "write " + display_path(temp));
  // Takes errno as an argument, because close and unlink may overwrite it before the error is
  // built.
  auto fail = [&](int e) {
    ::close(fd);
    ::unlink(temp.c_str());
    throw os_error(e, "write " + display_path(temp));
  };
  size_t done = 0;
  while (done < bytes.size()) {
    // A write may take fewer bytes than asked, so the next one starts at done.
    ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      fail(errno);
    }
    done += size_t(n);
  }
  // Comes before the rename: otherwise the target's name could reach the disk ahead of its bytes.
  if (::fsync(fd) != 0) fail(errno);
  // Doesn't go through fail, which would close the descriptor again; Linux releases it even when
  // close reports an error.
  if (::close(fd) != 0) {
    int e = errno;
    ::unlink(temp.c_str());
    throw os_error(e, "write " + display_path(temp));
  }
  if (::rename(temp.c_str(), target.c_str()) != 0) {
    int e = errno;
    if (failed_move == FailedMove::remove_temp) ::unlink(temp.c_str());
    throw os_error(e, "move " + display_path(temp) + " to " + display_path(target));
  }
}

namespace {
// The file's bytes; none when it doesn't exist; stops after limit + 1 bytes.
std::optional<std::string> read_some(const fs::path& p, size_t limit) {
  int fd = ::open(p.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    if (errno == ENOENT) return std::nullopt;
    throw os_error(errno, "read " + display_path(p));
  }
  std::string out;
  // Sized once from the file's length: growing by doubling would hold up to three times the
  // bytes while a large file is read.
  struct stat st {};
  if (::fstat(fd, &st) == 0 && st.st_size > 0) out.reserve(std::min(size_t(st.st_size), limit) + 1);
  char buf[65536];
  while (out.size() <= limit) {
    // Asks for one byte beyond the limit at most: with a limit of 10 and 8 bytes held it asks for
    // 3, and 11 bytes in out mean the file is too long.
    ssize_t n = ::read(fd, buf, std::min(sizeof buf, limit - out.size() + 1));
    if (n < 0) {
      if (errno == EINTR) continue;
      int e = errno;
      ::close(fd);
      throw os_error(e, "read " + display_path(p));
    }
    if (n == 0) break;
    out.append(buf, size_t(n));
  }
  ::close(fd);
  return out;
}
}  // namespace

std::optional<std::string> read_file_if_exists(const fs::path& p) {
  // One below the maximum, because read_some adds 1 to the limit and would wrap to 0.
  return read_some(p, std::numeric_limits<size_t>::max() - 1);
}

std::optional<std::string> read_file_up_to(const fs::path& p, size_t limit) {
  std::optional<std::string> bytes = read_some(p, limit);
  if (!bytes) throw os_error(ENOENT, "read " + display_path(p));
  if (bytes->size() > limit) return std::nullopt;
  return bytes;
}

std::string read_file(const fs::path& p) {
  auto r = read_file_if_exists(p);
  if (!r) throw os_error(ENOENT, "read " + display_path(p));
  return std::move(*r);
}

std::string home_folder() {
  // An empty HOME counts as unset.
  if (const char* h = std::getenv("HOME"); h && *h) return h;
  if (passwd* pw = getpwuid(getuid()); pw && pw->pw_dir) return pw->pw_dir;
  return {};
}

std::string display_path(const fs::path& p, const std::string& home) {
  std::string text = utf8_lossy(p.native());
  if (home.empty()) return text;
  // Compare whole components: "/home/al" is no prefix of "/home/alice".
  fs::path h(home);
  // With home "/home/al", "/home/al/x" becomes "~/x" and the folder itself "~". A path that ends
  // early or differs in a component is returned in full.
  auto pi = p.begin(), hi = h.begin();
  for (; hi != h.end(); ++hi) {
    if (hi->empty()) continue;  // a trailing slash in HOME
    if (pi == p.end() || *pi != *hi) return text;
    ++pi;
  }
  std::string rest;
  for (; pi != p.end(); ++pi) {
    if (pi->empty()) continue;
    rest += "/";
    rest += utf8_lossy(pi->native());
  }
  return "~" + rest;
}

std::string display_path(const fs::path& p) { return display_path(p, home_folder()); }

bool hold_file_lock_for_life(const fs::path& file) {
  int fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) throw os_error(errno, "open " + display_path(file));
  // The lock belongs to this opening of the file, so a second call for the same file gets false
  // even within one process.
  while (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    if (errno == EINTR) continue;
    int e = errno;
    ::close(fd);
    if (e == EWOULDBLOCK) return false;
    throw os_error(e, "lock " + display_path(file));
  }
  return true;  // the descriptor stays open: the lock lasts as long as the process
}

void remove_quietly(const fs::path& p) {
  // The error_code form reports failures without throwing, which RemoveAtScopeEnd needs in its
  // destructor.
  std::error_code ec;
  fs::remove(p, ec);
}

void remove_all_quietly(const fs::path& p) {
  std::error_code ec;
  fs::remove_all(p, ec);
}

int copy_contents(int in, int out) {
  for (;;) {
    // Null offsets make the kernel use and advance the descriptors' own positions, so the buffered
    // loop below can carry on wherever this one stops. Each call moves at most 1 GiB, hence the
    // loop until 0.
    ssize_t n = ::copy_file_range(in, nullptr, out, nullptr, size_t(1) << 30, 0);
    if (n == 0) return 0;
    if (n > 0) continue;
    if (errno == EINTR) continue;
    // These codes can mean that the kernel can't copy between this pair; others, such as a full
    // disk, would fail the buffered copy too and are returned.
    if (errno != EXDEV && errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP && errno != EPERM) return errno;
    break;  // not between these two: copy through a buffer
  }
  char buf[65536];
  for (;;) {
    ssize_t n = ::read(in, buf, sizeof buf);
    if (n == 0) return 0;
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    // Writes out the whole buffer before the next read replaces it: if 100 bytes were read and 60
    // taken, the next write sends the last 40.
    for (ssize_t done = 0; done < n;) {
      ssize_t w = ::write(out, buf + done, size_t(n - done));
      if (w < 0) {
        if (errno == EINTR) continue;
        return errno;
      }
      done += w;
    }
  }
}

}  // namespace larkspool
