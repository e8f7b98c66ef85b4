#pragma once
// Files whose deletion failed, kept to be deleted later: after clip jobs, at quit and at the
// next start. A leftover is deleted only while it is still the file that was recorded (same
// size and modification time); a file that changed meanwhile is forgotten instead. The list
// lives in leftovers.json of the storage folder, absent while the list is empty.
//
// Lock order: core/lock_order.h (the leftovers list).
#include <cstdint>
#include <filesystem>
#include <optional>
#include <vector>

#include "core/guarded.h"
#include "core/json.h"

namespace larkspool {

struct FileTime {
  uint64_t secs = 0;
  uint32_t nanos = 0;
  bool operator==(const FileTime&) const = default;
};

struct Leftover {
  std::filesystem::path path;
  uint64_t size = 0;
  std::optional<FileTime> modified;  // none when the system gave no time
  bool operator==(const Leftover&) const = default;
};

struct LeftoverList {
  std::vector<Leftover> entries;  // in insertion order
  std::filesystem::path file;     // leftovers.json; empty until start-up sets it
};
template <>
inline constexpr LockRank lock_rank<LeftoverList> = LockRank::history;
using Leftovers = Guarded<LeftoverList>;

// The process-wide list.
Leftovers& leftovers();

// The file's size and modification time now; none when its metadata cannot be read.
std::optional<Leftover> leftover_of(const std::filesystem::path& path);

// leftovers.json's form: [{"path", "size", "modified": null | {"secs_since_epoch",
// "nanos_since_epoch"}}]. Reading skips other members, counts a missing "modified" as null
// and refuses (throws) a missing path or size or a member given twice.
std::vector<Leftover> parse_leftovers(std::string_view text);
Json leftovers_json(const std::vector<Leftover>& entries);  // throws on a path that is not UTF-8

// With the list's lock held by the caller.
void add_leftover(LeftoverList& list, const std::filesystem::path& path);
void retry_leftover_list(LeftoverList& list);
void save_leftovers(const LeftoverList& list);

// These take the list's lock themselves.
void remove_or_keep_leftover(const std::filesystem::path& path, Leftovers& list = leftovers());
void forget_leftover(const std::filesystem::path& path, Leftovers& list = leftovers());
void retry_leftovers(Leftovers& list = leftovers());
// In clips/{id} of the storage folder, deletes every regular file with the size and the
// modification time of `file` (its other names or copies); what resists goes onto the list.
void sweep_clip_folder(const std::filesystem::path& storage, int64_t clip, const std::filesystem::path& file,
                       Leftovers& list = leftovers());

// A removed clip's files: its render file when it lies in the clips folder (with its copies
// first, unless the render was handed out), then its folder clips/{id} when left empty.
void delete_clip_files(const std::filesystem::path& storage, int64_t clip,
                       const std::optional<std::filesystem::path>& render_file, bool handed_out,
                       Leftovers& list = leftovers());

}  // namespace larkspool
