#pragma once
// The "transcribe" thread's work on one claimed ready stretch: find its audio, choose the
// device, run the worker (falling back to the processor once), finish the stretch and tidy
// its files.
#include "core/cancel.h"
#include "core/db/library.h"
#include "core/pipeline/pipeline_env.h"
#include "core/pipeline/stretches.h"

namespace larkspool {

// Success, or the error that becomes the stretch's outcome. `progress` is the pass's cell of
// the last fraction reported.
void transcribe_stretch(Library& lib, const PipelineEnv& env, const ClaimedStretch& claimed, const CancelFlag& cancel,
                        double& progress);

}  // namespace larkspool
