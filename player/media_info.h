#pragma once
// The player's media facts: its probe of a file and the per-player cache of probes. A miss
// is probed where it is asked, except on a thread that must never wait on one (the window's:
// a probe may take up to a minute); there the cache alone answers. So that the window's
// commands find a timeline's files at once, an opener probes them all before it answers, and
// a new timeline is probed off the caller's thread.
#include <filesystem>
#include <map>
#include <optional>
#include <vector>

#include "core/media/probe.h"
#include "player/picture.h"
#include "player/play_piece.h"

namespace larkspool {

struct PlayerShared;

// probe_media with its error passed on; a file with neither picture nor sound fails with
// "{path} has no picture and no sound.". A frame rate outside 0 < fps <= 240 becomes 30.
MediaProbe probe_player_media(const std::filesystem::path& ffmpeg, const std::filesystem::path& media);

// 0 < fps <= 240, else 30.
double bounded_fps(double fps);

// Media path -> the player's probe, or none when it failed. Only grows.
using MediaCache = std::map<std::filesystem::path, std::optional<MediaProbe>>;

// Marks the calling thread for good as one that never waits on a probe.
void keep_probes_off_this_thread();
// The same for the scope's life: for code that holds a lock the window's thread waits on.
class NoProbesHere {
public:
  NoProbesHere();
  ~NoProbesHere();
  NoProbesHere(const NoProbesHere&) = delete;
  NoProbesHere& operator=(const NoProbesHere&) = delete;
};
bool probes_allowed_here();

// The cached probe, probing on a miss with the cache lock released; none when it failed.
std::optional<MediaProbe> media_info(PlayerShared& shared, const std::filesystem::path& path);
// The cached probe; on a miss a probe where probes are allowed, else none.
std::optional<MediaProbe> media_info_here(PlayerShared& shared, const std::filesystem::path& path);
// The cache alone: none when the file was never probed, some(none) when its probe failed.
std::optional<std::optional<MediaProbe>> cached_media_info(PlayerShared& shared, const std::filesystem::path& path);
void insert_media_info(PlayerShared& shared, const std::filesystem::path& path, std::optional<MediaProbe> probe);

// Probes every source of the pieces once, a few files at a time; a failed probe is kept as
// none, as the cache keeps it.
MediaCache probe_sources(const std::filesystem::path& ffmpeg, const std::vector<PlayPiece>& pieces);

// The picture facts of a probe; none without a picture stream.
std::optional<MediaFacts> picture_facts(const std::optional<MediaProbe>& probe);

}  // namespace larkspool
