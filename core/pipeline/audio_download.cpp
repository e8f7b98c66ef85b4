/*
 * Finds or downloads the audio for one stretch, records it, and later turns it into waveform
 * levels. fetch_stretch_audio fills a Fetch that its helpers share, asks library_audio first and
 * download_audio only when that has nothing. The flags in the resulting AudioSource steer the
 * rest: whether the path is recorded on the stretch or on the VOD, and whether make_stretch_peaks
 * splices, replaces or skips. The fetch half reports failure by throwing, while the peaks half
 * logs it and returns.
 */
#include "core/pipeline/audio_download.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <limits>

#include "core/files.h"
#include "core/log.h"
#include "core/media/peaks.h"
#include "core/media/probe.h"
#include "core/paths/paths.h"
#include "core/pipeline/messages.h"
#include "core/pipeline/progress.h"
#include "core/process/tools.h"
#include "core/rows/settings_file.h"
#include "core/rows/vod_rows.h"
#include "core/sites/download.h"
#include "core/sites/messages.h"
#include "core/sites/playable.h"
#include "core/sites/sites.h"
#include "core/sites/youtube.h"
#include "core/text.h"

namespace larkspool {

namespace fs = std::filesystem;
namespace texts = pipeline_texts;

namespace {

constexpr uint32_t default_video_height = 1080;
// Under the 100 ms in which a cancel is seen.
constexpr std::chrono::milliseconds peaks_lock_poll{50};

// What one stretch's download needs.
struct Fetch {
  // Apart from the storage accessor these are references, so a Fetch must not outlive the locals
  // of fetch_stretch_audio that it points to.
  Library& lib;
  const PipelineEnv& env;
  const Vod& vod;
  const Stretch& stretch;  // snapped
  const std::optional<YtDlpTool>& ytdlp;
  const fs::path& ffmpeg;
  const CancelFlag& cancel;
  ProgressReporter& reporter;
  const fs::path& storage() const { return lib.folders().storage; }
};

// The VOD's own file, its downloaded video, else its downloaded audio; none when it has none.
std::optional<AudioSource> library_audio(const Fetch& f) {
  if (f.vod.source_path) {
    fs::path own(*f.vod.source_path);
    // A VOD with its own file never falls through to a download: when that file is gone, the
    // stretch fails.
    if (!regular_file_exists(own)) throw Error(fill_text(texts::file_gone, {display_path(own)}));
    return AudioSource{own};
  }
  // A recorded path whose file has vanished is skipped, so the next choice, or a download, takes
  // over.
  for (auto path : {vod_video_path(f.lib, f.vod.id), vod_audio_path(f.lib, f.vod.id)})
    if (path && regular_file_exists(*path)) return AudioSource{*path};
  return std::nullopt;
}

// Dereferences `ytdlp` unchecked; both callers throw beforehand when it is missing.
std::filesystem::path run_download(const Fetch& f, const fs::path& info, const fs::path& output_base,
                                   DownloadKind kind) {
  YtDlpDownload request{*f.ytdlp, f.vod.url, info, output_base, std::move(kind)};
  return ytdlp_download(
      request, f.cancel, [&](double fraction) { emit_vod_progress(f.reporter, StretchStatus::Downloading, fraction); },
      shared_http_client(), *f.env.clock);
}

fs::path download_stretch_range(const Fetch& f, double start, double end) {
  if (!f.ytdlp) throw Error(std::string(sites_texts::downloader_missing));
  fs::path info = vod_info_json(*f.ytdlp, f.vod, f.storage(), f.cancel, shared_http_client(), *f.env.clock);
  Sections range{start, end, audio_only_format(), f.ffmpeg, true, true};
  return run_download(f, info, stretch_audio_path(f.storage(), f.vod.id, f.stretch.id), range);
}

std::string codec_names(const Streams& s) {
  std::string names = s.video.value_or("");
  if (s.audio) names += (names.empty() ? "" : "/") + *s.audio;
  return names;
}

// The whole VOD: its video for a site the program has no player of, when the stretch covers
// all of it; else its audio.
AudioSource download_whole(const Fetch& f, const Playable& playable, uint32_t height) {
  const Vod& vod = f.vod;
  // Only a stretch from the very start with no end qualifies, so one from 0 to 600 s fetches audio
  // alone even for a site without a player.
  bool want_video = f.stretch.start <= 0 && !f.stretch.end && !has_player(vod.platform);
  if (!f.ytdlp) throw Error(std::string(sites_texts::downloader_missing));
  fs::path info = vod_info_json(*f.ytdlp, vod, f.storage(), f.cancel, shared_http_client(), *f.env.clock);
  if (!want_video) {
    return AudioSource{run_download(f, info, work_stem_path(f.storage(), vod.id), AudioOnly{}), 0, false, true};
  }
  fs::create_directories(media_folder(f.lib.folders()));
  fs::path file = run_download(f, info, vod_media_stem_path(f.storage(), vod.id),
                               Format{ytdlp_format_selector(playable, height), f.ffmpeg});
  Streams streams = probe_codecs(f.ffmpeg, file, {}, *f.env.clock);
  // The codecs are probed after the download, since the format asked for does not prove what
  // arrived. Only a playable file is recorded as the VOD's media.
  if (is_playable(playable, streams)) {
    set_vod_media_file(f.lib, vod.id, path_text(file));
    return AudioSource{file, 0, false, true};
  }
  log_line(fill_text(texts::log_video_not_kept, {id_text(vod.id), codec_names(streams)}));
  // An unplayable video still serves for transcription, so it is moved out of the media folder
  // rather than deleted. A failed move ends the fetch with an error.
  fs::path moved = work_file_path(f.storage(), vod.id, last_extension(file).value_or(""));
  std::error_code ec;
  fs::rename(file, moved, ec);
  if (ec) throw os_error(ec.value(), "move " + path_text(file) + " to " + path_text(moved));
  return AudioSource{moved, 0, false, true};
}

AudioSource download_audio(const Fetch& f, const Playable& playable, uint32_t height) {
  const Stretch& s = f.stretch;
  set_stretch_status(f.lib, s.id, StretchStatus::Downloading, 0, std::nullopt);
  emit_vod_progress(f.reporter, StretchStatus::Downloading, 0);
  // A range needs a known end. From 600 s with no end and a duration of 3600 s, 600 to 3600 is
  // fetched; with no duration either, the whole VOD is.
  if (s.end || (s.start > 0 && f.vod.duration)) {
    double end = s.end ? *s.end : *f.vod.duration;
    try {
      // The file begins at the stretch's start, so that second is kept as the offset for placing
      // its peaks.
      return AudioSource{download_stretch_range(f, s.start, end), s.start, true, false};
    } catch (const Error& e) {
      // A cancel must leave here, or it would be taken for a failed range and start the larger
      // download.
      if (is_canceled(e)) throw;
      log_line(fill_text(texts::log_section_failed,
                         {id_text(f.vod.id), format_double(s.start), format_double(end), e.message()}));
      // Clears what the failed range left behind before the whole VOD is tried.
      remove_stretch_audio(f.storage(), f.vod.id, s.id);
    }
  }
  return download_whole(f, playable, height);
}

}  // namespace

std::string splice_peaks(std::string levels, std::string_view range, double start) {
  // Ten levels stand for one second, so a start of 12.34 s gives index 123.
  double at = std::round(std::max(start, 0.0) * 10);  // halves away from zero
  // Converting a double beyond the range of uint64_t is undefined, hence the clamp.
  uint64_t index = at >= 18446744073709551615.0 ? std::numeric_limits<uint64_t>::max() : uint64_t(at);
  // The sum saturates instead of wrapping to a small number. The resize then throws, which
  // make_stretch_peaks logs as a failed save.
  uint64_t end = index > std::numeric_limits<uint64_t>::max() - range.size() ? std::numeric_limits<uint64_t>::max()
                                                                             : index + range.size();
  // With 100 old levels, 50 new ones and a start of 12 s, the string grows to 170: 100 to 119 are
  // zeros and 120 to 169 the new levels. Old levels past the range stay.
  if (levels.size() < end) levels.resize(end, '\0');
  std::copy(range.begin(), range.end(), levels.begin() + static_cast<std::ptrdiff_t>(index));
  return levels;
}

PeaksWork fetch_stretch_audio(Library& lib, const PipelineEnv& env, const ClaimedStretch& claimed,
                              const CancelFlag& cancel, double& progress) {
  const LibraryFolders& folders = lib.folders();
  std::optional<YtDlpTool> ytdlp = find_ytdlp(tools_folder(folders));
  std::optional<fs::path> ffmpeg = find_ffmpeg(tools_folder(folders));
  // ffmpeg is required even when the audio is already in the library, since the peaks are decoded
  // with it. yt-dlp may be absent until a download is needed.
  if (!ffmpeg) throw Error(std::string(ffmpeg_missing));
  uint32_t height = load_settings(settings_file(folders)).video_height.value_or(default_video_height);
  Playable playable = load_playable(playable_file(folders));
  ProgressReporter reporter(env.events, *env.clock, claimed.vod.id, claimed.stretch.id, progress);
  // The snapped copy, not the claimed one, sets the range to download and the offset, so this
  // comes before any fetch.
  Stretch stretch = in_transaction(lib, [&](Library& l) { return snap_stretch_to_segments(l, claimed.stretch.id); });

  Fetch f{lib, env, claimed.vod, stretch, ytdlp, *ffmpeg, cancel, reporter};
  std::optional<AudioSource> source = library_audio(f);
  if (!source) source = download_audio(f, playable, height);
  if (source->section) set_stretch_audio(lib, stretch.id, source->path);
  else set_vod_audio_file(lib, claimed.vod.id, path_text(source->path));
  // Comes after the path is recorded, so a stretch marked ready has its audio on record.
  set_stretch_status(lib, stretch.id, StretchStatus::Ready, 0, std::nullopt);
  return PeaksWork{claimed.vod.id, *ffmpeg, peaks_folder(folders), *source};
}

void make_stretch_peaks(const PeaksWork& work, const CancelFlag& cancel, const Clock& clock) {
  const std::string vod = id_text(work.vod);
  const AudioSource& source = work.source;
  // Held until the function returns. Splicing reads, changes and rewrites one file, so two ranges
  // of a VOD working at once could lose each other's levels.
  std::unique_lock making(peaks_lock(), std::defer_lock);
  while (!making.try_lock_for(peaks_lock_poll))
    if (is_set(cancel)) return;
  std::error_code ec;
  // Tested under the lock, so peaks finished by another holder during the wait are seen. A section
  // or a freshly fetched file goes on regardless.
  if (!source.section && !source.fetched && fs::exists(peaks_file_path(work.folder, work.vod), ec)) return;
  std::string levels;
  try {
    levels = compute_peaks(work.ffmpeg, source.path, cancel, clock);
  } catch (const std::exception& e) {
    if (!is_canceled(e)) log_line(fill_text(texts::log_peaks_unread, {vod, as_error(e).message()}));
    return;
  }
  // Catches a cancel that arrives once decoding is done, before the peaks file is touched.
  if (is_set(cancel)) return;
  try {
    if (source.section) {
      std::string old;
      // When the old peaks cannot be read, `old` stays empty and the splice puts zeros ahead of
      // the range.
      try {
        old = read_peaks_file(work.folder, work.vod);
      } catch (const std::exception&) {
        // Nothing of the VOD's waveform yet.
      }
      levels = splice_peaks(std::move(old), levels, source.offset);
    }
    write_peaks_file(work.folder, work.vod, levels);
  } catch (const std::exception& e) {
    log_line(fill_text(texts::log_peaks_unsaved, {vod, as_error(e).message()}));
  }
}

}  // namespace larkspool
