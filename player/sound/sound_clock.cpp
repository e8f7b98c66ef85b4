#include "player/sound/sound_clock.h"

#include <algorithm>
#include <cmath>

namespace larkspool {

void record_played(SoundClock& clock, uint64_t frames, uint32_t rate, Clock::Mono now, uint64_t queued) {
  std::lock_guard held(clock.m);
  clock.frames_played += frames;
  clock.last_callback = now;
  clock.last_buffer = static_cast<double>(frames) / rate;
  clock.queued = queued;
}

double sound_clock(const SoundClock& clock, uint32_t divisor, Clock::Mono now) {
  if (divisor == 0) divisor = 1;
  std::lock_guard held(clock.m);
  double extra = 0.0;
  if (clock.last_callback) {
    double elapsed = std::max(0.0, std::chrono::duration<double>(now - *clock.last_callback).count());
    // The device goes on playing what it holds after the last callback, so the clock may
    // run on through that too; without it the end of the sound would never be reached.
    const double cap = clock.last_buffer + static_cast<double>(clock.queued) / divisor;
    extra = std::isnan(cap) ? elapsed : std::min(elapsed, cap);
  }
  double heard =
      static_cast<double>(clock.frames_played) / divisor + extra - static_cast<double>(clock.queued) / divisor;
  return std::max(0.0, heard);
}

void reset_sound_clock(SoundClock& clock) {
  std::lock_guard held(clock.m);
  clock.frames_played = 0;
  clock.last_buffer = 0.0;
  clock.queued = 0;
  clock.last_callback.reset();
}

}  // namespace larkspool
