#include "player/sound_thread.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "core/error.h"
#include "core/log.h"
#include "core/text.h"
#include "player/decoder.h"
#include "player/media_info.h"
#include "player/play_clock.h"
#include "player/play_thread.h"
#include "player/shared.h"
#include "player/sound/sound_texts.h"
#include "player/threads.h"

namespace larkspool {
namespace {

// Makes the output's freshly reset sound clock the play clock's, and lets the output feed
// from its ring, when `generation` is current and the clock runs.
AttachResult attach_output(PlayerShared& shared, SoundOutput& out, uint64_t generation, uint32_t rate) {
  return attach_sound_clock(shared, out.shared->clock, generation, rate, [&] {
    reset_sound_clock(*out.shared->clock);
    if (!out.shared->feeding.exchange(true)) out.shared->underruns = 0;
  });
}

using std::chrono::milliseconds;

constexpr double attach_level = 0.1;  // seconds queued before the clock follows the sound
constexpr double full_level = 0.5;    // seconds queued above which the thread rests
constexpr uint64_t silence_chunk = 1024;
constexpr double look_ahead = 1.0;  // seconds before a piece's end its successor's decoder starts
constexpr double edge = 1e-6;

// The file a piece's sound comes from, and how its times differ from the picture source's.
struct SoundSource {
  std::optional<std::filesystem::path> path;
  double shift = 0;  // sound file time = picture source time + shift
};

SoundSource sound_source(const PlayPiece& p) {
  if (p.sound_file) return {*p.sound_file, p.source ? p.source_offset - p.sound_offset : 0.0};
  if (p.source) return {*p.source, 0.0};
  return {};
}

double sound_time(const PlayPiece& p, const SoundSource& s, double t) { return t - p.start + p.in_point + s.shift; }
double timeline_time(const PlayPiece& p, const SoundSource& s, double y) { return p.start + y - p.in_point - s.shift; }

// Output frames that cover `seconds` of timeline: nearest, halves away from zero, never
// below 0, saturating.
uint64_t frames_for(double seconds, double step) {
  double f = std::round(seconds / step);
  if (!(f > 0)) return 0;
  if (f >= 18446744073709551615.0) return UINT64_MAX;
  return static_cast<uint64_t>(f);
}

struct Prepared {
  PlayPiece piece;
  AudioDecoder decoder;
};

class SoundThread {
public:
  SoundThread(PlayerShared& shared, SoundOutput out) : s_(shared), out_(std::move(out)), rate_(out_.rate) {}

  void run() {
    hand_over_volume();
    {
      auto c = s_.clock.lock();
      c->has_sound = true;
      // A clock already playing on the monotonic clock starts over at its position, so that
      // the sound output can take it over.
      if (c->playing) reanchor_locked(s_, *c, position_locked(s_, *c));
    }
    for (;;) {
      report_underruns();
      {
        std::lock_guard held(out_.shared->ring_mutex);
        out_.shared->ring.clear();
        reset_sound_clock(*out_.shared->clock);
      }
      if (!wait_for_play()) return;
      try {
        out_.stream->play();
      } catch (const std::exception& e) {
        log_line(fill_text(sound_texts::stream_error, {as_error(e).message()}));
      }
      std::optional<PlayerSnapshot> snap = snapshot_player_state(s_);
      if (!snap) {
        wait_while_empty();
        continue;
      }
      sound_run(*snap);
    }
  }

private:
  void hand_over_volume() {
    auto cell = s_.volume.lock();
    if (*cell) out_.shared->volume->store((*cell)->load());
    *cell = out_.shared->volume;
  }

  void report_underruns() {
    if (!out_.shared->feeding.exchange(false)) return;
    uint64_t n = out_.shared->underruns.exchange(0);
    if (n) log_line(fill_text(sound_texts::underruns, {std::to_string(n), n == 1 ? "" : "s"}));
  }

  // Until playing (false: closing). A short pause keeps the stream running; after 200 ms
  // it is paused. A device that cannot pause plays silence meanwhile, as feeding is off.
  bool wait_for_play() {
    auto c = s_.clock.lock();
    const Clock::Mono t0 = s_.time->now();
    const Clock::Mono until = t0 + milliseconds(200);
    while (!c->playing && !s_.closing && s_.time->now() < until) s_.time->wait_until(s_.clock_wake, c.lock(), until);
    if (!c->playing && !s_.closing) {
      try {
        out_.stream->pause();
      } catch (...) {
      }
      s_.clock_wake.wait(c.lock(), [&] { return c->playing || s_.closing.load(); });
    }
    return !s_.closing;
  }

  void wait_while_empty() {
    auto c = s_.clock.lock();
    const uint64_t g = c->generation;
    const Clock::Mono until = s_.time->now() + milliseconds(250);
    while (c->generation == g && c->playing && !s_.closing && s_.time->now() < until)
      s_.time->wait_until(s_.clock_wake, c.lock(), until);
  }

  // Up to 10 ms, less when the clock changes meanwhile.
  void rest() {
    auto c = s_.clock.lock();
    const uint64_t wakes = c->wakes;
    const Clock::Mono until = s_.time->now() + milliseconds(10);
    while (c->wakes == wakes && !s_.closing && s_.time->now() < until)
      s_.time->wait_until(s_.clock_wake, c.lock(), until);
  }

  bool may_go_on(uint64_t generation, bool attached) {
    auto c = s_.clock.lock();
    if (c->generation != generation || !c->playing || s_.closing) return false;
    return !attached || (c->sound_state != SoundClockState::none && c->sound == out_.shared->clock);
  }

  double queued_seconds() {
    std::lock_guard held(out_.shared->ring_mutex);
    return static_cast<double>(out_.shared->ring.size()) * 0.5 / rate_;
  }

