#pragma once
// The play timeline of an open player: what lies under a time, its replacement without a
// visible restart when the piece under the playhead stays the same, footage mode, and the
// building of a timeline from downloaded stretches of footage.
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "player/picture.h"
#include "player/play_piece.h"

namespace larkspool {

struct PlayerShared;

// A stretch of downloaded footage as the footage plans give it: [from, to) on the VOD, its
// file (whose time 0 lies at `offset`) and the second file or name given with it.
struct FootageSpan {
  double from = 0, to = 0;
  std::filesystem::path file;
  std::optional<std::string> second;
  double offset = 0;
};

// Pieces for the spans in order, cut to what is not covered yet and to `duration`, with gaps
// where nothing is downloaded.
std::vector<PlayPiece> timeline_from_sections(std::vector<FootageSpan> spans, double duration);

// The picture facts of the piece under t, probing its file on a miss where probes are
// allowed (media_info.h); none for a gap, an empty timeline, a file without pictures, or a
// file not probed yet on a thread that never waits on a probe.
std::optional<MediaFacts> media_at(PlayerShared& shared, double t);
std::optional<double> fps_at(PlayerShared& shared, double t);

std::vector<PlayPiece> timeline_pieces(PlayerShared& shared);

// Replaces the timeline. Keeps the clock and the threads undisturbed when the piece under
// the playhead is the same and no shorter; else re-anchors at min(position, new end). An
// empty timeline stops playing at 0. Files not probed yet are probed on a thread of their
// own, so the commands find their frame rates in the cache.
void set_play_timeline(const std::shared_ptr<PlayerShared>& shared, std::vector<PlayPiece> pieces);
// Probes, on a "probe" thread, every source of the timeline not in the media cache yet.
void probe_timeline_later(const std::shared_ptr<PlayerShared>& shared);

// Stores the flag and re-anchors at the position.
void set_footage_mode(PlayerShared& shared, bool on);

}  // namespace larkspool
