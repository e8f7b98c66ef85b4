/*
 * Answers a VOD's still pictures, frame rate, waveform peaks and playback address. For the first
 * three, media_source turns the id into a file and an ffmpeg path, and the slow work then runs
 * through TaskRuntime's blocking(). Pictures are made anew for each call, the frame rate is probed
 * each time and also stored in the library, and peaks are read from their file when it exists.
 */
#include "apps/desktop/commands/media/media.h"

#include <algorithm>
#include <cmath>
#include <filesystem>

#include "apps/desktop/messages.h"
#include "apps/desktop/runtime.h"
#include "core/media/frames.h"
#include "core/media/peaks.h"
#include "core/media/probe.h"
#include "core/paths/paths.h"
#include "core/process/tools.h"
#include "core/rows/vod_rows.h"

namespace larkspool::desktop {

namespace fs = std::filesystem;

namespace {

constexpr uint32_t kFrameWidth = 240;

struct MediaSource {
  fs::path file, ffmpeg;
};

// The VOD's media file and ffmpeg, or none when either is missing (a failed read counts as
// no file).
std::optional<MediaSource> media_source(AppState& state, int64_t id) {
  std::optional<std::string> file;
  try {
    file = larkspool::run_unpoisoned(state.write_library,
                                     [&](Library& lib) { return larkspool::vod_source_file(lib, id); });
  } catch (const std::exception&) {
  }
  std::optional<fs::path> ffmpeg = larkspool::find_ffmpeg(larkspool::tools_folder(state.folders));
  if (!file || !ffmpeg) return std::nullopt;
  return MediaSource{*file, *ffmpeg};
}

fs::path peaks_folder(const AppState& state) { return larkspool::peaks_folder(state.folders); }

std::optional<std::string> stored_peaks(const AppState& state, int64_t id) {
  try {
    return larkspool::read_peaks_file(peaks_folder(state), id);
  } catch (const std::exception&) {
    return std::nullopt;  // not made yet
  }
}

}  // namespace

// The forms are tried from simplest to finest. A rate of 30000/1001 gives n = 30000 and is kept as
// that fraction. 29.97 also rounds to 30000, but 30000/1001 is about 0.00003 away, so it becomes
// 29970/1000.
std::optional<std::pair<uint32_t, uint32_t>> frame_rate_fraction(double rate) {
  // The upper limit keeps the largest numerator near 100,100,000, well inside 32 bits.
  if (!std::isfinite(rate) || !(rate > 0) || !(rate < 100'000)) return std::nullopt;
  auto numerator = [](double n) { return static_cast<uint32_t>(std::clamp(std::round(n), 0.0, 4'294'967'295.0)); };
  constexpr double close = 1e-6;
  if (std::abs(rate - std::round(rate)) <= close) return std::pair{numerator(rate), 1u};
  double n = std::round(rate * 1001);
  if (std::abs(n / 1001 - rate) <= close && std::fmod(n, 1000) == 0) return std::pair{numerator(n), 1001u};
  n = std::round(rate * 1000);
  if (std::abs(n / 1000 - rate) <= close) return std::pair{numerator(n), 1000u};
  return std::nullopt;
}

Bytes cmd_frame(AppState& state, int64_t id, double time) {
  std::optional<MediaSource> source = media_source(state, id);
  // A missing source is answered before the time is checked, so a VOD without media gives empty
  // bytes even for a time that is not finite.
  if (!source) return {};
  if (!std::isfinite(time)) throw larkspool::Error(std::string(larkspool::desktop_texts::not_a_time));
  return TaskRuntime::get().blocking([&] {
    try {
      return Bytes{larkspool::frame_to_jpeg(source->ffmpeg, source->file, kFrameWidth, time)};
    } catch (const std::exception&) {
      return Bytes{};  // no picture there
    }
  });
}

Json cmd_frame_rate(AppState& state, int64_t id) {
  std::optional<MediaSource> source = media_source(state, id);
  if (!source) return nullptr;
  std::optional<double> rate =
      TaskRuntime::get().blocking([&] { return larkspool::probe_frame_rate(source->ffmpeg, source->file); });
  std::optional<std::pair<uint32_t, uint32_t>> fraction;
  // The fraction stays empty when the probe finds no rate or none of the three forms fits, and it
  // is passed on to the library in that state too. The caller still gets the probed number itself.
  if (rate) fraction = frame_rate_fraction(*rate);
  larkspool::run_unpoisoned(state.write_library, [&](Library& lib) {
    try {
      larkspool::set_vod_frame_rate(lib, id, fraction);
    } catch (const std::exception&) {
      // The rate is answered all the same; the next call stores it again.
    }
  });
  return rate ? Json(*rate) : Json(nullptr);
}

Bytes cmd_peaks(AppState& state, int64_t id) {
  // Stored peaks are tried first and need neither the media file nor ffmpeg, so they are still
  // answered when one of those is gone.
  if (auto stored = stored_peaks(state, id)) return Bytes{std::move(*stored)};
  std::optional<MediaSource> source = media_source(state, id);
  if (!source) return {};
  return TaskRuntime::get().blocking([&] {
    std::lock_guard making(larkspool::peaks_lock());  // before the library's lock
    // A second look under the peaks lock: a call that waited here while another made the same file
    // reads it instead of running ffmpeg again.
    if (auto stored = stored_peaks(state, id)) return Bytes{std::move(*stored)};
    // The flag is new and nothing here raises it, so the computation is not cancelled from this
    // command.
    std::string levels = larkspool::compute_peaks(source->ffmpeg, source->file, larkspool::new_cancel_flag());
    // The check for the VOD and the write share one hold of the library's lock, so a removal under
    // that lock cannot fall between them. The levels are answered whether or not they were stored.
    larkspool::run_unpoisoned(state.write_library, [&](Library& lib) {
      // A VOD removed meanwhile keeps no file behind.
      if (larkspool::get_vod(lib, id)) larkspool::write_peaks_file(peaks_folder(state), id, levels);
    });
    return Bytes{std::move(levels)};
  });
}

// Built from the state alone as base, token and id; whether the VOD exists is not checked here.
std::string cmd_media_url(AppState& state, int64_t id) {
  return state.media_base + "/" + state.media_token + "/" + std::to_string(id);
}

}  // namespace larkspool::desktop
