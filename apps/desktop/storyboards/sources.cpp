/*
 * Gathers the media files a VOD's storyboards can be made from, out of the library and the footage
 * folder, then drops the paths with no regular file on disk.
 */
#include "apps/desktop/storyboards/storyboards.h"
#include "core/clips/read.h"
#include "core/files.h"
#include "core/paths/paths.h"

namespace larkspool::desktop {
namespace fs = std::filesystem;

std::vector<fs::path> storyboard_sources(const AppState& state, const larkspool::Library& lib, int64_t vod) {
  std::vector<fs::path> all;
  // A list that can't be read is left out; the others still count.
  try {
    if (auto own = larkspool::vod_source_file(lib, vod)) all.emplace_back(*own);
  } catch (const std::exception&) {
  }
  try {
    for (const larkspool::Clip& c : larkspool::vod_bar_clips(lib, vod))
      if (c.status == larkspool::ClipStatus::Ready && c.file_path) all.emplace_back(*c.file_path);
  } catch (const std::exception&) {
  }
  for (const auto& f : larkspool::vod_footage_files(larkspool::footage_folder(state.folders), vod))
    all.push_back(f.path);
  std::vector<fs::path> out;
  // Filtering in one pass at the end keeps the order of gathering; equal paths are not merged, and
  // `all` is spent afterwards.
  for (fs::path& p : all)
    if (larkspool::regular_file_exists(p)) out.push_back(std::move(p));
  return out;
}

}  // namespace larkspool::desktop
