#pragma once
// The file, or the pieces of files, that play a VOD.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "core/db/library.h"

namespace larkspool {

struct VideoPiece {
  double start = 0;  // VOD time from which the piece may be used
  double end = 0;    // VOD time
  std::filesystem::path path;
  std::optional<std::string> key;  // footage only
  double file_start = 0;           // VOD time at which the file begins
};

struct VideoGone {};
using VideoSource = std::variant<VideoGone, std::filesystem::path, std::vector<VideoPiece>>;

// The VOD's own file when it is on disk; else its ready bar clips and footage sections.
VideoSource vod_video_file(const Library& lib, const std::filesystem::path& footage_folder, int64_t vod);

}  // namespace larkspool
