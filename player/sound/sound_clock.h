#pragma once
// How far the sound has played, for the play clock to follow while sound plays: the frames
// the device took, moved on smoothly with real time between its callbacks but never by more
// than the last callback's sound (and what the device still holds), so the clock stops soon
// after the device stops asking or the sound runs dry. What the device still holds unheard
// is taken off, or pictures would lead the sound by the device's buffer.
#include <cstdint>
#include <mutex>
#include <optional>

#include "core/clock.h"

namespace larkspool {

struct SoundClock {
  mutable std::mutex m;
  uint64_t frames_played = 0;  // taken from the ring since the last reset
  double last_buffer = 0;      // seconds of sound in the last callback that took any
  uint64_t queued = 0;         // frames handed to the device and not heard yet, at that callback
  std::optional<Clock::Mono> last_callback;
};

// A callback at `now` took `frames` frames at `rate`; `queued` of the frames handed to the
// device so far (these included) were not heard yet.
void record_played(SoundClock& clock, uint64_t frames, uint32_t rate, Clock::Mono now, uint64_t queued = 0);
// Seconds of sound heard by `now` since the last reset: frames_played / divisor, less what
// the device still held, plus the time since the last callback up to last_buffer and what
// the device held.
double sound_clock(const SoundClock& clock, uint32_t divisor, Clock::Mono now);
void reset_sound_clock(SoundClock& clock);

}  // namespace larkspool
