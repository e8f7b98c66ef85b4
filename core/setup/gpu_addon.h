#pragma once
// The GPU add-on: the CUDA build of the speech library's runtime and NVIDIA's libraries,
// assembled in gpu.partial and renamed to gpu once its marker is written, then the fp16
// model. A failure or cancel while assembling deletes gpu.partial; the model keeps its
// staging folder, so a new run fetches only the model files still missing.
#include <filesystem>

#include "core/paths/layout.h"
#include "core/setup/tools.h"

namespace larkspool {

// Installs whatever of the add-on and the fp16 model is missing; `run.wake_workers` unused.
void install_gpu_addon(const SetupRun& run);

}  // namespace larkspool
