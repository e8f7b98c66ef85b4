// The "preview" thread: reads pictures ahead into the preview slot's cursor, up to its target
// and within the cache's byte limit, so a scrub or a later start of playback finds them.
#include <cmath>
#include <thread>

#include "player/shared.h"
#include "player/threads.h"

namespace larkspool {

namespace {
bool wants_more(const PictureCursor& c) {
  return (c.cache.empty() || c.cache.back()->time < c.target - 1e-6) && c.bytes < picture_cache_limit;
}
}  // namespace

void run_preview_thread(std::shared_ptr<PlayerShared> shared) {
  auto slot = shared->preview.lock();
  for (;;) {
    if (shared->closing) {
      slot->cursor.reset();
      return;
    }
    if (slot->cursor && wants_more(*slot->cursor)) {
      if (auto picture = slot->cursor->decoder.try_recv()) {
        cache_preview_frame(*slot->cursor, std::move(*picture));
        continue;
      }
      // Nothing ready (or the decoder ended): look again in a moment.
      slot.lock().unlock();
      // Real time: a test's manual clock must not move because this thread polls.
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
      slot.lock().lock();
      continue;
    }
    const uint64_t seen = slot->wakes;
    shared->preview_wake.wait(slot.lock(), [&] { return slot->wakes != seen; });
  }
}

}  // namespace larkspool
