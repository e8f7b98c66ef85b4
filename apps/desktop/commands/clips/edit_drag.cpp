#include "apps/desktop/commands/clips/edit_drag.h"

#include "apps/desktop/commands/edits/edit_handout.h"
#include "apps/desktop/jobs/clip_holds.h"
#include "apps/desktop/runtime.h"
#include "core/paths/paths.h"

namespace larkspool_lib {
namespace fs = std::filesystem;

namespace {

// The operating system's drag is not part of this build: the drag cannot begin, which the
// page meets as the button released before it could.
bool begin_drag(const fs::path&, std::unique_ptr<ClipFileHold>, std::optional<uint64_t>) { return false; }

}  // namespace

bool cmd_drag_edit(AppState& state, int64_t id, std::optional<uint64_t> drag) {
  return TaskRuntime::get().blocking([&] {
    auto hold = hold_clip_files(state.jobs, {id});
    fs::path handed = edit_file_for_drag(state, id);
    // A path in the clip's folder is recorded when a receiver takes it; the rendered file
    // itself goes out now, so it is recorded now.
    if (!larkspool::is_within(handed, larkspool::clip_folder(state.folders.storage, id)))
      mark_handed_out(state, id, handed);
    return begin_drag(handed, std::move(hold), drag);
  });
}

}  // namespace larkspool_lib
