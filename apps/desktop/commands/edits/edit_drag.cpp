#include "apps/desktop/commands/edits/edit_drag.h"

#include "apps/desktop/commands/drag_out/clip_drag.h"
#include "apps/desktop/commands/drag_out/drag_begin.h"
#include "apps/desktop/commands/drag_out/drag_files.h"
#include "apps/desktop/commands/drag_out/drag_picture.h"
#include "apps/desktop/commands/edits/edit_handout.h"
#include "apps/desktop/jobs/clip_holds.h"
#include "apps/desktop/runtime.h"
#include "core/paths/layout.h"
#include "core/paths/paths.h"
#include "core/rows/settings_file.h"

namespace larkspool::desktop {
namespace fs = std::filesystem;

bool cmd_drag_edit(AppState& state, const CallerRequest& request, larkspool::shell::AppHandle app, int64_t id,
                   std::optional<uint64_t> drag) {
  return TaskRuntime::get().blocking([&] {
    auto hold = hold_clip_files(state.jobs, {id});
    fs::path handed = edit_file_for_drag(state, id);
    // A path in the clip's folder is recorded when a receiver takes it; the rendered file
    // itself goes out now, so it is recorded now.
    if (!larkspool::is_within(handed, larkspool::clip_folder(state.folders.storage, id)))
      mark_handed_out(state, id, handed);
    auto rule = std::make_shared<ReceiverRule>();
    rule->rule_on =
        check_file_extensions(larkspool::load_settings(larkspool::settings_file(state.folders)).suggest_mov_for_resolve,
                              {handed.filename().native()});
    StateCheck check = std::make_shared<const std::function<std::vector<dragndrop::FileStatus>()>>(
        [handed] { return std::vector<dragndrop::FileStatus>{dragndrop::Ready{handed}}; });
    MakingCallback nothing = std::make_shared<const std::function<void()>>([] {});
    std::vector<std::shared_ptr<const dragndrop::FileProvider>> providers{std::make_shared<DragFileProvider>(
        state.shared_from_this(), std::nullopt, handed.filename().native(), check, nothing, 0)};
    BeginDrag begin{request.window_label(),
                    drag_files(std::move(providers), check),
                    edit_drag_events(state.shared_from_this(), id, handed, std::move(hold), drag, rule),
                    std::string(built_in_drag_picture()),
                    rule,
                    {}};
    return begin_drag_and_wait(app, std::move(begin));
  });
}

}  // namespace larkspool::desktop
