/*
 * Streams a download through a 64 KiB buffer, giving each chunk to the digest and the temporary
 * file before the count is reported. Digest and length are judged once reading has stopped, and
 * the rename comes last, so a download that fails the check never gets the target name. Every
 * failure passes through one handler, where a raised cancel flag outranks the original error.
 */
#include "core/setup/download.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>

#include "core/error.h"
#include "core/log.h"
#include "core/setup/messages.h"
#include "core/sha256.h"
#include "core/text.h"

namespace larkspool {

namespace texts = setup_texts;

// Only the last extension goes: "wheel.whl" with "part" gives "wheel.part", and
// "sherpa-onnx.tar.bz2" gives "sherpa-onnx.tar.part".
std::filesystem::path with_extension(std::filesystem::path p, std::string_view ext) {
  p.replace_extension(std::string(".") + std::string(ext));
  return p;
}

void make_folder(const std::filesystem::path& p) {
  std::error_code ec;
  std::filesystem::create_directories(p, ec);
  if (ec) throw os_error(ec.value());
}

namespace {

class TempFile {
public:
  explicit TempFile(const std::filesystem::path& p)
      : fd_(::open(p.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666)) {
    if (fd_ < 0) throw os_error(errno);
  }
  ~TempFile() { close(); }
  // write may take fewer bytes than asked, so the loop moves on by what was taken; an interrupted
  // call is simply repeated.
  void write_all(const char* data, size_t n) {
    while (n > 0) {
      ssize_t w = ::write(fd_, data, n);
      if (w < 0 && errno == EINTR) continue;
      if (w < 0) throw os_error(errno);
      data += w;
      n -= size_t(w);
    }
  }
  // Resetting the descriptor makes a second call harmless, which the destructor needs after the
  // explicit close before the rename.
  void close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }

private:
  int fd_;
};

}  // namespace

void download_verified(const SetupEnv& env, const VerifiedDownload& d, const CancelFlag& cancel,
                       const std::function<void(uint64_t)>& progress) {
  try {
    DownloadReader body = open_download(*env.http, d.url, cancel, *env.clock);
    TempFile file(d.temp);
    Sha256Stream digest;
    std::string buffer(65536, '\0');
    uint64_t count = 0;
    for (;;) {
      check_canceled(cancel);
      size_t n = body.read(buffer.data(), buffer.size());
      if (n > 0) {
        digest.add(std::string_view(buffer.data(), n));
        file.write_all(buffer.data(), n);
        count += n;
      }
      progress(count);
      // At exactly the expected size the loop reads once more, to see either the end or a surplus.
      // With a size of 100, a count of 100 goes on and 101 stops.
      if (n == 0 || count > (d.size ? *d.size : d.cap)) break;
    }
    std::string got = to_hex(digest.finish());
    // Without a size, min(count, cap) equals count up to the cap, so the length test then fails
    // only past it.
    if (got != d.sha256 || count != (d.size ? *d.size : std::min(count, d.cap))) {
      log_line(fill_text(texts::damaged_log, {url_without_query(d.url), std::to_string(count), got}));
      throw Error(std::string(texts::damaged));
    }
    file.close();
    if (std::rename(d.temp.c_str(), d.target.c_str()) != 0) throw os_error(errno);
  } catch (...) {
    ::unlink(d.temp.c_str());
    if (is_set(cancel)) throw canceled_error();
    throw;
  }
}

}  // namespace larkspool
