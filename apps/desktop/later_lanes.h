#pragma once
// The lanes whose work comes with the downloads (whole videos, footage for playback,
// storyboards): started at start like every lane, in their order and under their names, so
// the program's threads are in place. Until their bodies exist nothing queues on them, and
// what is taken is set aside without a change to the library.
#include "apps/desktop/app_state.h"

namespace larkspool_lib {

inline constexpr std::string_view footage_thread_name = "footage";
inline constexpr std::string_view footage_tidy_thread_name = "footage-tidy";
inline constexpr std::string_view storyboards_thread_name = "storyboards";
inline constexpr std::chrono::seconds footage_tidy_interval{600};

void start_later_lanes(AppState& state);

}  // namespace larkspool_lib
