#pragma once
// The player's media facts: its probe of a file and the per-player cache of probes. The
// threads probe on a miss; the commands read the cache only (a probe may take up to a
// minute, and a command must answer now), and a new timeline is probed off the caller's
// thread so the commands find its files there.
#include <filesystem>
#include <optional>

#include "core/media/probe.h"
#include "player/picture.h"

namespace larkspool {

struct PlayerShared;

// probe_media with its error passed on; a file with neither picture nor sound fails with
// "{path} has no picture and no sound.". A frame rate outside 0 < fps <= 240 becomes 30.
MediaProbe probe_player_media(const std::filesystem::path& ffmpeg, const std::filesystem::path& media);

// 0 < fps <= 240, else 30.
double bounded_fps(double fps);

// The cached probe, probing on a miss with the cache lock released; none when it failed.
std::optional<MediaProbe> media_info(PlayerShared& shared, const std::filesystem::path& path);
// The cache alone: none when the file was never probed, some(none) when its probe failed.
std::optional<std::optional<MediaProbe>> cached_media_info(PlayerShared& shared, const std::filesystem::path& path);
void insert_media_info(PlayerShared& shared, const std::filesystem::path& path, std::optional<MediaProbe> probe);

// The picture facts of a probe; none without a picture stream.
std::optional<MediaFacts> picture_facts(const std::optional<MediaProbe>& probe);

}  // namespace larkspool