  void queue(const std::vector<int16_t>& samples) {
    std::lock_guard held(out_.shared->ring_mutex);
    out_.shared->ring.insert(out_.shared->ring.end(), samples.begin(), samples.end());
  }

  bool has_sound(const SoundSource& src) {
    if (!src.path) return false;
    std::optional<MediaProbe> info = media_info(s_, *src.path);
    return info && info->has_audio;
  }

  std::optional<AudioDecoder> start(const SoundSource& src, double x, double speed) {
    try {
      return start_audio_decoder(s_.ffmpeg, *src.path, rate_, x, speed);
    } catch (const std::exception&) {
      return std::nullopt;  // played as silence
    }
  }

  // The next sound block, waiting as long as the decoder takes but giving up when the
  // player closes, so a stalled ffmpeg never keeps the device from the next player.
  std::optional<AudioBlock> receive(AudioDecoder& decoder, bool& closed) {
    for (;;) {
      bool timed_out = false;
      std::optional<AudioBlock> block = decoder.recv_for(milliseconds(20), &timed_out);
      if (!timed_out) return block;
      if (s_.closing) {
        closed = true;
        return std::nullopt;
      }
    }
  }

  void sound_run(PlayerSnapshot& snap) {
    const double step = snap.speed / rate_;
    const uint64_t generation = snap.generation;
    std::optional<Prepared> prepared;
    bool attached = false, first = true;
    std::vector<int16_t> samples;
    for (;;) {
      const PlayPiece piece = snap.pieces[snap.index];
      const SoundSource src = sound_source(piece);
      const bool sounding = has_sound(src);
      std::optional<AudioDecoder> candidate;
      if (prepared) {
        if (same_piece(prepared->piece, piece) && prepared->piece.start == snap.position)
          candidate = std::move(prepared->decoder);
        prepared.reset();
      }
      std::optional<AudioDecoder> decoder;
      if (sounding && (!candidate || first)) {
        candidate.reset();
        decoder = start(src, sound_time(piece, src, snap.position), snap.speed);
      } else if (sounding) {
        decoder = std::move(candidate);
      }
      candidate.reset();

      const double end = piece.start + piece.length;
      double cursor = snap.position;
      bool looked_ahead = false;
      while (cursor < end - edge) {
        if (!may_go_on(generation, attached)) return;
        const double level = queued_seconds();
        if (!attached && level >= attach_level) {
          AttachResult a = attach_output(s_, out_, generation, rate_);
          if (a == AttachResult::OtherGeneration) return;
          attached = a == AttachResult::Attached;
        }
        if (level >= full_level) {
          rest();
          continue;
        }
        samples.clear();
        if (decoder) {
          bool closed = false;
          std::optional<AudioBlock> block = receive(*decoder, closed);
          if (closed) return;
          if (block) {
            const double tb = timeline_time(piece, src, block->time);
            const uint64_t n = std::min<uint64_t>(block->samples.size() / 2, frames_for(end - tb, step));
            samples.assign(block->samples.begin(), block->samples.begin() + static_cast<ptrdiff_t>(2 * n));
            cursor = tb + static_cast<double>(n) * step;
          } else {
            decoder.reset();  // ended: the rest of the piece is silence
          }
        }
        if (!decoder) {
          const uint64_t frames = frames_for(end - cursor, step);
          if (frames == 0) break;
          const uint64_t n = std::min(frames, silence_chunk);
          samples.assign(static_cast<size_t>(2 * n), 0);
          cursor += static_cast<double>(n) * step;
        }
        queue(samples);
        if (!prepared && !looked_ahead && end - cursor <= look_ahead) {
          looked_ahead = true;  // one try per piece: a decoder that will not start is not retried every turn
          if (snap.index + 1 < snap.pieces.size()) {
            const PlayPiece& next = snap.pieces[snap.index + 1];
            const SoundSource next_src = sound_source(next);
            if (next.source && has_sound(next_src)) {
              if (auto d = start(next_src, sound_time(next, next_src, next.start), snap.speed))
                prepared = Prepared{next, std::move(*d)};
            }
          }
        }
      }
      const bool more = next_piece(snap, s_);
      decoder.reset();
      if (more) {
        first = false;
        continue;
      }
      drain(generation, attached);
      return;
    }
  }

  // Nothing more to queue: attach if not yet, then let the ring play out until the play
  // thread ends playback or the clock moves on.
  void drain(uint64_t generation, bool attached) {
    while (!attached) {
      if (!may_go_on(generation, false)) return;
      AttachResult a = attach_output(s_, out_, generation, rate_);
      if (a == AttachResult::OtherGeneration) return;
      if (a == AttachResult::Attached) break;
      rest();
    }
    auto c = s_.clock.lock();
    s_.clock_wake.wait(c.lock(), [&] {
      return c->generation != generation || !c->playing || c->sound_state == SoundClockState::none ||
             c->sound != out_.shared->clock || s_.closing;
    });
  }

  PlayerShared& s_;
  SoundOutput out_;
  const uint32_t rate_;
};

}  // namespace

void run_sound_thread(std::shared_ptr<PlayerShared> shared, const SoundDeviceOpener& open) {
  try {
    std::optional<SoundOutput> out =
        open_sound_output(open, shared->time, std::chrono::seconds(2), [&] { return shared->closing.load(); });
    if (!out) return;  // silent: the clock stays on the monotonic clock
    SoundThread(*shared, std::move(*out)).run();
  } catch (const std::exception& e) {
    log_line(fill_text(sound_texts::stream_error, {as_error(e).message()}));
  }
}

void run_sound_thread(std::shared_ptr<PlayerShared> shared) {
  run_sound_thread(std::move(shared), open_default_sound_device);
}

}  // namespace larkspool
