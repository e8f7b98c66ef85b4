/*
 * Keeps the playhead as a base position plus elapsed time scaled by the speed. Commands and
 * threads change it under the clock lock, with the timeline lock taken inside that one, and then
 * wake the waiters. A re-anchor raises the generation and stops the clock until start_clock is
 * called with the new number; callers that still carry an old number are turned away. Elapsed time
 * comes from the sound clock when there is one, else from the monotonic anchor.
 */
#include "player/play_clock.h"

#include <algorithm>
#include <cmath>

#include "player/timeline.h"

namespace larkspool {

namespace {
double seconds(Clock::Mono::duration d) { return std::chrono::duration<double>(d).count(); }

// Makes a new object instead of resetting the old one, so an output still holding the previous
// clock cannot move the playhead. The playhead follows this new clock until attach_sound_clock
// replaces it.
void fresh_sound_clock(PlayClock& c) {
  if (c.has_sound) {
    c.sound = std::make_shared<SoundClock>();
    c.sound_rate = 1;
    c.sound_state = SoundClockState::fresh;
  } else {
    drop_sound_clock(c);
  }
}
}  // namespace

void drop_sound_clock(PlayClock& c) {
  c.sound.reset();
  c.sound_rate = 1;
  c.sound_state = SoundClockState::none;
}

double position_at(const PlayClock& c, double end, Clock::Mono now) {
  if (!(c.playing && c.running)) return c.base;
  double elapsed;
  if (c.sound_state != SoundClockState::none && c.sound) elapsed = sound_clock(*c.sound, c.sound_rate, now);
  else elapsed = std::max(0.0, seconds(now - c.anchor));
  // With base 10, 2 s elapsed and speed 1.5, the position is 13.
  const double p = c.base + elapsed * c.speed;
  return std::isnan(end) ? p : std::min(end, p);
}

double timeline_length(PlayerShared& shared) { return timeline_end(*shared.timeline.lock()); }

double position_locked(PlayerShared& shared, const PlayClock& clock) {
  return position_at(clock, timeline_length(shared), shared.time->now());
}

double position(PlayerShared& shared) {
  auto clock = shared.clock.lock();
  return position_locked(shared, *clock);
}

void reanchor_locked(PlayerShared& shared, PlayClock& c, double p) {
  c.base = p;
  ++c.generation;
  c.running = false;
  c.anchor = shared.time->now();
  fresh_sound_clock(c);
}

void play(PlayerShared& shared) {
  auto c = shared.clock.lock();
  // Written as a negated comparison so that a NaN length is refused too.
  if (c->playing || !(timeline_length(shared) > 0)) return;
  c->playing = true;
  if (c->ended) {
    // Play after the end starts again from the beginning.
    c->ended = false;
    c->base = 0;
    ++c->generation;
    c->running = false;
  }
  // After a pause the generation and running are kept, so the anchor must move to now or the
  // paused time would count as played.
  c->anchor = shared.time->now();
  fresh_sound_clock(*c);
  wake_clock(shared, *c);
}

void pause(PlayerShared& shared) {
  auto c = shared.clock.lock();
  if (!c->playing) return;
  // Read before playing is cleared; afterwards position_at would return the old base and the time
  // played since would be lost.
  c->base = position_locked(shared, *c);
  c->playing = false;
  drop_sound_clock(*c);
  wake_clock(shared, *c);
}

double snap_to_frame(PlayerShared& shared, double t) {
  auto facts = media_at(shared, t);
  const double fps = facts ? facts->fps : 30.0;
  const double from = t > 0 ? t : 0.0;  // a non-number also gives 0
  // The small addend keeps a time on a boundary from slipping back a frame: 0.29 * 100 is
  // 28.999999999999996 in doubles. At 25 fps, 1.99 gives 49 / 25 = 1.96.
  double s = std::floor(from * fps + 0.000001) / fps;
  auto pieces = shared.timeline.lock();
  s = std::min(s, timeline_end(*pieces));
  // A piece that begins between two frame boundaries is never landed before.
  if (auto i = piece_under(*pieces, from)) {
    // With a piece starting at 1.01 and 25 fps, a seek to 1.02 floors to 1.0 and is raised to
    // 1.01.
    const PlayPiece& p = (*pieces)[*i];
    if (p.source && from >= p.start) return std::max(p.start, s);
  }
  return s;
}

void seek(PlayerShared& shared, double t) {
  const double snapped = snap_to_frame(shared, t);
  auto c = shared.clock.lock();
  c->ended = false;
  reanchor_locked(shared, *c, snapped);
  wake_clock(shared, *c);
}

void set_speed(PlayerShared& shared, double speed) {
  if (std::isnan(speed)) return;
  const double s = std::clamp(speed, 0.25, 4.0);
  auto c = shared.clock.lock();
  if (s == c->speed) return;
  if (c->playing) {
    // Taken at the old speed. With base 10 and 4 s elapsed at speed 1 this is 14; setting speed 2
    // first would make it 18.
    const double p = position_locked(shared, *c);
    c->speed = s;
    reanchor_locked(shared, *c, p);
  } else {
    c->speed = s;
  }
  wake_clock(shared, *c);
}

void set_volume(PlayerShared& shared, double volume) {
  const float v = std::isnan(volume) ? 0.0f : float(std::clamp(volume, 0.0, 1.0));
  auto cell = shared.volume.lock();
  (*cell)->store(v);
}

bool is_playing(PlayerShared& shared) { return shared.clock.lock()->playing; }

void start_clock(PlayerShared& shared, uint64_t generation) {
  bool started_on_wall = false;
  {
    auto c = shared.clock.lock();
    // A repeated call for the same generation does nothing, so callers need not track whether the
    // clock already runs.
    if (c->generation != generation || c->running) return;
    c->running = true;
    if (c->sound_state == SoundClockState::none) c->anchor = shared.time->now();
    // With sound, ClockStarted is left to attach_sound_clock, as the playhead moves with the
    // output's clock. The sink is told after the lock is released.
    started_on_wall = c->playing && c->sound_state == SoundClockState::none;
    wake_clock(shared, *c);
  }
  if (started_on_wall) notify_sink(shared, SinkEvent::ClockStarted);
}

AttachResult attach_sound_clock(PlayerShared& shared, std::shared_ptr<SoundClock> clock, uint64_t generation,
                                uint32_t rate, const std::function<void()>& under_lock) {
  {
    auto c = shared.clock.lock();
    if (c->generation != generation) return AttachResult::OtherGeneration;
    if (!c->running) return AttachResult::NotYet;
    // Runs before the swap, so no position is read from the output's clock until this has finished
    // with it.
    if (under_lock) under_lock();
    c->sound = std::move(clock);
    c->sound_rate = rate;
    c->sound_state = SoundClockState::live;
    wake_clock(shared, *c);
  }
  notify_sink(shared, SinkEvent::ClockStarted);
  return AttachResult::Attached;
}

std::chrono::nanoseconds playhead_slice(double d) {
  // Infinity also becomes 10 ms here, before the conversion to whole microseconds; waits for an
  // endless time depend on that.
  if (!(d < 0.01)) d = 0.01;  // a non-number too
  const auto slice = std::chrono::ceil<std::chrono::microseconds>(std::chrono::duration<double>(d));
  return std::max<std::chrono::nanoseconds>(slice, std::chrono::microseconds(1));
}

bool wait_until(PlayerShared& shared, uint64_t generation, double t) {
  auto c = shared.clock.lock();
  if (c->generation != generation) return false;
  while (!shared.closing) {
    if (c->playing) {
      const double d = t - position_locked(shared, *c);
      if (d <= 0) return true;
      shared.time->wait_for(shared.clock_wake, c.lock(), playhead_slice(d));
    } else {
      // A paused playhead stands still, so there is no deadline to compute. The wake count tells a
      // real change from a spurious wakeup.
      const uint64_t seen = c->wakes;
      shared.clock_wake.wait(c.lock(), [&] { return c->wakes != seen || shared.closing; });
    }
    if (c->generation != generation) return false;
  }
  return false;
}

}  // namespace larkspool
