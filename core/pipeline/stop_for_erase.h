#pragma once
// What an erase of a VOD needs of the transcription threads, for the erase lane and for an
// add that erases a removed VOD in its way: under the runs' lock, the VOD's runs are paused
// (a cancel already asked for stays a cancel) and the answer says there were some; when there
// were none, `when_idle` runs still under that lock, so that none can start meanwhile, and its
// failure comes through without poisoning the lock.
#include <cstdint>
#include <functional>
#include <memory>

#include "core/pipeline/run_control.h"

namespace larkspool {

std::function<bool(int64_t vod, const std::function<void()>& when_idle)> stop_vod_transcription(
    std::shared_ptr<WorkerRuns> runs);

}  // namespace larkspool
