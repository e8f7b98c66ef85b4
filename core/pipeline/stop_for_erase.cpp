/*
 * Builds the function an erase calls to pause a VOD's runs or, when it has none, to do its own
 * work with the runs locked.
 */
#include "core/pipeline/stop_for_erase.h"

#include <exception>

namespace larkspool {

std::function<bool(int64_t vod, const std::function<void()>& when_idle)> stop_vod_transcription(
    std::shared_ptr<WorkerRuns> runs) {
  return [runs](int64_t vod, const std::function<void()>& when_idle) {
    std::exception_ptr failed;
    bool had = false;
    {
      auto held = runs->lock();
      had = interrupt_vod_runs(*held, vod, StopReason::Pause);
      if (!had) {
        try {
          when_idle();
        } catch (...) {
          // Kept until the block has released the lock, then thrown again to the caller.
          failed = std::current_exception();
        }
      }
    }
    if (failed) std::rethrow_exception(failed);
    return had;
  };
}

}  // namespace larkspool
