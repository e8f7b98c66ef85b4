/*
 * Decides after a change whether the clip's file can stay, and if not sends the clip through the
 * lane again. It runs inside the caller's lock and swallows exceptions, so a caller can go on to
 * its own events and answer.
 */
#include "apps/desktop/commands/clips/clip_aftermath.h"

#include <exception>
#include <filesystem>

#include "apps/desktop/commands/clips/clip_encodings.h"
#include "apps/desktop/events/clip_events.h"
#include "apps/desktop/jobs/lanes.h"
#include "core/clips/read.h"
#include "core/clips/render_rows.h"
#include "core/clips/render_state.h"

namespace larkspool::desktop {
namespace {

bool still_good(AppState& state, const larkspool::Library& lib, int64_t clip) {
  std::optional<larkspool::Edit> render;
  try {
    // The render is judged against the encoding in the settings now, so a file made under an
    // earlier choice can stop being current.
    render = larkspool::render_state(lib, clip, current_clip_encoding(state.folders));
  } catch (const std::exception&) {
    return false;  // unreadable counts as no longer good
  }
  if (!render || render->status != larkspool::ClipStatus::Ready || !render->current || !render->file_path) return false;
  // With the error code, a path that cannot be checked reads as no file instead of throwing.
  std::error_code ec;
  return std::filesystem::is_regular_file(*render->file_path, ec);
}

}  // namespace

void after_clip_change(AppState& state, const larkspool::Library& lib, const Doc& doc) {
  if (doc.kind == Doc::Kind::vod) return;
  try {
    if (larkspool::clip_on_bar(lib, doc.id) != true) return;  // gone, or an edit
    if (still_good(state, lib, doc.id)) return;
    // The running cut is stopped before the row goes back to Waiting, and the clip is queued last,
    // once its row and the page agree.
    stop_running_job(state.jobs->clips, doc.id);
    larkspool::set_render_status(lib, doc.id, larkspool::ClipStatus::Waiting, std::nullopt, std::nullopt, std::nullopt);
    emit_render_state(state, lib, doc.id);
    enqueue_job(state.jobs->clips, doc.id);
  } catch (const std::exception&) {
    // Dropped: the change itself stands, and the lane or the next change settles the render.
  }
}

}  // namespace larkspool::desktop
