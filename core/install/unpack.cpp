/*
 * Takes one member out of a downloaded archive and writes it to a given output path, using
 * libarchive. unpack_download removes the old output and picks the routine for the archive kind;
 * both routines walk the headers until is_wanted accepts an entry, hand it to copy_entry and stop
 * there. The tar route feeds libarchive through read_piece, which is how the cancel flag reaches
 * into a running decompression. Reaching the end without a match is an error that names the tool.
 */
#include <archive.h>
#include <archive_entry.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <memory>

#include "core/error.h"
#include "core/install/archive_io.h"
#include "core/install/install.h"
#include "core/text.h"

namespace larkspool {
namespace {

// The archive file read in pieces, the cancel flag looked at before each.
struct Source {
  int fd = -1;
  CancelFlag cancel;
  char buf[kReadSize];
};

// libarchive's read callback: a positive result is the number of bytes at *out, 0 is the end of
// the file and -1 a failure. The buffer belongs to Source, so Source has to outlive the archive
// handle.
la_ssize_t read_piece(archive* a, void* client, const void** out) {
  auto* s = static_cast<Source*>(client);
  if (is_set(s->cancel)) {
    archive_set_error(a, ECANCELED, "canceled");
    return -1;
  }
  ssize_t n;
  do n = ::read(s->fd, s->buf, sizeof s->buf);
  while (n < 0 && errno == EINTR);
  if (n < 0) {
    archive_set_error(a, errno, "the archive cannot be read");
    return -1;
  }
  *out = s->buf;
  return n;
}

// The raw name is the fallback when libarchive can't give the name as UTF-8; an entry with neither
// gives an empty name.
std::string entry_name(archive_entry* e) {
  if (const char* utf8 = archive_entry_pathname_utf8(e)) return utf8;
  const char* raw = archive_entry_pathname(e);
  return raw ? utf8_lossy(raw) : std::string();
}

bool is_wanted(archive_entry* e, std::string_view member) {
  // Hard links are refused although their type may read as a regular file, because their content
  // belongs to another entry.
  if (archive_entry_filetype(e) != AE_IFREG || archive_entry_hardlink(e)) return false;
  const std::string name = entry_name(e);
  return is_safe_entry_name(name) && member_matches(name, member);
}

Error missing(std::string_view tool) { return Error(std::string(tool) + " wasn't where expected in its download"); }

void unpack_tar_xz(std::string_view tool, std::string_view member, const std::filesystem::path& path,
                   const std::filesystem::path& output, const CancelFlag& cancel) {
  Source src;
  src.cancel = cancel;
  src.fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (src.fd < 0) throw os_error(errno);
  // Declared before the archive handle, so it is destroyed after it and the descriptor stays open
  // for as long as libarchive may read.
  struct Closer {
    int fd;
    ~Closer() { ::close(fd); }
  } closer{src.fd};
  Archive a(archive_read_new(), archive_read_free);
  archive_read_support_filter_xz(a.get());
  archive_read_support_format_tar(a.get());
  if (archive_read_open(a.get(), &src, nullptr, read_piece, nullptr) != ARCHIVE_OK) {
    // Opening already reads data to recognise the format, so a cancel can show up here as a
    // libarchive error. Looking at the flag first reports it as a cancel; the same order is kept
    // at the other failures below.
    check_canceled(cancel);
    throw archive_error(a.get());
  }
  for (;;) {
    archive_entry* e = nullptr;
    const int rc = archive_read_next_header(a.get(), &e);
    if (rc == ARCHIVE_EOF) break;
    // The codes fall as they get worse, so a mere warning passes and the entry is still
    // considered.
    if (rc < ARCHIVE_WARN) {
      check_canceled(cancel);
      throw archive_error(a.get());
    }
    if (!is_wanted(e, member)) continue;
    try {
      copy_entry(a.get(), output, O_TRUNC);
    } catch (const Error&) {
      check_canceled(cancel);
      throw;
    }
    return;
  }
  check_canceled(cancel);
  throw missing(tool);
}

// Through the central directory: only the wanted entry is decompressed.
void unpack_zip(std::string_view tool, std::string_view member, const std::filesystem::path& path,
                const std::filesystem::path& output) {
  Archive a(archive_read_new(), archive_read_free);
  // The seekable reader needs a source that can seek, which opening by file name gives it.
  archive_read_support_format_zip_seekable(a.get());
  if (archive_read_open_filename(a.get(), path.c_str(), kReadSize) != ARCHIVE_OK) throw archive_error(a.get());
  for (;;) {
    archive_entry* e = nullptr;
    const int rc = archive_read_next_header(a.get(), &e);
    if (rc == ARCHIVE_EOF) break;
    // After a fatal error the handle can't go on, while a lesser failure concerns one entry and
    // the walk continues.
    if (rc == ARCHIVE_FATAL) throw archive_error(a.get());
    if (rc < ARCHIVE_WARN) continue;  // an entry whose header cannot be read
    if (!is_wanted(e, member)) continue;
    copy_entry(a.get(), output, O_TRUNC);
    return;
  }
  throw missing(tool);
}

}  // namespace

void unpack_download(std::string_view tool, std::string_view member, ArchiveKind kind,
                     const std::filesystem::path& archive, const std::filesystem::path& output,
                     const CancelFlag& cancel) {
  std::error_code ignored;
  // Done before anything is opened, so that a file from an earlier run is not taken for the result
  // when this run fails. A failed removal is ignored, and copy_entry is still asked to truncate.
  std::filesystem::remove(output, ignored);
  if (kind == ArchiveKind::tar_xz) unpack_tar_xz(tool, member, archive, output, cancel);
  else unpack_zip(tool, member, archive, output);
}

}  // namespace larkspool
