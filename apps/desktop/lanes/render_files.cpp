#include "apps/desktop/lanes/render_files.h"

#include <unistd.h>

#include "apps/desktop/app_state.h"
#include "apps/desktop/jobs/jobs.h"
#include "core/clips/leftovers.h"
#include "core/clips/renders.h"
#include "core/files.h"
#include "core/paths/paths.h"

namespace larkspool::desktop {
namespace fs = std::filesystem;

namespace {

// With the lock held, the render not handed out: its copies in clips/{id} unless a drag
// holds the clip, the file, then the folder when left empty.
void retire_old_file(AppState& state, int64_t id, const fs::path& previous) {
  bool dragged = false;
  {
    auto drags = state.jobs->clip_drags.lock();
    auto at = drags->find(id);
    dragged = at != drags->end() && at->second > 0;
  }
  if (!dragged) larkspool::sweep_clip_folder(state.folders.storage, id, previous);
  larkspool::remove_or_keep_leftover(previous);
  ::rmdir(larkspool::clip_folder(state.folders.storage, id).c_str());
}

}  // namespace

std::optional<fs::path> old_file_in_clips(AppState& state, const std::optional<std::string>& previous) {
  if (!previous || !larkspool::is_within(*previous, larkspool::clips_folder(state.folders.storage)))
    return std::nullopt;
  return fs::path(*previous);
}

void replace_old_file(AppState& state, const larkspool::Library& lib, int64_t id,
                      const std::optional<std::string>& previous, const fs::path& now) {
  auto old = old_file_in_clips(state, previous);
  if (!old || *old == now) return;
  if (larkspool::render_is_handed_out(lib, id))
    larkspool::reset_render_handed_out(lib, id);  // another program has it: it stays
  else retire_old_file(state, id, *old);
}

}  // namespace larkspool::desktop
