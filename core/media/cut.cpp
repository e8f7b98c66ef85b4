/*
 * Cuts a stretch of a media file in three steps: plan_cut checks the request and fixes the
 * numbers, cut_args turns the plan into ffmpeg's words, and run_cut runs them through run_to_file.
 * The plan holds only the part file, so run_cut is given the output again.
 */
#include "core/media/cut.h"

#include <algorithm>

#include "core/error.h"
#include "core/media/encode.h"
#include "core/media/file_run.h"
#include "core/media/messages.h"
#include "core/media/probe.h"
#include "core/process/spawn.h"
#include "core/text.h"

namespace larkspool {
namespace fs = std::filesystem;

CutPlan plan_cut(const fs::path& source, double start, double end, bool sound_only, const ClipEncoding& encoding,
                 const fs::path& output, std::string_view token) {
  // Written as a negation so that a NaN at either end is refused too.
  if (!(end > start)) throw Error(std::string(media_texts::cut_end_before_start));
  fs::path folder = output.parent_path();
  if (folder.empty()) throw Error(std::string(media_texts::no_cut_folder));
  if (output.filename().empty()) throw Error(std::string(media_texts::no_cut_name));
  CutPlan plan;
  plan.source = source;
  // A cut from 12.5 to 15 seeks to 12.4995 with a length of 2.5; a start of 0 stays at 0.
  plan.seek = std::max(start - 0.0005, 0.0);  // the length is not lengthened by it
  plan.length = end - start;
  plan.sound_only = sound_only;
  plan.encoding = encoding;
  plan.part = render_work_file(output, token, ".part");
  return plan;
}

std::vector<std::string> cut_args(const CutPlan& plan) {
  Command cmd;
  cmd.arg("-hide_banner").arg("-nostdin").arg("-loglevel").arg("error");
  cmd.arg("-ss").arg(six_decimals(plan.seek));  // before -i: ffmpeg seeks instead of decoding up to it
  add_input_guards(cmd, picture_decoders(), plan.source);
  cmd.arg("-i").arg(plan.source.native()).arg("-t").arg(six_decimals(plan.length));
  // Without the `?`, a source that has no sound makes ffmpeg fail, which suits a sound-only cut. A
  // 1279x719 picture is scaled to 1278x718.
  if (plan.sound_only) cmd.arg("-map").arg("0:a:0").arg("-vn");
  else  // even sizes for the encoders; a source without sound still cuts
    cmd.arg("-map").arg("0:v:0").arg("-map").arg("0:a:0?").arg("-vf").arg("scale=trunc(iw/2)*2:trunc(ih/2)*2");
  for (std::string_view a : encode_args(plan.encoding.quality, plan.encoding.codec, !plan.sound_only))
    cmd.arg(std::string(a));
  // With -nostdin ffmpeg cannot ask about overwriting, so -y lets it replace a leftover part file.
  cmd.arg("-progress").arg("pipe:1").arg("-y").arg(plan.part.native());
  return std::move(cmd.args);
}

void run_cut(const fs::path& ffmpeg, const CutPlan& plan, const fs::path& output, const CancelFlag& cancel,
             const std::function<void(double)>& progress, std::chrono::nanoseconds limit, const Clock& clock) {
  FileRun run{cut_args(plan), plan.part, plan.length, media_texts::cut_what, media_texts::cut_timed_out};
  run_to_file(ffmpeg, run, output, cancel, progress, limit, clock);
}

}  // namespace larkspool
