// The "play" thread: decodes the piece under the playhead, waits until the clock reaches each
// picture's time, makes it the current picture and tells the sink. It starts the clock when
// a run's first picture is out, drops pictures that come more than 0.5 s late, starts the
// next piece's decoder within the last second of a piece, runs the clock through gaps, holds
// it where downloaded footage ends, and stops at the end of the timeline. Any change of the
// clock's generation sends it back to a fresh snapshot.
#include <cmath>
#include <limits>
#include <optional>
#include <utility>

#include "player/media_info.h"
#include "player/play_clock.h"
#include "player/play_thread.h"
#include "player/shared.h"
#include "player/threads.h"
#include "player/timeline.h"

namespace larkspool {

namespace {
constexpr double inf = std::numeric_limits<double>::infinity();
// Longest wait for a decoder before next_picture looks again for a new generation or a closing
// player.
constexpr auto recv_slice = std::chrono::milliseconds(20);

// A decoder started ahead of time, kept with the piece it was started for so that choose_cursor
// can tell whether the timeline has changed since.
struct Prepared {
  PlayPiece piece;
  VideoDecoder decoder;
};

enum class Pace { Show, Late, Abandon };
// Restart asks for a new snapshot; Piece means next_piece has already moved the present one on.
enum class Next { Restart, Piece, End };

class PlayLoop {
public:
  explicit PlayLoop(PlayerShared& s) : s_(s) {}

  void run() {
    for (;;) {
      // A decoder prepared for the old run is dropped here, but current_ stays: choose_cursor may
      // swap it with the preview slot's.
      prepared_.reset();
      if (s_.closing) {
        set_current(std::nullopt);
        return;
      }
      auto snap = snapshot_player_state(s_);
      if (!snap) {
        empty_timeline();
        continue;
      }
      first_ = true;
      play_snapshot(*snap);
    }
  }

private:
  void set_current(std::optional<PictureCursor> c) {
    current_ = std::move(c);
    s_.decoding = current_.has_value();
  }

  void set_shown(std::optional<double> t) { *s_.shown.lock() = t; }

  void empty_timeline() {
    set_shown(std::nullopt);
    bool had = false;
    {
      auto pic = s_.picture.lock();
      had = *pic != nullptr;
      pic->reset();
    }
    if (had) notify_sink(s_, SinkEvent::PictureChanged);
    auto c = s_.clock.lock();
    // The 100 ms limit makes the loop look at the timeline again even if no wake comes.
    if (!s_.closing) s_.time->wait_for(s_.clock_wake, c.lock(), std::chrono::milliseconds(100));
  }

  // Steps through the snapshot's pieces until the generation changes or the timeline ends.
  void play_snapshot(PlayerSnapshot& snap) {
    const uint64_t gen = snap.generation;
    for (;;) {
      const PlayPiece piece = snap.pieces[snap.index];
      Next next;
      std::optional<MediaFacts> facts;
      // This thread may wait for a probe. A failed probe or a file without pictures leaves no
      // facts, and the piece is then played as a gap.
      if (piece.source) facts = picture_facts(media_info(s_, *piece.source));
      if (!piece.source && s_.footage_mode) next = footage_hold(snap, piece, gen);
      else if (!facts) next = gap(snap, piece, gen);
      else next = pictures(snap, piece, *facts, gen);
      if (next == Next::Restart) return;
      if (next == Next::End) return end_of_timeline(gen);
    }
  }

  Next after_piece(PlayerSnapshot& snap, const PlayPiece& piece, uint64_t gen) {
    // The timeline is read again only once the playhead has reached the end, so pieces that grew
    // meanwhile are seen.
    if (!wait_until(s_, gen, piece.start + piece.length)) return Next::Restart;
    return next_piece(snap, s_) ? Next::Piece : Next::End;
  }

  Next gap(PlayerSnapshot& snap, const PlayPiece& piece, uint64_t gen) {
    set_shown(std::nullopt);
    // No picture will come to start the clock, so the gap starts it itself.
    start_clock(s_, gen);
    prepared_.reset();
    return after_piece(snap, piece, gen);
  }

  // Footage not downloaded yet under the playhead: hold the clock at its start.
  Next footage_hold(PlayerSnapshot& snap, const PlayPiece& piece, uint64_t gen) {
    set_shown(std::nullopt);
    // When the run begins in missing footage the clock has not been started, so it is enough to
    // wait for a new generation. Otherwise the clock is running and is re-anchored below; the next
    // snapshot then arrives here with first_ set, which keeps this from repeating.
    if (first_) {
      wait_until(s_, gen, inf);
      return Next::Restart;
    }
    auto c = s_.clock.lock();
    if (c->generation == gen) {
      reanchor_locked(s_, *c, std::isnan(piece.start) ? snap.position : std::max(snap.position, piece.start));
      wake_clock(s_, *c);
    }
    return Next::Restart;
  }

