#pragma once
// Cutting one stretch of a media file into a clip file with ffmpeg: the command line, built
// purely from the cut's plan, and the run. What a run guarantees:
// - the output is only ever written by the final rename of its ".{name}[.{token}].part" sibling, so a
//   failed, cancelled or timed-out cut leaves neither file behind;
// - ffmpeg is reaped and out of the process registry when the run returns, on every path;
// - the cancel flag is seen within cancel_poll_interval even while ffmpeg prints nothing,
//   and the run ends at its time limit.
#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "core/cancel.h"
#include "core/clip_encoding.h"
#include "core/clock.h"

namespace larkspool {

struct CutPlan {
  std::filesystem::path source;
  double seek = 0;    // seconds in the source file, half a millisecond before the start
  double length = 0;  // seconds
  bool sound_only = false;
  ClipEncoding encoding;
  std::filesystem::path part;  // the temporary file ffmpeg writes
};

// The plan for [start, end) seconds of the source file; ffmpeg writes ".{name}.{token}.part"
// beside the output (".{name}.part" without a token). Throws "A clip has to end after it
// starts." when end is not after start, and when the output has no folder or no name.
CutPlan plan_cut(const std::filesystem::path& source, double start, double end, bool sound_only,
                 const ClipEncoding& encoding, const std::filesystem::path& output, std::string_view token = {});

// ffmpeg's arguments after its program name, progress on standard output.
std::vector<std::string> cut_args(const CutPlan& plan);

// A time limit far beyond any clip, so that a stalled ffmpeg still ends.
inline constexpr std::chrono::hours cut_time_limit{12};

// Runs the cut, makes the output's folder, and moves the result onto `output`. `progress`
// gets the cut's fraction (0 to 1) at each of ffmpeg's progress lines and 1 at the end.
// Throws Canceled when the flag went up, the ffmpeg failure with its last three error lines
// (home as ~), or a timeout.
void run_cut(const std::filesystem::path& ffmpeg, const CutPlan& plan, const std::filesystem::path& output,
             const CancelFlag& cancel, const std::function<void(double)>& progress,
             std::chrono::nanoseconds limit = cut_time_limit, const Clock& clock = *system_clock());

}  // namespace larkspool
