#pragma once
// The sound output's clock as the play clock reads it: frames the device has played, the
// length of its last callback's chunk and when that callback came. The sound output keeps it
// up to date; the play clock only reads it.
#include <cstdint>
#include <mutex>
#include <optional>

#include "core/clock.h"

namespace larkspool {

struct SoundClock {
  mutable std::mutex m;
  uint64_t frames_played = 0;
  double last_buffer = 0;  // seconds: the last callback's frames / device rate
  std::optional<Clock::Mono> last_callback;
};

// frames_played / divisor + min(now - last_callback, last_buffer); the second term is 0
// without a callback or when now is before it.
double sound_clock(const SoundClock& clock, uint32_t divisor, Clock::Mono now);

}  // namespace larkspool
