/*
 * Walks an archive entry by entry with libarchive and writes the chosen libraries straight into
 * one folder. Both unpack functions share the walker and differ in the callback that filters
 * entries. A callback that returns without reading an entry's data simply skips it, as the next
 * header read moves past it. A file already there under the same name is removed first, so a later
 * entry replaces an earlier one.
 */
#include "core/setup/addon_unpack.h"

#include <archive_entry.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <functional>
#include <string>

#include "core/install/archive_io.h"
#include "core/install/install.h"
#include "core/process/gpu.h"
#include "core/text.h"

namespace larkspool {

namespace fs = std::filesystem;

namespace {

// Removes a symbolic link itself, not what it points to. The error can be dropped because a name
// that is still taken makes the symlink call that follows fail with EEXIST.
void remove_old(const fs::path& p) {
  std::error_code ignored;
  fs::remove(p, ignored);
}

// With no slash allowed, targets such as "../x" or "/usr/lib/x" are refused and the link stays
// within its own folder.
bool is_plain_name(std::string_view target) {
  return !target.empty() && target.find('/') == std::string_view::npos && target != "." && target != "..";
}

enum class Kind { tar_bz2, zip };

// Calls `take` with each entry that has a name, in archive order (for a zip, its central
// directory's); a header the reader cannot make out fails the whole unpack.
void for_each_entry(const fs::path& path, Kind kind,
                    const std::function<void(archive*, archive_entry*, const std::string&)>& take) {
  Archive a(archive_read_new(), archive_read_free);
  if (kind == Kind::zip) {
    archive_read_support_format_zip_seekable(a.get());
  } else {
    archive_read_support_filter_bzip2(a.get());
    archive_read_support_format_tar(a.get());
  }
  if (archive_read_open_filename(a.get(), path.c_str(), kReadSize) != ARCHIVE_OK) throw archive_error(a.get());
  for (;;) {
    archive_entry* e = nullptr;
    const int rc = archive_read_next_header(a.get(), &e);
    if (rc == ARCHIVE_EOF) return;
    // Warnings let the entry through; only codes below ARCHIVE_WARN, failed and fatal, end the
    // walk.
    if (rc < ARCHIVE_WARN) throw archive_error(a.get());
    if (const char* raw = archive_entry_pathname(e)) take(a.get(), e, raw);
  }
}

}  // namespace

void unpack_speech_libraries(const fs::path& path, const fs::path& lib) {
  for_each_entry(path, Kind::tar_bz2, [&](archive* a, archive_entry* e, const std::string& raw) {
    std::optional<std::string> name = addon_library_name(fs::path(raw));
    if (!name || name->find("onnxruntime") == std::string::npos) return;
    const fs::path out = lib / *name;
    const auto type = archive_entry_filetype(e);
    // A hard link entry refers to another member and usually carries no data, so copying it could
    // leave an empty library.
    if (type == AE_IFREG && !archive_entry_hardlink(e)) {
      remove_old(out);
      copy_entry(a, out, O_EXCL);
    } else if (type == AE_IFLNK) {
      const char* target = archive_entry_symlink(e);
      if (!target || !is_plain_name(target)) return;
      // The target need not exist yet, so a link may come before its library in the archive.
      remove_old(out);
      if (::symlink(target, out.c_str()) != 0) throw os_error(errno);
    }
  });
}

void unpack_wheel_libraries(const fs::path& wheel, const fs::path& lib) {
  for_each_entry(wheel, Kind::zip, [&](archive* a, archive_entry* e, const std::string& entry) {
    if (entry.ends_with('/') || entry.ends_with('\\') || archive_entry_filetype(e) == AE_IFLNK) return;
    // Names that are not UTF-8 are passed over: every library the wheels hold is ASCII.
    if (!is_valid_utf8(entry) || !is_safe_entry_name(entry)) return;
    // The component must be the first one: "nvidia/lib/x.so" goes on to the name check,
    // "other/nvidia/x.so" does not.
    if (!entry.starts_with("nvidia/") && !entry.starts_with("nvidia\\")) return;
    std::optional<std::string> name = addon_library_name(fs::path(entry));
    if (!name) return;
    const fs::path out = lib / *name;
    remove_old(out);
    copy_entry(a, out, O_EXCL);
  });
}

}  // namespace larkspool
