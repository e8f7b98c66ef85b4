/*
 * Finds what can play a VOD: its single file when that is on disk, otherwise pieces gathered from
 * ready bar clips and then footage, a list that may be empty.
 */
#include "core/clips/video_source.h"

#include <system_error>

#include "core/clips/read.h"
#include "core/paths/paths.h"
#include "core/rows/vod_rows.h"

namespace larkspool {

namespace {
bool is_regular(const std::filesystem::path& p) {
  // With the error code, a path that cannot be examined counts as no file instead of throwing.
  std::error_code ec;
  return std::filesystem::is_regular_file(p, ec);
}
}  // namespace

VideoSource vod_video_file(const Library& lib, const std::filesystem::path& footage_folder, int64_t vod) {
  auto v = get_vod(lib, vod);
  if (!v) return VideoGone{};
  std::optional<std::string> candidate = v->source_path;
  if (!candidate) candidate = vod_video_path(lib, vod);
  // A recorded source that is missing does not fall back to the kept video.
  if (candidate && is_regular(*candidate)) return std::filesystem::path(*candidate);

  std::vector<VideoPiece> pieces;
  for (const Clip& c : vod_bar_clips(lib, vod)) {
    if (c.status != ClipStatus::Ready || !c.file_path || !is_regular(*c.file_path)) continue;
    pieces.push_back({c.start, c.end, *c.file_path, std::nullopt, c.start});
  }
  for (const FootageFile& f : vod_footage_files(footage_folder, vod)) {
    // Footage that starts at 3600 may be used from 3610, while file_start stays 3600 so offsets
    // into the file remain right.
    double usable = f.start > 0 ? f.start + 10 : 0;
    pieces.push_back({usable, f.end, f.path, footage_key(vod, f.start, f.end), f.start});
  }
  return pieces;
}

}  // namespace larkspool
