/*
 * Builds the list of pieces a player plays and swaps a new list in under a running clock. A swap
 * goes through set_pieces, which holds the clock's lock while it takes the timeline's, and there
 * it is decided whether the playhead runs on or is anchored again. Lookups copy what they need
 * while the timeline is locked, so a file probe that follows runs without that lock.
 */
#include "player/timeline.h"

#include <algorithm>

#include "core/thread.h"
#include "player/media_info.h"
#include "player/play_clock.h"
#include "player/shared.h"

namespace larkspool {

std::vector<PlayPiece> timeline_from_sections(std::vector<FootageSpan> spans, double duration) {
  std::vector<PlayPiece> out;
  auto gap = [&](double from, double to) {
    PlayPiece g;
    g.start = from;
    g.length = to - from;
    out.push_back(std::move(g));
  };
  double c = 0;
  for (FootageSpan& s : spans) {
    // c is the end of what is covered so far, so spans are expected in order of their start. With
    // duration 15, spans [0, 10) and [8, 20) and offset 8 on the second, the second piece starts
    // at 10, lasts 5 and has in-point 2.
    const double a = std::max(s.from, c), b = std::min(s.to, duration);
    // This also drops a span already covered or past the duration, where b - a is zero or
    // negative.
    if (b - a < 0.000001) continue;
    if (a - c >= 0.000001) gap(c, a);
    PlayPiece p;
    p.source = std::move(s.file);
    p.second = std::move(s.second);
    p.source_offset = s.offset;
    p.start = a;
    p.length = b - a;
    p.in_point = a - s.offset;
    out.push_back(std::move(p));
    c = b;
  }
  if (duration - c >= 0.000001) gap(c, duration);
  return out;
}

std::optional<MediaFacts> media_at(PlayerShared& shared, double t) {
  std::filesystem::path source;
  {
    auto pieces = shared.timeline.lock();
    auto i = piece_under(*pieces, t);
    if (!i || !(*pieces)[*i].source) return std::nullopt;
    source = *(*pieces)[*i].source;
  }
  return picture_facts(media_info_here(shared, source));
}

std::optional<double> fps_at(PlayerShared& shared, double t) {
  auto facts = media_at(shared, t);
  if (!facts) return std::nullopt;
  return facts->fps;
}

std::vector<PlayPiece> timeline_pieces(PlayerShared& shared) { return *shared.timeline.lock(); }

namespace {
void set_pieces(PlayerShared& shared, std::vector<PlayPiece> pieces) {
  auto c = shared.clock.lock();
  // Read before the swap: this is where the playhead stood on the old pieces.
  const double p = position_locked(shared, *c);
  bool keep;
  double end;
  {
    auto old = shared.timeline.lock();
    // Empty lists are settled first, because the results of piece_under are dereferenced unchecked
    // below.
    if (old->empty() || pieces.empty()) {
      keep = old->empty() && pieces.empty();
    } else {
      const PlayPiece& was = (*old)[*piece_under(*old, p)];
      const PlayPiece& now = pieces[*piece_under(pieces, p)];
      keep = same_piece(was, now) && !(now.length < was.length);
    }
    *old = std::move(pieces);
    end = timeline_end(*old);
  }
  // A kept piece still needs a new anchor if playback had ended and the timeline grew: ended at 10
  // with a new end of 15, the clock resumes from 10.
  if (!keep || (c->ended && end > p + 0.000001)) {
    c->ended = false;
    reanchor_locked(shared, *c, std::min(p, end));
  }
  if (end <= 0 && c->playing) {
    c->base = 0;
    c->playing = false;
    drop_sound_clock(*c);
  }
  wake_clock(shared, *c);
}
}  // namespace

void probe_timeline_later(const std::shared_ptr<PlayerShared>& shared) {
  std::vector<std::filesystem::path> wanted;
  for (const PlayPiece& p : timeline_pieces(*shared))
    if (p.source && !cached_media_info(*shared, *p.source) &&
        std::find(wanted.begin(), wanted.end(), *p.source) == wanted.end())
      wanted.push_back(*p.source);
  if (wanted.empty()) return;
  try {
    // The thread holds its own handle, so the record outlives it, and a close is noticed between
    // two files.
    start_detached_thread("probe", [shared, wanted = std::move(wanted)] {
      for (const auto& path : wanted) {
        if (shared->closing) return;
        media_info(*shared, path);
      }
    });
  } catch (const std::exception&) {
    // No thread to give: the play thread probes when it reaches the piece.
  }
}

void set_play_timeline(const std::shared_ptr<PlayerShared>& player, std::vector<PlayPiece> pieces) {
  set_pieces(*player, std::move(pieces));
  probe_timeline_later(player);
}

void set_footage_mode(PlayerShared& shared, bool on) {
  shared.footage_mode = on;
  auto c = shared.clock.lock();
  reanchor_locked(shared, *c, position_locked(shared, *c));
  wake_clock(shared, *c);
}

}  // namespace larkspool
