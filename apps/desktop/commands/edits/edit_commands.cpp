#include "apps/desktop/commands/edits/edit_commands.h"

#include <filesystem>
#include <optional>
#include <set>
#include <vector>

#include "apps/desktop/commands/clips/clip_deletion.h"
#include "apps/desktop/commands/clips/clip_encodings.h"
#include "apps/desktop/commands/edits/edit_answers.h"
#include "apps/desktop/commands/edits/edit_change.h"
#include "apps/desktop/jobs/lanes.h"
#include "apps/desktop/messages.h"
#include "apps/desktop/runtime.h"
#include "core/clips/clip_json.h"
#include "core/clips/leftovers.h"
#include "core/clips/library_order.h"
#include "core/clips/messages.h"
#include "core/clips/read.h"
#include "core/clips/render_state.h"
#include "core/clips/renders.h"
#include "core/clips/undo_history.h"
#include "core/clips/write.h"
#include "core/error.h"
#include "core/paths/clip_names.h"

namespace larkspool::desktop {

namespace fs = std::filesystem;

JsonText cmd_list_edits(AppState& state) {
  auto encoding = current_clip_encoding(state.folders);
  return TaskRuntime::get().blocking([&] {
    return larkspool::run_unpoisoned(state.read_library, [&](Library& lib) {
      Json out = Json::array();
      for (const auto& e : larkspool::list_edits_rows(lib, encoding)) out.push_back(larkspool::edit_json(e));
      return JsonText{larkspool::write_json(out)};
    });
  });
}

Json cmd_create_edit(AppState& state) {
  auto encoding = current_clip_encoding(state.folders);
  return larkspool::run_unpoisoned(state.write_library, [&](Library& lib) {
    std::set<std::string> titles;
    for (const auto& e : larkspool::list_edits_rows(lib, encoding)) titles.insert(e.title);
    int n = 1;
    while (titles.count("Edit " + std::to_string(n))) ++n;
    int64_t id = larkspool::in_transaction(lib, [&](Library& l) {
      return larkspool::insert_clip(l, "Edit " + std::to_string(n), std::nullopt, *state.clock);
    });
    auto made = larkspool::render_state(lib, id, encoding);
    if (!made) throw Error(std::string(larkspool::clips_texts::edit_gone));
    return larkspool::edit_json(*made);
  });
}

JsonText cmd_get_edit(AppState& state, int64_t id) {
  EditView view =
      larkspool::run_unpoisoned(state.write_library, [&](Library& lib) { return load_and_emit_edit(state, lib, id); });
  return edit_view_json(view);
}

JsonText cmd_rename_edit(AppState& state, int64_t id, std::string title) {
  auto cleaned = larkspool::clean_title(title);
  if (!cleaned || cleaned->empty()) throw Error(std::string(larkspool::desktop_texts::edit_needs_name));
  return change_edit(state, id, "Edit renamed",
                     [&](Library& lib, AfterCommit&) { larkspool::rename_edit_txn(lib, id, *cleaned); });
}

void cmd_delete_edit(AppState& state, int64_t id) {
  auto encoding = current_clip_encoding(state.folders);
  RemovedClip edit;
  std::vector<RemovedClip> bar;
  larkspool::run_unpoisoned(state.write_library, [&](Library& lib) {
    larkspool::in_transaction(lib, [&](Library& l) {
      auto record = larkspool::render_state(l, id, encoding);
      edit = removed_clip(l, id, record ? record->file_path : std::nullopt);
      for (const auto& clip : larkspool::bar_clips(l, id)) {
        bar.push_back(removed_clip(l, clip.id, clip.file_path));
        larkspool::delete_clip_row(l, clip.id);
      }
      if (!larkspool::delete_edit_row(l, id)) throw Error(std::string(larkspool::desktop_texts::not_an_edit));
    });
    for (const auto& clip : bar) stop_running_job(state.jobs->clips, clip.id);
    larkspool::forget_history(*state.undo_history.lock(), Doc{Doc::Kind::edit, id});
  });
  remove_queued_job(state.jobs->clips, id);
  larkspool::delete_clip_files(state.folders.storage, id, edit.file, edit.handed_out);
  for (const auto& clip : bar) {
    remove_queued_job(state.jobs->clips, clip.id);
    forget_removed_clip(state, state.events, clip.id, clip.file, clip.handed_out);
  }
  state.events(edit_removed_event, Json(id));
}

}  // namespace larkspool::desktop
