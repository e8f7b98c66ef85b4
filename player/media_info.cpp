#include "player/media_info.h"

#include "core/error.h"
#include "core/process/tools.h"
#include "player/messages.h"
#include "player/shared.h"

namespace larkspool {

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

std::optional<MediaFacts> picture_facts(const std::optional<MediaProbe>& probe) {
  if (!probe || !probe->video) return std::nullopt;
  const VideoProbe& v = *probe->video;
  MediaFacts f;
  f.fps = bounded_fps(v.frame_rate);
  f.width = v.width;
  f.height = v.height;
  f.full_range = v.full_range;
  f.matrix = v.matrix == ColorMatrix::bt709 ? 1 : v.matrix == ColorMatrix::bt2020 ? 2 : 0;
  return f;
}

}  // namespace larkspool
