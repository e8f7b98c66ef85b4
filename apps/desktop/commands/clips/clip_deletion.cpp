/*
 * Clears away what a deleted clip leaves behind: its queue entry, clipboard mention, files and
 * picture. There are two ways in. delete_cut_clip does the whole job under the caller's lock,
 * while removal_of and finish_removal split it so that another caller can delete the rows and
 * commit in between. Both end in forget_removed_clip, which sends the event last.
 */
#include "apps/desktop/commands/clips/clip_deletion.h"

#include <algorithm>

#include "apps/desktop/jobs/lanes.h"
#include "apps/desktop/messages.h"
#include "core/clips/leftovers.h"
#include "core/clips/read.h"
#include "core/clips/renders.h"
#include "core/clips/write.h"
#include "core/error.h"
#include "core/log.h"
#include "core/paths/paths.h"
#include "core/text.h"

namespace larkspool::desktop {
namespace fs = std::filesystem;

void forget_removed_clip(AppState& state, const larkspool::EventSink& events, int64_t clip,
                         const std::optional<fs::path>& render_file, bool handed_out) {
  {
    // The clipboard is locked only for the erase, so it isn't held during the file work.
    auto board = state.app_clipboard.lock();
    if (*board) std::erase((*board)->cut, clip);
  }
  larkspool::delete_clip_files(state.folders.storage, clip, render_file, handed_out);
  // The error code keeps a missing or locked picture from throwing, so the event below is still
  // sent.
  std::error_code ec;
  fs::remove(larkspool::clip_thumb_path(state.folders.storage, clip), ec);
  events(clip_removed_event, larkspool::Json(clip));
}

ClipRemoval removal_of(const larkspool::Library& lib, const larkspool::Clip& clip) {
  // Whether the render was handed out is read now, because it can't be looked up by the clip once
  // its rows are gone.
  ClipRemoval r{clip.id, std::nullopt, larkspool::render_is_handed_out(lib, clip.id)};
  // A file handed out for good stays where the other program was given it.
  if (clip.file_path && !larkspool::render_is_handed_out_for_good(lib, clip.id)) r.file = fs::path(*clip.file_path);
  return r;
}

void finish_removal(AppState& state, const ClipRemoval& removal) {
  // The clip leaves the lane before its files go, so a running cut doesn't write them anew.
  remove_queued_job(state.jobs->clips, removal.clip);
  forget_removed_clip(state, state.events, removal.clip, removal.file, removal.handed_out);
}

void delete_cut_clip(AppState& state, const larkspool::EventSink& events, larkspool::Library& lib, int64_t clip) {
  remove_queued_job(state.jobs->clips, clip);
  auto found = larkspool::get_clip(lib, clip);
  // A clip without a row still gets an empty removal, so its leftovers on disk and in the
  // clipboard are cleared all the same.
  ClipRemoval r = found ? removal_of(lib, *found) : ClipRemoval{clip, std::nullopt, false};
  larkspool::delete_clip_row(lib, clip);
  forget_removed_clip(state, events, clip, r.file, r.handed_out);
}

void delete_cut_clips(AppState& state, const larkspool::EventSink& events, larkspool::Library& lib,
                      ClipboardContent content) {
  // content is a copy: deleting a clip erases it from the clipboard's own list, which would upset
  // this loop if it walked that list.
  for (int64_t id : content.cut) {
    std::optional<larkspool::Clip> clip;
    try {
      clip = larkspool::get_clip(lib, id);
    } catch (const std::exception&) {
      continue;
    }
    // A clip that is shown again was put back on a bar, so it is kept even though the cut list
    // still names it.
    if (!clip || clip->shown) continue;
    try {
      // A failure is logged and the loop goes on, so one stubborn clip doesn't keep the others
      // from being deleted.
      delete_cut_clip(state, events, lib, id);
    } catch (const std::exception& e) {
      larkspool::log_line(larkspool::fill_text(larkspool::desktop_texts::cut_clip_not_deleted,
                                               {std::to_string(id), larkspool::as_error(e).message()}));
    }
  }
}

}  // namespace larkspool::desktop
