#pragma once
// How many samples an output's ring holds, read under its lock: what the sound tests wait on.
#include <cstddef>
#include <mutex>

#include "player/sound/sound_output.h"

namespace larkspool::testing {

inline size_t ring_size(SoundOutput& out) {
  std::lock_guard held(out.shared->ring_mutex);
  return out.shared->ring.size();
}

}  // namespace larkspool::testing
