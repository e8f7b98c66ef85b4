// The section way of the "videos" lane: a VOD of another site with a known length comes as
// one footage section, copied without re-encoding into the media folder as MP4.
#include <algorithm>
#include <functional>
#include <system_error>
#include <thread>

#include "apps/desktop/footage/footage.h"
#include "apps/desktop/lanes/video_lane.h"
#include "apps/desktop/messages.h"
#include "core/channel.h"
#include "core/error.h"
#include "core/files.h"
#include "core/media/probe.h"
#include "core/paths/paths.h"
#include "core/process/line_reader.h"
#include "core/process/tools.h"
#include "core/rows/vod_rows.h"
#include "core/sites/playable.h"
#include "core/sites/sites.h"
#include "core/text.h"

namespace larkspool::desktop {

namespace fs = std::filesystem;
namespace texts = larkspool::desktop_texts;

// The length is needed twice: as the end of the section and as the divisor of the progress.
// download_as_section reads it unchecked and relies on this test.
bool takes_section_way(const larkspool::Vod& vod) {
  return !larkspool::has_player(vod.platform) && vod.duration && *vod.duration > 0;
}

namespace {

std::string streams_text(const larkspool::Streams& s) {
  return "video " + s.video.value_or("none") + ", audio " + s.audio.value_or("none");
}

// ffmpeg copies the streams into `part`; its progress lines move the bar from 0.95 to 1.
void copy_into_mp4(const fs::path& ffmpeg, const fs::path& footage, const fs::path& part, double duration,
                   const larkspool::CancelFlag& cancel, const std::function<void(double)>& report,
                   const larkspool::Clock& clock) {
  larkspool::Command cmd = larkspool::tool_command(ffmpeg);
  cmd.arg("-hide_banner").arg("-nostdin").arg("-loglevel").arg("error");
  larkspool::add_file_input_guards(cmd, larkspool::picture_decoders());
  cmd.arg("-i").arg(larkspool::path_text(footage));
  // Only the first video and the first audio stream are taken. The question marks make each
  // optional, so footage with sound alone does not fail here.
  cmd.arg("-map").arg("0:v:0?").arg("-map").arg("0:a:0?").arg("-c").arg("copy");
  // The output's name ends in .part, which tells ffmpeg no container, so the format is named. With
  // faststart the index is put at the front of the file, and a player need not read to the end
  // first.
  cmd.arg("-movflags").arg("+faststart").arg("-f").arg("mp4");
  // A part file left by an earlier run is overwritten by -y; without it ffmpeg would refuse, as
  // -nostdin leaves it nobody to ask.
  cmd.arg("-progress").arg("pipe:1").arg("-y").arg(larkspool::path_text(part));

  larkspool::Child child;
  try {
    child = larkspool::spawn(std::move(cmd));
  } catch (Error& e) {
    e.context("start ffmpeg");
    throw;
  }
  larkspool::Fd out = child.take_stdout(), err = child.take_stderr();
  if (!err.valid()) throw Error("no pipe").context("ffmpeg's errors");
  if (!out.valid()) throw Error("no pipe").context("ffmpeg's progress");
  // ffmpeg's errors are drained on their own, as a full pipe would block it while the loop below
  // waits for progress.
  larkspool::OutputReader errors = larkspool::spawn_stderr_reader(std::move(err));
  auto [to_lines, lines] = larkspool::channel<std::string>();
  std::thread reader = larkspool::start_pipe_line_reader(std::move(out), std::move(to_lines), "ffmpeg-progress");
  // The reader is joined on each way out, thrown errors included: destroying a std::thread that is
  // still joinable ends the program.
  struct Join {
    std::thread& t;
    ~Join() {
      if (t.joinable()) t.join();
    }
  } join{reader};

  for (;;) {
    bool timed_out = false;
    // The short wait lets a raised flag be noticed even when ffmpeg prints nothing. No line
    // without a timeout means the channel has closed, which ends the loop.
    std::optional<std::string> line = lines.recv_for(std::chrono::milliseconds(100), &timed_out);
    if (larkspool::is_set(cancel)) {
      larkspool::kill_child_group(child, clock);
      larkspool::remove_quietly(part);
      throw larkspool::canceled_error();
    }
    if (!line) {
      if (timed_out) continue;
      break;
    }
    std::string_view text = *line;
    // The key is 12 characters long and its value is in microseconds. With a duration of 200
    // seconds, out_time_us=50000000 is 50 seconds, a quarter of the copy, and reports 0.95 + 0.05
    // * 0.25 = 0.9625.
    if (text.size() < 12 || !text.starts_with("out_time_us=")) continue;
    if (auto us = larkspool::parse_double(larkspool::trim_ascii_space(text.substr(12))))
      report(0.95 + 0.05 * std::clamp(*us / 1e6 / duration, 0.0, 1.0));
  }
  larkspool::ExitStatus status = child.wait();
  std::string error_text = errors.join();
  if (!status.success()) {
    larkspool::remove_quietly(part);
    throw Error(larkspool::fill_text(texts::cut_failed,
                                     {"the video", larkspool::failed_run_reason("ffmpeg", status, error_text)}));
  }
}

}  // namespace

// Expects a VOD that takes_section_way accepts. The section is downloaded, looked up in the
// library, checked for playable codecs, copied to a part file, renamed and then recorded, so the
// row never names a half-written video.
void download_as_section(AppState& state, const larkspool::Vod& vod, int32_t height, const fs::path& ffmpeg,
                         const larkspool::CancelFlag& cancel) {
  const larkspool::Clock& clock = *state.clock;
  const double duration = *vod.duration;
  larkspool::Playable playable = larkspool::load_playable(larkspool::playable_file(state.folders));
  std::string selector = larkspool::ytdlp_format_selector(playable, uint32_t(height));
  ProgressGate gate(clock.now());
  auto report = [&](double value) {
    if (gate.pass(clock.now())) emit_video_progress(state.events, {vod.id, value, std::nullopt, true});
  };

  // The download fills the bar up to 0.95: half of the section shows as 0.475.
  download_footage(
      state, vod.id, selector, cancel, [&](double f) { report(f * 0.95); }, 0, duration);
  std::optional<FootageSource> found = larkspool::run_unpoisoned(
      state.write_library, [&](Library& lib) { return find_footage(state, lib, vod.id, 0, duration); });
  if (!found) throw Error(std::string(texts::video_not_downloaded));
  if (!found->name) return;  // the VOD's own media covers it
  const fs::path footage = found->path;

  larkspool::Streams streams = larkspool::probe_codecs(ffmpeg, footage, {}, clock);
  // The copy does not re-encode, so streams that cannot be played now would be just as unplayable
  // in the MP4.
  if (!larkspool::is_playable(playable, streams))
    throw Error(larkspool::fill_text(texts::section_unplayable, {streams_text(streams)}));

  const fs::path target = larkspool::media_file_path(state.folders.storage, vod.id, "mp4");
  if (target.parent_path().empty()) throw Error(std::string(texts::no_video_folder));
  if (target.filename().empty()) throw Error(std::string(texts::no_video_name));
  std::error_code ec;
  fs::create_directories(target.parent_path(), ec);
  if (ec) throw larkspool::os_error(ec.value(), "make the folder " + larkspool::display_path(target.parent_path()));
  // The part file lies beside the target, so the rename stays within one folder: x.mp4 is written
  // as .x.mp4.part first.
  const fs::path part = target.parent_path() / ("." + larkspool::path_text(target.filename()) + ".part");

  copy_into_mp4(ffmpeg, footage, part, duration, cancel, report, clock);
  fs::rename(part, target, ec);
  if (ec) {
    larkspool::remove_quietly(part);
    throw larkspool::os_error(ec.value(), "move " + larkspool::display_path(part));
  }
  report(1);

  record_video_file(state, vod.id, target, cancel);
  // The copy replaces the section; one that cannot go is swept first.
  fs::remove(footage, ec);
  if (ec && fs::is_regular_file(footage))
    larkspool::touch_access_time(footage, std::chrono::system_clock::time_point{});
}

}  // namespace larkspool::desktop
