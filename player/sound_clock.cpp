/*
 * Computes the sound clock's reading in seconds under its lock, letting it run past the last
 * callback by at most that callback's length.
 */
#include "player/sound_clock.h"

#include <algorithm>

namespace larkspool {

double sound_clock(const SoundClock& clock, uint32_t divisor, Clock::Mono now) {
  std::lock_guard l(clock.m);
  // A zero divisor counts as 1, which avoids dividing by zero.
  double played = double(clock.frames_played) / double(divisor == 0 ? 1 : divisor);
  if (!clock.last_callback || now < *clock.last_callback) return played;
  double since = std::chrono::duration<double>(now - *clock.last_callback).count();
  return played + std::min(since, clock.last_buffer);
}

}  // namespace larkspool
