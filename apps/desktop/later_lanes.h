#pragma once
// The lanes whose work comes with the downloads (whole videos, footage for playback) and the
// storyboards' lane and tidy: started at start like every lane, in their order and under their names, so
// the program's threads are in place. Until their bodies exist nothing queues on them, and
// what is taken is set aside without a change to the library.
#include "apps/desktop/app_state.h"

namespace larkspool_lib {

inline constexpr std::string_view videos_thread_name = "videos";

void start_later_lanes(AppState& state);

}  // namespace larkspool_lib
