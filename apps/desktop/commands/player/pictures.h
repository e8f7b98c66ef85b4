#pragma once
// Pictures of the player for the page, as raw little-endian bytes: a still of what it shows,
// the current picture frame by frame (when the screen cannot be drawn under the page), and a
// scrub preview of the open document at any time. An empty answer means no picture; these
// commands refuse only bad arguments. The slot's lock is held only to read the slot: the
// converting and scaling happen after.
#include <cstdint>
#include <optional>

#include "apps/desktop/app_state.h"
#include "apps/desktop/command.h"

namespace larkspool::desktop {

// u32 width, u32 height, RGB at the picture's own size.
Bytes cmd_player_still(AppState& state);
// u32 width, u32 height, u64 picture number, RGBA fitted into width x height; empty when the
// page has picture `since` already.
Bytes cmd_player_frame(AppState& state, std::optional<uint64_t> since, uint64_t width, uint64_t height);
// u32 width, u32 height, f64 time, u32 exact, RGBA; empty unless the player shows `doc`.
Bytes cmd_player_preview(AppState& state, Doc doc, double time, uint64_t width, uint64_t height);

}  // namespace larkspool::desktop
