#pragma once
// One ffmpeg run that writes one file: the clip cut and the edit render both go through it.
// What a run guarantees:
// - the output is only ever written by the final rename of the temporary file ffmpeg wrote,
//   so a failed, cancelled or timed-out run leaves neither file behind;
// - ffmpeg is reaped and out of the process registry when the run returns, on every path;
// - the cancel flag is seen within cancel_poll_interval even while ffmpeg prints nothing,
//   and the run ends at its time limit.
#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/cancel.h"
#include "core/clock.h"
#include "core/error.h"

namespace larkspool {

struct FileRun {
  std::vector<std::string> args;  // after the program name; progress on standard output
  std::filesystem::path part;     // the temporary file ffmpeg writes
  double length = 0;              // seconds of output, for the fraction
  std::string_view what;          // "the clip", "the video": in the failure's sentence
  std::string_view timed_out;     // the sentence of a run past its limit, {} the limit
};

// What run_to_file throws when ffmpeg ends with a failure status: the sentence, with
// ffmpeg's whole error output kept for callers that tell one refusal from another.
class FfmpegFailed : public Error {
public:
  FfmpegFailed(std::string message, std::string errors) : Error(std::move(message)), errors(std::move(errors)) {}
  std::string errors;
};

// A work file beside `output` of the run (a cut or render) that writes it:
// ".{name}.{token}{suffix}", `suffix` ".part", ".chapters", ".graph", or a long edit's ".run"
// (one run's file) or ".list" (the runs' list); ".{name}{suffix}"
// without a token. A token of the run's own keeps a writer left from an earlier run off the
// files of a new one.
std::filesystem::path render_work_file(const std::filesystem::path& output, std::string_view token,
                                       std::string_view suffix);
// True for the name of a render's work file in the clips folder, with a token or without:
// ".{id}[-{make}].{ext}[.{hex digits}]" followed by one of render_work_file's suffixes.
bool is_render_work_name(std::string_view name);

// The fraction of an "out_time_us=" progress line on an output of `length` seconds, clamped
// to [0, 1]; none for any other line or a value that is not a number.
std::optional<double> progress_fraction(std::string_view line, double length);

// Runs ffmpeg, makes the output's folder, and moves the result onto `output`. `progress`
// gets the fraction at each of ffmpeg's progress lines and 1 at the end. Throws Canceled
// when the flag went up, FfmpegFailed "ffmpeg couldn't make {what}: {its last three error
// lines}" (home as ~), the timeout, or the failure of the move.
void run_to_file(const std::filesystem::path& ffmpeg, const FileRun& run, const std::filesystem::path& output,
                 const CancelFlag& cancel, const std::function<void(double)>& progress, std::chrono::nanoseconds limit,
                 const Clock& clock);

}  // namespace larkspool
