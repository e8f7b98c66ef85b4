#pragma once
// The clip lane's body: each queued id is a clip to cut or an edit to render. A plain clip on
// a clip bar (one piece of its own VOD, nothing struck, no group) is cut straight from the
// file that covers it; everything else is rendered from its pieces (edit_render.h). What holds:
// - the library's lock is never held while ffmpeg runs, footage downloads or a picture is made;
// - a cut is stored only while the clip still plays the range that was cut; a new file the
//   row does not take is deleted (or listed as a leftover), and the file it replaced is
//   retired only once the row holds the new one;
// - a cancelled cut stores nothing; the cancel's owner (or the job's end) settles the row.
#include <cstdint>
#include <optional>
#include <string_view>

#include "core/cancel.h"
#include "core/clip_encoding.h"
#include "core/db/library.h"

namespace larkspool::desktop {

struct AppState;

// One job of the lane, to its end; failures are logged and stored in the render row.
void run_clip_job(AppState& state, int64_t id, const larkspool::CancelFlag& cancel);

// After the user cancelled the id's job: a bar clip still waiting or cutting ends "error"
// "Canceled"; an edit goes back to waiting. Takes the library's lock; failures are dropped.
void note_job_canceled(AppState& state, int64_t id);

// True for a plain clip on a clip bar, false for an edit or any other clip, none when gone.
std::optional<bool> is_plain_bar_clip(const larkspool::Library& lib, int64_t id);

// A clip render's extension: mp4 / m4a for H.264 and H.265, mov / wav for the others.
std::string_view clip_file_ext(larkspool::ClipCodec codec, bool sound_only);

}  // namespace larkspool::desktop
