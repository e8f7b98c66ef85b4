#include "core/media/cut.h"

#include <algorithm>
#include <charconv>
#include <optional>
#include <system_error>
#include <thread>

#include "core/channel.h"
#include "core/error.h"
#include "core/files.h"
#include "core/media/encode.h"
#include "core/media/messages.h"
#include "core/media/probe.h"
#include "core/process/line_reader.h"
#include "core/process/spawn.h"
#include "core/process/tools.h"
#include "core/text.h"

namespace larkspool {
namespace fs = std::filesystem;

namespace {

std::string six_decimals(double v) {
  char buf[64];
  auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, 6);
  return std::string(buf, r.ptr);
}

std::optional<double> progress_line(std::string_view line, double length) {
  constexpr std::string_view key = "out_time_us=";
  if (!line.starts_with(key)) return std::nullopt;
  auto us = parse_double(trim_ascii_space(line.substr(key.size())));
  if (!us) return std::nullopt;
  return std::clamp(*us / 1e6 / length, 0.0, 1.0);
}

}  // namespace

CutPlan plan_cut(const fs::path& source, double start, double end, bool sound_only, const ClipEncoding& encoding,
                 const fs::path& output) {
  if (!(end > start)) throw Error(std::string(media_texts::cut_end_before_start));
  fs::path folder = output.parent_path();
  if (folder.empty()) throw Error(std::string(media_texts::no_cut_folder));
  if (output.filename().empty()) throw Error(std::string(media_texts::no_cut_name));
  CutPlan plan;
  plan.source = source;
  plan.seek = std::max(start - 0.0005, 0.0);  // the length is not lengthened by it
  plan.length = end - start;
  plan.sound_only = sound_only;
  plan.encoding = encoding;
  plan.part = folder / ("." + output.filename().native() + ".part");
  return plan;
}

std::vector<std::string> cut_args(const CutPlan& plan) {
  Command cmd;
  cmd.arg("-hide_banner").arg("-nostdin").arg("-loglevel").arg("error");
  cmd.arg("-ss").arg(six_decimals(plan.seek));  // before -i: ffmpeg seeks instead of decoding up to it
  add_input_guards(cmd, picture_decoders(), plan.source);
  cmd.arg("-i").arg(plan.source.native()).arg("-t").arg(six_decimals(plan.length));
  if (plan.sound_only)
    cmd.arg("-map").arg("0:a:0").arg("-vn");
  else  // even sizes for the encoders; a source without sound still cuts
    cmd.arg("-map").arg("0:v:0").arg("-map").arg("0:a:0?").arg("-vf").arg("scale=trunc(iw/2)*2:trunc(ih/2)*2");
  for (std::string_view a : encode_args(plan.encoding.quality, plan.encoding.codec, !plan.sound_only))
    cmd.arg(std::string(a));
  cmd.arg("-progress").arg("pipe:1").arg("-y").arg(plan.part.native());
  return std::move(cmd.args);
}

void run_cut(const fs::path& ffmpeg, const CutPlan& plan, const fs::path& output, const CancelFlag& cancel,
             const std::function<void(double)>& progress, std::chrono::nanoseconds limit, const Clock& clock) {
  std::error_code ec;
  fs::create_directories(output.parent_path(), ec);
  if (ec) throw os_error(ec.value(), "make the folder " + show_home_as_tilde(output.parent_path()));

  Command cmd = tool_command(ffmpeg);
  for (std::string& a : cut_args(plan)) cmd.arg(std::move(a));
  cmd.stdin_mode = Stdio::Null;
  Child child = with_context("start ffmpeg", [&] { return spawn(std::move(cmd)); });
  Fd out = child.take_stdout(), err = child.take_stderr();
  if (!err.valid()) throw Error("no pipe").context("ffmpeg's errors");
  if (!out.valid()) throw Error("no pipe").context("ffmpeg's progress");
  OutputReader errors = spawn_stderr_reader(std::move(err));
  auto [to_lines, lines] = channel<std::string>();
  std::thread reader = start_pipe_line_reader(std::move(out), std::move(to_lines), "cut-progress");

  // Whatever ends the run early, ffmpeg's group goes first (which closes its pipes), then the
  // readers are joined and the part file removed.
  auto stop = [&] {
    kill_child_group(child, clock);
    if (reader.joinable()) reader.join();
    errors.join();
    remove_quietly(plan.part);
  };
  const Clock::Mono deadline = clock.now() + limit;
  ExitStatus status;
  try {
    for (;;) {
      if (is_set(cancel)) throw canceled_error();
      if (clock.now() >= deadline) {
        auto hours = std::chrono::duration_cast<std::chrono::hours>(limit).count();
        throw Error(fill_text(media_texts::cut_timed_out,
                              {hours > 0 ? std::to_string(hours) + " h"
                                         : std::to_string(std::chrono::duration_cast<std::chrono::seconds>(limit).count()) + " s"}));
      }
      bool timed_out = false;
      std::optional<std::string> line = lines.recv_for(cancel_poll_interval, &timed_out);
      if (!line) {
        if (timed_out) continue;
        break;  // ffmpeg closed its output
      }
      if (auto f = progress_line(*line, plan.length)) progress(*f);
    }
    reader.join();
    status = child.wait_or_cancel(cancel, cancel_poll_interval, clock);
  } catch (...) {
    stop();
    throw;
  }
  std::string error_text = errors.join();
  if (!status.success()) {
    remove_quietly(plan.part);
    throw Error(fill_text(media_texts::cut_failed, {media_texts::cut_what, tool_error_tail(error_text, 3)}));
  }
  fs::rename(plan.part, output, ec);
  if (ec) {
    remove_quietly(plan.part);
    throw os_error(ec.value(), "move the clip into place");
  }
  progress(1.0);
}

}  // namespace larkspool
