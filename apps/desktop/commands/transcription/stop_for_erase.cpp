/*
 * Builds the callback with which an erase clears transcription out of its way: a VOD with runs
 * gets them paused and the answer true, one without gets `when_idle` called and the answer false.
 */
#include "apps/desktop/commands/transcription/stop_for_erase.h"

#include <exception>

namespace larkspool_lib {

StopTranscription stop_vod_transcription(std::shared_ptr<larkspool::WorkerRuns> runs) {
  return [runs](int64_t vod, const std::function<void()>& when_idle) {
    // Kept past the locked block, so the rethrow happens after the runs' lock is released.
    std::exception_ptr failed;
    bool had = false;
    {
      auto held = runs->lock();
      had = larkspool::interrupt_vod_runs(*held, vod, larkspool::StopReason::Pause);
      if (!had) {
        try {
          when_idle();
        } catch (...) {
          failed = std::current_exception();
        }
      }
    }
    if (failed) std::rethrow_exception(failed);
    return had;
  };
}

}  // namespace larkspool_lib
