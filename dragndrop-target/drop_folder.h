#pragma once
// A drop's private folder: making it, listing what arrived in it, opening its files without
// following links, asking whether a process still writes there; and safe names for files
// that other programs name.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "dragndrop-target/drop_types.h"

namespace larkspool::dragndrop {

// A new, empty folder ".dragndrop-{pid}-{n}" inside `base` (made with its parents when
// missing). Throws an Error with the errno.
fs::path make_drop_folder(const fs::path& base);

// A name that is safe to create: control characters and < > : " / \ | ? * become "_",
// trailing dots and spaces go, nothing left is "file", a reserved device stem gets "_" in
// front, and the whole is at most 255 bytes, the extension kept. Never refuses a name.
std::string sanitize_drop_name(std::string_view name);

// Every regular file under `folder`, at any depth, sorted component by component. Links
// are never followed, folders not even when one is swapped in while the walk runs.
std::vector<fs::path> list_files(const fs::path& folder);

struct ListedFile {
  fs::path path;
  uint64_t size = 0;                                    // 0 when it can't be looked up
  std::optional<std::pair<int64_t, int64_t>> modified;  // seconds and nanoseconds
  bool operator==(const ListedFile&) const = default;
};
std::vector<ListedFile> list_drop_folder(const fs::path& folder);

// Opens `file`, which lies beneath `folder`, for reading, following no link on the way or
// at the end; -1 with errno set on failure.
int open_beneath(const fs::path& folder, const fs::path& file);

// Whether a process still holds a file inside `folder` open (its /proc fd links). Reads
// every process's fd folder: call it off the GTK thread.
bool folder_in_use(const fs::path& folder, const fs::path& proc = "/proc");

// Removes the folder with everything in it and answers the failed outcome.
DropOutcome failed_outcome(const fs::path& folder, std::string message);

}  // namespace larkspool::dragndrop
