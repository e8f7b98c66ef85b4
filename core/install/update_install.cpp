/*
 * Carries out the file and process work of an update. The functions don't call one another, so the
 * caller has to run them in order: download, check, then either the package install or the file
 * swap. Descriptors are held by OwnedFd and closed on every way out, and low-level errors are
 * turned into the user's sentences at the edge of each step.
 */
#include "core/install/update_install.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>

#include "core/error.h"
#include "core/files.h"
#include "core/install/messages.h"
#include "core/install/update_manifest.h"
#include "core/process/tools.h"
#include "core/text.h"

namespace larkspool {

namespace fs = std::filesystem;
namespace texts = install_texts;

namespace {

// A descriptor closed when the scope ends.
struct OwnedFd {
  int fd = -1;
  ~OwnedFd() {
    if (fd >= 0) ::close(fd);
  }
  // The close is checked because some file systems report a failed write only then. fd is cleared
  // first, so the destructor can't close the same number a second time when this throws.
  void close_checked(const std::string& what) {
    int f = fd;
    fd = -1;
    if (::close(f) != 0) throw os_error(errno).context(what);
  }
};

// write may take fewer bytes than it was given: if 40000 of 65536 go through, the next round
// writes the remaining 25536. An interrupted call is simply repeated.
void write_all(int fd, const char* data, size_t n, const std::string& what) {
  while (n > 0) {
    ssize_t w = ::write(fd, data, n);
    if (w < 0 && errno == EINTR) continue;
    if (w < 0) throw os_error(errno).context(what);
    data += w;
    n -= size_t(w);
  }
}

// Not derived from std::exception, so the general handler in download_update can't catch it and
// wrap it in the download-failed text.
struct TooLarge {};

}  // namespace

void download_update(const HttpClient& client, const std::string& url, const fs::path& file,
                     const UpdateProgress& progress, const CancelFlag& cancel, const Clock& clock) {
  try {
    DownloadReader body = open_download(client, url, cancel, clock);
    // A declared length over the limit is refused before the file is created; a length equal to
    // the limit passes.
    if (body.length() && *body.length() > kUpdatePackageLimit) throw TooLarge{};
    OwnedFd out{::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600)};
    const std::string what = "write " + display_path(file);
    if (out.fd < 0) throw os_error(errno).context(what);
    if (progress.started) progress.started(body.length());
    std::string buffer(65536, '\0');
    uint64_t total = 0;
    for (;;) {
      const size_t n = body.read(buffer.data(), buffer.size());
      if (n == 0) break;
      total += n;
      // The length may be absent, so the bytes received are counted as well. The test comes before
      // the write, which keeps the file itself within the limit.
      if (total > kUpdatePackageLimit) throw TooLarge{};
      write_all(out.fd, buffer.data(), n, what);
      if (progress.chunk) progress.chunk(n);
    }
    // Closed before finished is called, so a write error that appears at closing still counts as a
    // failed download.
    out.close_checked(what);
    if (progress.finished) progress.finished();
  } catch (const TooLarge&) {
    remove_quietly(file);
    throw Error(std::string(texts::update_too_large));
  } catch (const std::exception& e) {
    remove_quietly(file);
    // A cancel can surface as any kind of read error, so the flag decides and not the exception's
    // type.
    if (is_set(cancel)) throw canceled_error();
    throw Error(fill_text(texts::update_download_failed, {as_error(e).message()}));
  }
}

void check_update_package(const fs::path& file, std::string_view signature_field, const MinisignPublicKey& key,
                          const SemVer& running) {
  // An empty field or one that isn't base64 is refused here, before the package is read.
  const std::string signature = update_signature_text(signature_field);
  std::string trusted_comment;
  try {
    trusted_comment = verify_minisign_file(file, signature, key);
  } catch (const Error& e) {
    // A signature of the wrong shape is unreadable; the refusals of a readable one stand.
    if (e.root().starts_with("the signature")) throw Error(std::string(texts::update_signature_unreadable));
    throw;
  }
  // Comes last because the version in the comment means something only once the signature over it
  // has verified.
  check_signed_version(trusted_comment, running);
}

DebTools find_deb_tools() {
  DebTools tools;
  std::optional<fs::path> pkexec = find_on_path("pkexec");
  if (!pkexec) throw Error(std::string(texts::update_needs_pkexec));
  tools.pkexec = *pkexec;
  tools.apt_get = find_on_path("apt-get");
  tools.dpkg = find_on_path("dpkg");
  // One of the two is enough; deb_install_command chooses between them.
  if (!tools.apt_get && !tools.dpkg) throw Error(std::string(texts::update_needs_package_tool));
  return tools;
}