  std::optional<PictureCursor> choose_cursor(const PlayerSnapshot& snap, const PlayPiece& piece,
                                             const MediaFacts& facts, bool& from_slot) {
    from_slot = false;
    std::optional<Prepared> ready = std::exchange(prepared_, std::nullopt);
    // The prepared decoder starts at the piece's in_point, so it fits only when playback runs on
    // into the piece's very start, not after a seek.
    if (ready && same_piece(ready->piece, piece) && piece.start == snap.position && !first_)
      return fresh_cursor(piece, std::move(ready->decoder), facts);
    ready.reset();
    // Timeline time to source time: position 23 in a piece starting at 20 with in_point 100 gives
    // 103.
    const double s = snap.position - piece.start + piece.in_point;
    {
      auto slot = s_.preview.lock();
      if (slot->cursor) {
        if (auto k = find_cached_frame(*slot->cursor, piece, facts, s)) {
          std::optional<PictureCursor> taken = std::exchange(slot->cursor, std::nullopt);
          // Playback resumes at the cached frame found, so next_picture hands out the rest of the
          // cache before asking the decoder.
          taken->handed_out = *k;
          taken->target = -inf;
          taken->keep_behind = 0.5;
          trim_frame_cache(*taken);
          from_slot = true;
          return taken;
        }
      }
    }
    return open_piece_decoder(s_.ffmpeg, piece, facts, s);
  }

  // The next picture of the current cursor: cached ones first, then the decoder's. None when
  // the decoder ended; `abandon` when the player closes or the generation moves meanwhile.
  PictureRef next_picture(uint64_t gen, bool& abandon) {
    PictureCursor& c = *current_;
    PictureRef pic;
    if (c.handed_out < c.cache.size()) {
      pic = c.cache[c.handed_out];
    } else {
      for (;;) {
        bool timed_out = false;
        auto got = c.decoder.recv_for(recv_slice, &timed_out);
        if (got) {
          pic = std::move(*got);
          break;
        }
        // Nothing received and no timeout means the decoder has ended.
        if (!timed_out) return nullptr;
        if (s_.closing || s_.clock.lock()->generation != gen) {
          abandon = true;
          return nullptr;
        }
      }
      c.bytes += pic->data.size();
      c.cache.push_back(pic);
    }
    // The picture stays in the cache after it is handed out. pic holds its own reference, so the
    // trim cannot free it.
    ++c.handed_out;
    trim_frame_cache(c);
    return pic;
  }

  void look_ahead(const PlayerSnapshot& snap) {
    // Called for every picture in a piece's last second, but a decoder already prepared is kept,
    // so one start is enough.
    if (prepared_ || snap.index + 1 >= snap.pieces.size()) return;
    const PlayPiece& next = snap.pieces[snap.index + 1];
    if (!next.source) return;
    auto facts = picture_facts(media_info(s_, *next.source));
    if (!facts) return;
    try {
      // Starts at the next piece's in_point as this snapshot knows it; choose_cursor compares the
      // piece again before using the decoder.
      prepared_ = Prepared{next, start_video_decoder(s_.ffmpeg, *next.source, *facts, next.in_point)};
    } catch (const std::exception&) {
      // Tried again at the next picture.
    }
  }

  Pace pace(double t, uint64_t gen) {
    auto c = s_.clock.lock();
    while (c->generation == gen && !s_.closing) {
      if (!c->playing) {
        // Later pictures wait for play, so one still appears per snapshot while paused.
        if (first_) return Pace::Show;  // the still after a seek while paused
        const uint64_t seen = c->wakes;
        s_.clock_wake.wait(c.lock(), [&] { return c->wakes != seen; });
        continue;
      }
      const double d = t - position_locked(s_, *c);
      // The position is read afresh, as time has moved on. A picture due at 5.0 is dropped once
      // the playhead is past 5.5.
      if (d <= 0) return position_locked(s_, *c) - t > 0.5 ? Pace::Late : Pace::Show;
      s_.time->wait_for(s_.clock_wake, c.lock(), playhead_slice(d));
    }
    return Pace::Abandon;
  }

  void show(PictureRef pic, double t) {
    *s_.picture.lock() = std::move(pic);
    set_shown(t);
    ++s_.shown_pictures;
    *s_.last_shown_at.lock() = s_.time->now();
    // Sent after the picture and its time are stored, so a sink that reads them on this event
    // finds the new ones.
    notify_sink(s_, SinkEvent::PictureChanged);
  }

