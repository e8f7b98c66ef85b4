#pragma once
// Where removing a VOD, or its video, meets the footage and storyboard work. Each call is
// made once the rows' change it follows is committed, so files never go ahead of the rows
// that name them. Until the footage and storyboard lanes have bodies these only erase the
// VOD's files by the library's names for them.
#include <cstdint>

#include "apps/desktop/app_state.h"

namespace larkspool_lib {

// The VOD's footage: its sections and their link-details file.
void forget_vod_footage(AppState& state, int64_t vod);
// The VOD's storyboards, whatever media they were made from.
void forget_vod_storyboard(AppState& state, int64_t vod);
// After a VOD's video went: its storyboard job stops, the storyboards made from media that
// is gone go, and the VOD is queued for storyboards of what it still has. Never fails.
void delete_storyboards(AppState& state, int64_t vod);

}  // namespace larkspool_lib
