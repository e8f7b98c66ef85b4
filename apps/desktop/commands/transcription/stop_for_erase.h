#pragma once
// What an erase needs of the transcription threads, for the erase lane and for an add that
// erases a removed VOD in its way: the VOD's runs are paused, or, when it has none, the erase
// goes on under the runs' lock so that none can start meanwhile.
#include <memory>

#include "apps/desktop/jobs/erase.h"
#include "core/pipeline/run_control.h"

namespace larkspool_lib {

StopTranscription stop_vod_transcription(std::shared_ptr<larkspool::WorkerRuns> runs);

}  // namespace larkspool_lib
