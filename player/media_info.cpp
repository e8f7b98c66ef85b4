/*
 * Probes media files and keeps the results, failures included, in a cache inside PlayerShared.
 * Lookups try the cache first; on a miss they probe with its lock released, unless the calling
 * thread has been marked as one that must not. A list of pieces can also be probed in bulk by
 * several threads, into a separate map that is returned to the caller.
 */
#include "player/media_info.h"

#include <algorithm>
#include <atomic>
#include <system_error>
#include <thread>

#include "core/error.h"
#include "core/process/tools.h"
#include "core/thread.h"
#include "player/messages.h"
#include "player/shared.h"

namespace larkspool {

namespace {
// A count, not a flag, so scopes can nest: leaving an inner NoProbesHere does not lift an outer
// one or a permanent mark.
thread_local int probes_kept_off = 0;
constexpr size_t probes_at_once = 4;
}  // namespace

void keep_probes_off_this_thread() { ++probes_kept_off; }
NoProbesHere::NoProbesHere() { ++probes_kept_off; }
NoProbesHere::~NoProbesHere() { --probes_kept_off; }
bool probes_allowed_here() { return probes_kept_off == 0; }

// NaN fails the first comparison and so gives 30 as well.
double bounded_fps(double fps) { return fps > 0 && fps <= 240 ? fps : 30.0; }

MediaProbe probe_player_media(const std::filesystem::path& ffmpeg, const std::filesystem::path& media) {
  MediaProbe probe = probe_media(ffmpeg, media);
  if (!probe.video && !probe.has_audio)
    throw Error(show_home_as_tilde(media) + std::string(player_texts::no_picture_no_sound));
  if (probe.video) probe.video->frame_rate = bounded_fps(probe.video->frame_rate);
  return probe;
}

std::optional<std::optional<MediaProbe>> cached_media_info(PlayerShared& shared, const std::filesystem::path& path) {
  auto cache = shared.media.lock();
  auto at = cache->find(path);
  if (at == cache->end()) return std::nullopt;
  return at->second;
}

void insert_media_info(PlayerShared& shared, const std::filesystem::path& path, std::optional<MediaProbe> probe) {
  (*shared.media.lock())[path] = std::move(probe);
}

// Two threads that miss on the same path at once both probe it, and the later insert replaces the
// earlier one.
std::optional<MediaProbe> media_info(PlayerShared& shared, const std::filesystem::path& path) {
  if (auto hit = cached_media_info(shared, path)) return *hit;
  std::optional<MediaProbe> probe;
  try {
    probe = probe_player_media(shared.ffmpeg, path);
  } catch (const std::exception&) {
    // Cached as none: the file is not asked again for this player.
  }
  insert_media_info(shared, path, probe);
  return probe;
}

std::optional<MediaProbe> media_info_here(PlayerShared& shared, const std::filesystem::path& path) {
  if (!probes_allowed_here()) {
    auto hit = cached_media_info(shared, path);
    // A file never probed and one whose probe failed look the same to the caller here.
    return hit ? *hit : std::nullopt;
  }
  return media_info(shared, path);
}

MediaCache probe_sources(const std::filesystem::path& ffmpeg, const std::vector<PlayPiece>& pieces) {
  std::vector<std::filesystem::path> files;
  for (const PlayPiece& p : pieces)
    if (p.source && std::find(files.begin(), files.end(), *p.source) == files.end()) files.push_back(*p.source);
  // Sized before any thread starts. The atomic counter gives each index to one thread, so the
  // slots are written without a lock.
  std::vector<std::optional<MediaProbe>> found(files.size());
  std::atomic<size_t> next{0};
  auto work = [&] {
    for (size_t i; (i = next++) < files.size();) {
      // An exception leaving a helper thread would end the process; a failed file just keeps its
      // empty slot.
      try {
        found[i] = probe_player_media(ffmpeg, files[i]);
      } catch (const std::exception&) {
      }
    }
  };
  std::vector<std::thread> helpers;
  // Counts from 1 because the calling thread works too: six files get three helpers, one file gets
  // none.
  for (size_t k = 1; k < std::min(files.size(), probes_at_once); ++k) {
    try {
      helpers.push_back(start_thread("probe", work));
    } catch (const std::system_error&) {
      break;  // fewer hands: this thread does the rest
    }
  }
  work();
  // The helpers use this function's locals by reference, so they must be joined before the results
  // are read or the function returns.
  for (std::thread& t : helpers) t.join();
  MediaCache out;
  for (size_t i = 0; i < files.size(); ++i) out[files[i]] = std::move(found[i]);
  return out;
}

std::optional<MediaFacts> picture_facts(const std::optional<MediaProbe>& probe) {
  if (!probe || !probe->video) return std::nullopt;
  const VideoProbe& v = *probe->video;
  MediaFacts f;
  // Bounded again because insert_media_info stores whatever probe it is given.
  f.fps = bounded_fps(v.frame_rate);
  f.width = v.width;
  f.height = v.height;
  f.full_range = v.full_range;
  f.matrix = v.matrix == ColorMatrix::bt709 ? 1 : v.matrix == ColorMatrix::bt2020 ? 2 : 0;
  return f;
}

}  // namespace larkspool
