/*
 * Reads a folder's identity and times, through an open descriptor or by path, and compares the
 * later time with the wall clock.
 */
#include "core/paths/folder_stamp.h"

#include <sys/stat.h>

#include <algorithm>
#include <ctime>

namespace larkspool {

namespace {
// Well past the tick of any file system's clock.
constexpr int64_t kStillBeforeKeeping_ns = 200'000'000;

int64_t ns_of(const timespec& t) { return int64_t(t.tv_sec) * 1'000'000'000 + t.tv_nsec; }

std::optional<FolderStamp> stamp_of(const struct stat& st) {
  if (!S_ISDIR(st.st_mode)) return std::nullopt;
  return FolderStamp{uint64_t(st.st_dev), uint64_t(st.st_ino), ns_of(st.st_mtim), ns_of(st.st_ctim)};
}
}  // namespace

std::optional<FolderStamp> folder_stamp(int fd) {
  struct stat st;
  if (fstat(fd, &st) != 0) return std::nullopt;
  return stamp_of(st);
}

std::optional<FolderStamp> folder_stamp(const std::filesystem::path& folder) {
  struct stat st;
  // Follows links, so a link to a folder gives the stamp of the folder behind it.
  if (stat(folder.c_str(), &st) != 0) return std::nullopt;
  return stamp_of(st);
}

bool still_enough_to_keep(const FolderStamp& stamp) {
  timespec now;
  if (clock_gettime(CLOCK_REALTIME, &now) != 0) return false;
  // The later time counts, since a change of mode moves the change time alone. A time ahead of the
  // clock gives a negative age, which fails.
  return ns_of(now) - std::max(stamp.modified_ns, stamp.changed_ns) >= kStillBeforeKeeping_ns;
}

}  // namespace larkspool
