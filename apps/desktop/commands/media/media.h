#pragma once
// A VOD's media for the interface: still pictures, the frame rate (kept in the library),
// waveform peaks (kept as a file) and the loopback address its video element plays.
// - No ffmpeg run happens under the library's lock; it is held only for short reads, the
//   frame rate's update and the write of a peaks file.
// - A VOD without a media file, or a library without ffmpeg, answers no picture, no peaks
//   and no rate instead of failing.
#include <cstdint>
#include <optional>
#include <utility>

#include "apps/desktop/app_state.h"
#include "apps/desktop/command.h"

namespace larkspool::desktop {

// The rate as the fraction the library keeps: n/1, n/1001 (n a multiple of 1000) or n/1000,
// whichever is within 1e-6 of it; none for any other rate.
std::optional<std::pair<uint32_t, uint32_t>> frame_rate_fraction(double rate);

Bytes cmd_frame(AppState& state, int64_t id, double time);
larkspool::Json cmd_frame_rate(AppState& state, int64_t id);
Bytes cmd_peaks(AppState& state, int64_t id);
std::string cmd_media_url(AppState& state, int64_t id);

inline constexpr CommandRow media_commands[] = {
    command<cmd_media_url>("media_url", Mode::Task, arg<int64_t>("id")),
    command<cmd_peaks>("peaks", Mode::Task, arg<int64_t>("id")),
    command<cmd_frame_rate>("frame_rate", Mode::Task, arg<int64_t>("id")),
    command<cmd_frame>("frame", Mode::Task, arg<int64_t>("id"), arg<double>("time")),
};

}  // namespace larkspool::desktop
