#include "apps/desktop/commands/edits/edit_change.h"

#include <exception>
#include <optional>

#include "apps/desktop/commands/clips/clip_aftermath.h"
#include "apps/desktop/commands/clips/clip_deletion.h"
#include "apps/desktop/commands/edits/edit_answers.h"
#include "apps/desktop/jobs/lanes.h"
#include "core/clips/renders.h"
#include "core/clips/undo_history.h"
#include "core/clips/write.h"

namespace larkspool::desktop {

RemovedClip removed_clip(const Library& lib, int64_t id, const std::optional<std::string>& file) {
  RemovedClip r{id, std::nullopt, larkspool::render_is_handed_out(lib, id)};
  if (file && !larkspool::render_is_handed_out_for_good(lib, id)) r.file = std::filesystem::path(*file);
  return r;
}

void delete_bar_clip(AppState& state, Library& lib, const larkspool::Clip& clip, AfterCommit& after) {
  RemovedClip removed = removed_clip(lib, clip.id, clip.file_path);
  larkspool::delete_clip_row(lib, clip.id);
  after.then.push_back([&state, removed] {
    remove_queued_job(state.jobs->clips, removed.id);
    forget_removed_clip(state, state.events, removed.id, removed.file, removed.handed_out);
  });
}

JsonText change_edit(AppState& state, int64_t clip, const std::string& label, const EditStoreStep& change) {
  const Doc doc{Doc::Kind::edit, clip};
  AfterCommit after;
  std::exception_ptr reload_failed;
  std::optional<EditView> view = larkspool::run_unpoisoned(state.write_library, [&](Library& lib) {
    std::optional<larkspool::DocSnapshot> before = larkspool::snapshot_or_none(lib, doc);
    larkspool::in_transaction(lib, [&](Library& l) { change(l, after); });
    for (const auto& step : after.then) step();
    if (!label.empty()) larkspool::push_undo_entry(state.undo_history, lib, doc, label, std::move(before));
    after_clip_change(state, lib, doc);
    try {
      return std::optional<EditView>(load_and_emit_edit(state, lib, clip));
    } catch (const std::exception&) {
      reload_failed = std::current_exception();
      return std::optional<EditView>();
    }
  });
  // The change stands even when the reload failed: its new clips still get cut.
  for (int64_t id : after.queue) push_job(state.jobs->clips, id);
  if (reload_failed) std::rethrow_exception(reload_failed);
  return edit_view_json(*view);
}

}  // namespace larkspool::desktop
