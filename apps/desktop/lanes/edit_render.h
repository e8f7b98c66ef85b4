#pragma once
// The render of an edit (or of a clip made of several pieces) into one media file: every
// played part of every piece in play order, from the VOD's own file or downloaded footage,
// joined by ffmpeg with the edit's chapters. What holds:
// - the library's lock is held only to read what the render needs and to store its outcome;
//   footage downloads, probes and ffmpeg run without it;
// - the row shows "cutting" while it works, then "ready" with the file, "error" with the
//   reason, or "waiting" again when cancelled; the `edit` record follows every change;
// - the file appears only by its final rename and is kept only when the row holds it: a
//   render stored for a clip that went meanwhile, or whose row cannot be stored, leaves no
//   file; the row's previous file is retired only after the row holds the new one;
// - a piece whose media is lost renders as silence and black instead of failing.
#include <chrono>
#include <cstdint>

#include "core/cancel.h"

namespace larkspool::desktop {

struct AppState;

// Far beyond any edit, so that a stalled ffmpeg still ends.
inline constexpr std::chrono::hours render_time_limit{24};

// Renders the clip; its outcome goes into its render row. Throws only when the first reads
// or storing the outcome fail.
void render_edit(AppState& state, int64_t id, const larkspool::CancelFlag& cancel);
// The clip lane's body for a render: render_edit with its failure logged.
void run_edit_render(AppState& state, int64_t id, const larkspool::CancelFlag& cancel);

}  // namespace larkspool::desktop