Command deb_install_command(const fs::path& deb, const DebTools& tools) {
  // With /tmp as the working folder, "a/../x.deb" becomes "/tmp/x.deb".
  const std::string file = fs::absolute(deb).lexically_normal().string();
  Command c(tools.pkexec);
  if (tools.apt_get) {
    // -y answers apt-get's confirmation in advance, and --reinstall lets it go ahead when it holds
    // that version to be installed already.
    c.arg(tools.apt_get->string()).arg("install").arg("--reinstall").arg("-y").arg(file);
  } else if (tools.dpkg) {
    c.arg(tools.dpkg->string()).arg("-i").arg(file);
  } else {
    throw Error(std::string(texts::update_needs_package_tool));
  }
  return c;
}

void install_deb(const fs::path& deb, const DebTools& tools, const Clock& clock) {
  CaptureLimits limits;
  limits.time_limit = std::chrono::hours(1);  // the password prompt waits on the user
  limits.max_output = 1 << 20;
  CapturedRun run = run_captured(deb_install_command(deb, tools), limits, clock);
  if (run.status.success()) return;
  // pkexec: 126 when the prompt was dismissed, 127 when not authorized.
  if (run.status.code == 126 || run.status.code == 127) throw Error(std::string(texts::update_not_authorized));
  const std::string status = std::to_string(run.status.code);
  std::string tail = tool_error_tail(run.err, 3);
  // Folds the last lines of output into one, so they fit inside a sentence.
  for (char& c : tail)
    if (c == '\n') c = ' ';
  if (tail.empty()) throw Error(fill_text(texts::update_install_failed, {status}));
  throw Error(fill_text(texts::update_install_failed_saying, {status, tail}));
}

void replace_appimage(const fs::path& image, const fs::path& replacement,
                      const std::function<void(const fs::path& temp)>& before_rename) {
  // While this is non-empty, a temporary file exists that the handler must unlink. It is emptied
  // when creation fails and again after the rename.
  std::string temp;
  try {
    std::error_code ec;
    // The runtime names the real file; a link to it is followed so the file itself is replaced.
    const fs::path target = fs::canonical(image, ec);
    if (ec) throw os_error(ec.value()).context("look at " + display_path(image));
    struct stat old;
    if (::stat(target.c_str(), &old) != 0) throw os_error(errno).context("look at " + display_path(target));

    // The temporary file has to be in the target's own folder, since rename can't cross file
    // systems. For /opt/App the template is /opt/.App.update-XXXXXX, and mkostemp writes the name
    // it chose back into temp.
    temp = (target.parent_path() / ("." + target.filename().string() + ".update-XXXXXX")).string();
    OwnedFd out{::mkostemp(temp.data(), O_CLOEXEC)};
    if (out.fd < 0) {
      // errno is saved before any other call can change it.
      const int err = errno;
      temp.clear();
      throw os_error(err).context("write beside " + display_path(target));
    }
    const std::string what = "write " + display_path(temp);
    OwnedFd in{::open(replacement.c_str(), O_RDONLY | O_CLOEXEC)};
    if (in.fd < 0) throw os_error(errno).context("read " + display_path(replacement));
    std::string buffer(1 << 20, '\0');
    for (;;) {
      ssize_t n = ::read(in.fd, buffer.data(), buffer.size());
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) throw os_error(errno).context("read " + display_path(replacement));
      if (n == 0) break;
      write_all(out.fd, buffer.data(), size_t(n), what);
    }
    // mkostemp creates the file for its owner alone, so the old mode is copied, execute bits
    // included. The mask drops the file type: 0100755 becomes 0755.
    if (::fchmod(out.fd, old.st_mode & 07777) != 0) throw os_error(errno).context(what);
    // The content must be on disk before the name points to it; otherwise a crash after the rename
    // could leave an incomplete program.
    if (::fsync(out.fd) != 0) throw os_error(errno).context(what);
    out.close_checked(what);
    if (before_rename) before_rename(temp);
    if (::rename(temp.c_str(), target.c_str()) != 0)
      throw os_error(errno).context("rename over " + display_path(target));
    // The temporary name is gone now, so there is nothing left for the handler to unlink.
    temp.clear();
    OwnedFd folder{::open(target.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)};
    if (folder.fd >= 0) ::fsync(folder.fd);  // the rename is done; a failed sync only risks a crash's order
  } catch (const std::exception& e) {
    if (!temp.empty()) ::unlink(temp.c_str());
    throw Error(fill_text(texts::update_replace_failed, {as_error(e).message()}));
  }
}

}  // namespace larkspool
