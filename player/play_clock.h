#pragma once
// The play clock every party shares: commands move it, the play and sound threads wait on it
// and start it. One lock over an anchored position, a speed, a generation and four flags;
// every change ends with a wake of all waiters. A change that voids what the threads are
// doing (a seek, a speed change while playing, a timeline or footage-mode change, play after
// the end) re-anchors: a new generation, running cleared, so the position stands still until
// the first picture or the sound output is out again.
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>

#include "player/shared.h"

namespace larkspool {

// The playhead: base + elapsed x speed while playing and running (elapsed from the sound
// clock when there is one, else the monotonic time since the anchor), capped at the
// timeline's end; otherwise the base.
double position(PlayerShared& shared);
// The same for a caller holding the clock lock (the timeline lock is taken inside it).
double position_locked(PlayerShared& shared, const PlayClock& clock);
// With the timeline end already known (NaN: no cap).
double position_at(const PlayClock& clock, double end, Clock::Mono now);

// Under the timeline lock alone: start + length of the last piece, 0 when empty.
double timeline_length(PlayerShared& shared);

// Re-anchors at `p` (the caller holds the clock lock and wakes afterwards): base p, a new
// generation, running cleared, anchor now, a fresh sound clock with sound, else none.
void reanchor_locked(PlayerShared& shared, PlayClock& clock, double p);

// No sound clock: elapsed time comes from the monotonic clock again.
void drop_sound_clock(PlayClock& clock);

void play(PlayerShared& shared);
void pause(PlayerShared& shared);
// Lands on a frame boundary (snap_to_frame); playing or paused stays as it was.
void seek(PlayerShared& shared, double t);
// floor(t x fps + 0.000001) / fps within [0, end], never before the start of the piece under
// t; fps from media_at (30 when unknown), so the window's thread never waits on a probe.
double snap_to_frame(PlayerShared& shared, double t);
// Clamped to 0.25..4; while playing, re-anchors at the position with the new speed.
void set_speed(PlayerShared& shared, double speed);
// Clamped to 0..1, into the cell the sound output reads.
void set_volume(PlayerShared& shared, double volume);
bool is_playing(PlayerShared& shared);

// For the threads: starts the clock for `generation` when it is current and not running.
void start_clock(PlayerShared& shared, uint64_t generation);
enum class AttachResult : uint8_t { NotYet = 0, Attached = 1, OtherGeneration = 2 };
// For the sound thread: makes the sound output's clock the play clock's (state live, divisor
// `rate`) when `generation` is current and the clock runs; `under_lock` runs just before,
// under the clock lock (the output resets its clock and starts feeding there). The sink
// then hears ClockStarted.
AttachResult attach_sound_clock(PlayerShared& shared, std::shared_ptr<SoundClock> clock, uint64_t generation,
                                uint32_t rate, const std::function<void()>& under_lock = {});
// How long a thread that waits for the playhead to move `d` seconds on sleeps: at most 10 ms,
// rounded up to whole microseconds. Never zero: a wait whose deadline has passed returns
// without letting go of the clock lock, so a playhead a hair short of its mark would keep
// the lock, and with it the clock, for ever.
std::chrono::nanoseconds playhead_slice(double d);
// Waits until the playhead reaches timeline time `t` (true), or the generation changes or
// the player closes (false). Slices of 10 ms while playing; no limit while paused.
bool wait_until(PlayerShared& shared, uint64_t generation, double t);

}  // namespace larkspool
