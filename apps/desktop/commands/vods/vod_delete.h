#pragma once
// Removing a VOD from the library (vod_delete.cpp) and keeping, first, the stretches of it
// that pieces of edits use (vod_delete_stretches.cpp).
#include <cstdint>

#include "apps/desktop/app_state.h"
#include "core/events.h"
#include "core/json.h"

namespace larkspool::desktop {

// Null once removed; with `delete_video` and not `anyway`, the text of why the stretches
// that edits use could not be kept (nothing removed). Other failures throw.
larkspool::Json delete_vod(AppState& state, const larkspool::EventSink& events, int64_t vod, bool delete_video,
                           bool anyway);

inline constexpr int piece_keep_attempts = 5;

// Each piece of another clip that plays the VOD gets a VOD of its own: its stretch cut into a
// new file, with its chat and transcript, and the piece pointed at it from 0. Throws the
// user's text of the first failure; pieces already pointed elsewhere stay so.
void keep_edit_stretches(AppState& state, int64_t vod);

}  // namespace larkspool::desktop
