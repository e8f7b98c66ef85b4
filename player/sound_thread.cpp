// Until the sound output is built, the player is silent: the sound thread never sets
// has_sound, so the clock runs on the monotonic clock, and it only waits for closing.
#include "player/shared.h"
#include "player/threads.h"

namespace larkspool {

void run_sound_thread(std::shared_ptr<PlayerShared> shared) {
  auto c = shared->clock.lock();
  shared->clock_wake.wait(c.lock(), [&] { return shared->closing.load(); });
}

}  // namespace larkspool
