#pragma once
// What a yt-dlp download leaves beside its output base (a path without extension): the
// partial files it is still writing and the one finished file.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <utility>
#include <vector>

namespace larkspool {

struct PartFile {
  std::filesystem::path path;
  uint64_t size = 0;
};

// Regular files (not links) "{stem}.….part" in the base's folder; none when the base has no
// folder, its name is not UTF-8, or the folder cannot be listed.
std::vector<PartFile> part_files_of(const std::filesystem::path& output_base);

// The one regular file (links followed) "{stem}.{ext}" with no further "." in ext and not a
// ".part" or ".ytdl" file; none when no file or more than one qualifies.
std::optional<std::filesystem::path> finished_download_file(const std::filesystem::path& output_base);

}  // namespace larkspool
