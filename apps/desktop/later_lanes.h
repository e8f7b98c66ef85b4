#pragma once
// The lanes whose work comes with the downloads: whole videos, footage for playback, and the
// storyboards' lane and tidy, started at start in this order; then the one pass that fetches
// the pictures VODs are missing.
#include "apps/desktop/app_state.h"

namespace larkspool_lib {

void start_later_lanes(AppState& state);

}  // namespace larkspool_lib
