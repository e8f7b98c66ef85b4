/*
 * Erases a VOD's footage and storyboard files under the library's folders, and restarts its
 * storyboard job when its media changed.
 */
#include "apps/desktop/vod_removal_hooks.h"

#include <system_error>

#include "core/paths/paths.h"

namespace larkspool_lib {

namespace fs = std::filesystem;

void forget_vod_footage(AppState& state, int64_t vod) {
  const fs::path& base = state.folders.second;
  std::error_code ec;
  // Errors land in `ec`, which is not read, so a file that cannot be removed does not stop the
  // rest.
  for (const auto& f : larkspool::vod_footage_files(larkspool::footage_folder(state.folders), vod)) fs::remove(f.path, ec);
  fs::remove(larkspool::footage_info_path(base, vod), ec);
}

void forget_vod_storyboard(AppState& state, int64_t vod) {
  larkspool::remove_vod_storyboards(state.folders.second / "storyboards", vod);
}

void delete_storyboards(AppState& state, int64_t vod) {
  // The new job is queued last, so the erase cannot take storyboards it makes.
  cancel_storyboard(state.jobs->storyboards, vod);
  forget_vod_storyboard(state, vod);
  enqueue_job(state.jobs->storyboards, vod);
}

}  // namespace larkspool_lib
