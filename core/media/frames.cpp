/*
 * Builds and runs two short ffmpeg commands that each take a single frame. The JPEG travels
 * through a pipe and is returned as a string, so nothing is left on disk; the PNG is written by
 * ffmpeg straight to its path. Both turn a failed or overlong run into an Error, but only the JPEG
 * one puts ffmpeg's own words in it.
 */
#include "core/media/frames.h"

#include <charconv>

#include "core/error.h"
#include "core/media/messages.h"
#include "core/media/probe.h"
#include "core/process/spawn.h"
#include "core/process/tools.h"
#include "core/text.h"

namespace fs = std::filesystem;

namespace larkspool {

namespace {

Command picture_command(const fs::path& ffmpeg, const fs::path& input) {
  Command cmd = tool_command(ffmpeg);
  // The guards come ahead of "-i", which the callers add later, because ffmpeg applies input
  // options to the next input named.
  add_input_guards(cmd, picture_decoders(), input);
  cmd.arg("-hide_banner").arg("-nostdin").arg("-loglevel").arg("error");
  cmd.stdin_mode = Stdio::Null;
  return cmd;
}

}  // namespace

std::string frame_to_jpeg(const fs::path& ffmpeg, const fs::path& input, uint32_t width, double seconds,
                          const Clock& clock) {
  Command cmd = picture_command(ffmpeg, input);
  // Placed before "-i", "-ss" seeks in the input instead of decoding and dropping all frames up to
  // that time. The comparison also turns NaN into 0.
  cmd.arg("-ss").arg(three_decimals(seconds > 0 ? seconds : 0.0));
  cmd.arg("-i").arg(input.string());
  cmd.arg("-frames:v").arg("1");
  // A height of -2 keeps the aspect ratio and rounds to an even number: 1920x1080 at width 320
  // becomes 320x180.
  cmd.arg("-vf").arg("scale=" + std::to_string(width) + ":-2");
  cmd.arg("-f").arg("image2pipe").arg("-c:v").arg("mjpeg").arg("pipe:1");
  CapturedRun run = with_context("run ffmpeg", [&] {
    return run_captured(std::move(cmd), {picture_time_limit, picture_output_cap}, clock);
  });
  // A cut-off picture is no picture: the stream is refused whole.
  if (run.status.success() && !run.out.empty() && !run.truncated && !run.timed_out) return run.out;
  std::string errors(trim_ascii_space(utf8_lossy(run.err)));
  // A run that said nothing still says how it ended: the reason is never empty.
  if (errors.empty())
    errors = run.status.success() ? std::string(media_texts::frame_none) : exit_status_text("ffmpeg", run.status);
  throw Error(fill_text(media_texts::frame_unreadable, {errors}));
}

void clip_thumbnail(const fs::path& ffmpeg, const fs::path& input, const fs::path& output, const Clock& clock) {
  if (output.has_parent_path()) {
    std::error_code ec;
    fs::create_directories(output.parent_path(), ec);
    if (ec) throw os_error(ec.value());
  }
  Command cmd = tool_command(ffmpeg);
  add_file_input_guards(cmd, picture_decoders());  // a rendered file, never a URL
  cmd.arg("-hide_banner").arg("-nostdin").arg("-loglevel").arg("error");
  cmd.arg("-i").arg(input.string());
  cmd.arg("-frames:v").arg("1").arg("-vf").arg("scale=160:-2");
  // "-y" is needed to replace an existing thumbnail, since with "-nostdin" ffmpeg cannot ask.
  cmd.arg("-c:v").arg("png").arg("-f").arg("image2").arg("-y").arg(output.string());
  cmd.stdin_mode = Stdio::Null;
  cmd.stdout_mode = Stdio::Null;
  cmd.stderr_mode = Stdio::Inherit;
  Child child = with_context("run ffmpeg", [&] { return spawn(std::move(cmd)); });
  auto status = child.wait_for(picture_time_limit, cancel_poll_interval, clock);
  // An empty status means the run did not end within the limit, so it must be tested before the
  // status is read.
  if (!status || !status->success()) throw Error(std::string(media_texts::first_frame_unreadable));
}

}  // namespace larkspool
