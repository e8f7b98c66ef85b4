#pragma once
// A folder's stamp: its identity and times, which change whenever an entry is added to it,
// removed or renamed. What a read of the folder found may be kept against the stamp taken
// just before the read, and used again while the folder's stamp is still that one. A read
// is kept only when it began a while after the folder last changed: the file system's clock
// moves in ticks, so a change within the tick of the one before could leave the times as
// they were.
#include <cstdint>
#include <filesystem>
#include <optional>

namespace larkspool {

struct FolderStamp {
  uint64_t device = 0, inode = 0;
  int64_t modified_ns = 0, changed_ns = 0;
  bool operator==(const FolderStamp&) const = default;
};

// The stamp of the folder open as `fd`, or at `folder`; none when it cannot be read or is
// no folder.
std::optional<FolderStamp> folder_stamp(int fd);
std::optional<FolderStamp> folder_stamp(const std::filesystem::path& folder);
// Whether the folder has been still long enough for a read begun now to be kept.
bool still_enough_to_keep(const FolderStamp& stamp);

}  // namespace larkspool
