/*
 * Runs one ffmpeg process that writes a temporary part file, and renames that file onto the output
 * once ffmpeg has succeeded. Two readers drain the child's pipes: progress lines cross a channel
 * to the calling thread, which turns them into fractions, while the error text is gathered for the
 * failure message. An exception out of the waiting loop, also one thrown by the progress callback,
 * passes through a single cleanup before it reaches the caller. The two name functions belong
 * together: one builds the work file names, the other recognises them by their shape alone,
 * without touching the disk.
 */
#include "core/media/file_run.h"

#include <algorithm>
#include <optional>
#include <system_error>
#include <thread>

#include "core/channel.h"
#include "core/error.h"
#include "core/files.h"
#include "core/media/messages.h"
#include "core/process/line_reader.h"
#include "core/process/spawn.h"
#include "core/process/tools.h"
#include "core/text.h"

namespace larkspool {
namespace fs = std::filesystem;

namespace {

std::string limit_text(std::chrono::nanoseconds limit) {
  // The cast cuts off the remainder, so a limit of 90 minutes reads "1 h", and one of 90 seconds
  // has 0 whole hours and reads "90 s".
  auto hours = std::chrono::duration_cast<std::chrono::hours>(limit).count();
  if (hours > 0) return std::to_string(hours) + " h";
  return std::to_string(std::chrono::duration_cast<std::chrono::seconds>(limit).count()) + " s";
}

}  // namespace

fs::path render_work_file(const fs::path& output, std::string_view token, std::string_view suffix) {
  std::string name = "." + output.filename().native();
  if (!token.empty()) name += "." + std::string(token);
  // The work file shares the output's folder, so the final rename stays a move within one folder:
  // "12.mp4" with token "a1f" and ".part" gives ".12.mp4.a1f.part".
  return output.parent_path() / (name + std::string(suffix));
}

bool is_render_work_name(std::string_view name) {
  auto all_of = [](std::string_view s, std::string_view set) {
    return !s.empty() && s.find_first_not_of(set) == std::string_view::npos;
  };
  constexpr std::string_view digits = "0123456789";
  std::string_view rest;
  for (std::string_view suffix : {".part", ".chapters", ".graph", ".run", ".list"})
    if (name.size() > suffix.size() && name.ends_with(suffix)) rest = name.substr(0, name.size() - suffix.size());
  if (rest.empty() || rest[0] != '.') return false;
  rest.remove_prefix(1);
  // {id}[-{make}] . {ext} [. {token}]
  size_t dot = rest.find('.');
  if (dot == rest.npos) return false;
  // For ".12-3.mp4.a1f.part" the stem is "12-3" and the tail "mp4.a1f". Where a separator is
  // missing, substr(0, npos) below takes the whole piece.
  std::string_view stem = rest.substr(0, dot), tail = rest.substr(dot + 1);
  size_t dash = stem.find('-');
  if (!all_of(stem.substr(0, dash), digits)) return false;
  if (dash != stem.npos && !all_of(stem.substr(dash + 1), digits)) return false;
  size_t dot2 = tail.find('.');
  if (!all_of(tail.substr(0, dot2), "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ")) return false;
  return dot2 == tail.npos || all_of(tail.substr(dot2 + 1), "0123456789abcdef");
}

std::optional<double> progress_fraction(std::string_view line, double length) {
  constexpr std::string_view key = "out_time_us=";
  if (!line.starts_with(key)) return std::nullopt;
  auto us = parse_double(trim_ascii_space(line.substr(key.size())));
  // Written as a negation so that a NaN length is refused along with 0 and negative ones. With a
  // length of 20, the value 5000000 gives 0.25.
  if (!us || !(length > 0)) return std::nullopt;
  return std::clamp(*us / 1e6 / length, 0.0, 1.0);
}

void run_to_file(const fs::path& ffmpeg, const FileRun& run, const fs::path& output, const CancelFlag& cancel,
                 const std::function<void(double)>& progress, std::chrono::nanoseconds limit, const Clock& clock) {
  std::error_code ec;
  fs::create_directories(output.parent_path(), ec);
  if (ec) throw os_error(ec.value(), "make the folder " + show_home_as_tilde(output.parent_path()));

  Command cmd = tool_command(ffmpeg);
  for (const std::string& a : run.args) cmd.arg(a);
  cmd.stdin_mode = Stdio::Null;
  Child child = with_context("start ffmpeg", [&] { return spawn(std::move(cmd)); });
  Fd out = child.take_stdout(), err = child.take_stderr();
  if (!err.valid()) throw Error("no pipe").context("ffmpeg's errors");
  if (!out.valid()) throw Error("no pipe").context("ffmpeg's progress");
  // The errors are read alongside the progress, since ffmpeg would block on a full error pipe
  // while this thread waits for its next line.
  OutputReader errors = spawn_stderr_reader(std::move(err));
  auto [to_lines, lines] = channel<std::string>();
  std::thread reader = start_pipe_line_reader(std::move(out), std::move(to_lines), "ffmpeg-progress");

  // Whatever ends the run early, ffmpeg's group goes first (which closes its pipes), then the
  // readers are joined and the part file removed.
  auto stop = [&] {
    kill_child_group(child, clock);
    // The reader may already be joined here, when the wait for the exit status is what threw.
    if (reader.joinable()) reader.join();
    errors.join();
    remove_quietly(run.part);
  };
  const Clock::Mono deadline = clock.now() + limit;
  ExitStatus status;
  try {
    for (;;) {
      // Flag and deadline are checked before each wait, so a steady flow of progress lines cannot
      // put them off.
      if (is_set(cancel)) throw canceled_error();
      if (clock.now() >= deadline) throw Error(fill_text(run.timed_out, {limit_text(limit)}));
      bool timed_out = false;
      // An empty result has two meanings, told apart by timed_out: nothing arrived within the
      // interval, or the channel is closed and drained.
      std::optional<std::string> line = lines.recv_for(cancel_poll_interval, &timed_out);
      if (!line) {
        if (timed_out) continue;
        break;  // ffmpeg closed its output
      }
      if (auto f = progress_fraction(*line, run.length)) progress(*f);
    }
    reader.join();
    status = child.wait_or_cancel(cancel, cancel_poll_interval, clock);
  } catch (...) {
    stop();
    throw;
  }
  std::string error_text = errors.join();
  if (!status.success()) {
    remove_quietly(run.part);
    throw FfmpegFailed(fill_text(media_texts::cut_failed, {run.what, failed_run_reason("ffmpeg", status, error_text)}),
                       error_text);
  }
  // The rename replaces an existing output in one step, so a reader of that path sees either the
  // old file or the whole new one.
  fs::rename(run.part, output, ec);
  if (ec) {
    remove_quietly(run.part);
    throw os_error(ec.value(), "move " + std::string(run.what) + " into place");
  }
  // Comes after the rename, so a caller finds the output in place at this call. A fraction of 1
  // alone doesn't prove that, as the clamp can yield it earlier.
  progress(1.0);
}

}  // namespace larkspool
