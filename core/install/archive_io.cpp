/*
 * Copies the current libarchive entry into a file through an 8192-byte stack buffer, throwing on
 * the first read, write or close that fails.
 */
#include "core/install/archive_io.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace larkspool {

Error archive_error(archive* a) {
  const char* text = archive_error_string(a);
  return Error(text ? text : "the archive cannot be read");
}

void copy_entry(archive* a, const std::filesystem::path& output, int open_flags) {
  const int fd = ::open(output.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | open_flags, 0666);
  if (fd < 0) throw os_error(errno);
  struct Closer {
    int fd;
    ~Closer() {
      if (fd >= 0) ::close(fd);
    }
  } closer{fd};
  char buf[kReadSize];
  for (;;) {
    const la_ssize_t n = archive_read_data(a, buf, sizeof buf);
    if (n == 0) break;
    if (n < 0) throw archive_error(a);
    // write may take fewer bytes than offered, so the loop resumes at `done` until all n are out.
    for (la_ssize_t done = 0; done < n;) {
      const ssize_t w = ::write(fd, buf + done, size_t(n - done));
      if (w < 0 && errno == EINTR) continue;
      if (w < 0) throw os_error(errno);
      done += w;
    }
  }
  // Closed here because the destructor can't report a failure; the -1 then keeps it from closing
  // the descriptor again.
  const int rc = ::close(closer.fd);
  closer.fd = -1;
  if (rc != 0) throw os_error(errno);
}

}  // namespace larkspool