  Next pictures(PlayerSnapshot& snap, const PlayPiece& piece, const MediaFacts& facts, uint64_t gen) {
    bool from_slot = false;
    std::optional<PictureCursor> chosen = choose_cursor(snap, piece, facts, from_slot);
    // The old cursor is kept until the new one is installed because it may go into the preview
    // slot.
    std::optional<PictureCursor> old = std::exchange(current_, std::nullopt);
    set_current(std::move(chosen));
    if (from_slot && old) {
      auto slot = s_.preview.lock();
      // The lock was released since the slot was emptied, so another thread may have filled it;
      // its cursor is then left in place and the old one dropped.
      if (!slot->cursor) {
        old->target = -inf;
        old->keep_behind = inf;
        slot->cursor = std::move(old);
      }
    }
    old.reset();
    // Without a decoder the clock still starts, and the thread waits here for a new generation or
    // the close.
    if (!current_) {
      start_clock(s_, gen);
      wait_until(s_, gen, inf);
      return Next::Restart;
    }
    const double end = piece.start + piece.length;
    for (;;) {
      bool abandon = false;
      PictureRef pic = next_picture(gen, abandon);
      if (abandon) return Next::Restart;
      if (!pic) break;
      // Must come before pace: with the clock stopped the playhead stays at its base, and a first
      // picture slightly ahead of it would never fall due.
      if (first_) start_clock(s_, gen);
      // Source time back to timeline time, the reverse of the sum in choose_cursor.
      const double t = pic->time - piece.in_point + piece.start;
      // The decoder is not told where the piece ends, so pictures beyond it are cut off here.
      if (t >= end - 1e-6) break;
      if (end - t <= 1.0) look_ahead(snap);
      switch (pace(t, gen)) {
        case Pace::Show:
          show(std::move(pic), t);
          first_ = false;
          break;
        case Pace::Late:
          ++s_.late_pictures;
          first_ = false;
          break;
        case Pace::Abandon:
          return Next::Restart;
      }
    }
    // Releases the decoder before the wait for the piece's end.
    set_current(std::nullopt);
    start_clock(s_, gen);  // a piece that gave no picture still lets the clock run
    return after_piece(snap, piece, gen);
  }

  void end_of_timeline(uint64_t gen) {
    {
      auto c = s_.clock.lock();
      // A seek made just as the last piece ran out wins over the end.
      if (c->generation != gen) return;
      c->base = timeline_length(s_);
      c->playing = false;
      drop_sound_clock(*c);
      c->ended = true;
      wake_clock(s_, *c);
    }
    notify_sink(s_, SinkEvent::Ended);
    auto c = s_.clock.lock();
    // Play after the end raises the generation, which ends this wait. A change made while the sink
    // was being told is caught too, as the condition is tested before sleeping.
    s_.clock_wake.wait(c.lock(), [&] { return c->generation != gen || s_.closing; });
  }

  PlayerShared& s_;
  std::optional<PictureCursor> current_;
  std::optional<Prepared> prepared_;
  // True from a new snapshot until its first picture has been shown or dropped as late.
  bool first_ = true;
};
}  // namespace

std::optional<PlayerSnapshot> snapshot_player_state(PlayerShared& shared) {
  auto c = shared.clock.lock();
  // Taken while the clock lock is held, so the generation, position and pieces belong together.
  auto pieces = shared.timeline.lock();
  if (pieces->empty()) return std::nullopt;
  PlayerSnapshot snap;
  snap.pieces = *pieces;
  snap.generation = c->generation;
  snap.speed = c->speed;
  // Uses position_at because position_locked would take the timeline lock a second time.
  snap.position = position_at(*c, timeline_end(snap.pieces), shared.time->now());
  snap.index = *piece_under(snap.pieces, snap.position);
  return snap;
}

bool next_piece(PlayerSnapshot& snap, PlayerShared& shared) {
  const PlayPiece& was = snap.pieces[snap.index];
  // Computed before snap.pieces is replaced, since was refers into the old list.
  const double f = was.start + was.length;
  snap.pieces = timeline_pieces(shared);
  auto i = piece_under(snap.pieces, f);
  if (!i) return false;
  snap.index = *i;
  const PlayPiece& p = snap.pieces[*i];
  // piece_under falls back to the last piece, so a time at its end means nothing is left. If a
  // piece ending at 10 has grown to 12, the same piece is returned and goes on from 10.
  if (f + 1e-6 >= p.start + p.length) return false;
  snap.position = std::isnan(f) ? p.start : std::max(f, p.start);
  return true;
}

// The pointer is held by value, which keeps the shared state alive until the loop returns.
void run_play_thread(std::shared_ptr<PlayerShared> shared) { PlayLoop(*shared).run(); }

}  // namespace larkspool
