#pragma once
// Processor or graphics card, chosen again before every run: the graphics card only when the
// setting asks for it and the add-on, its model, its worker, a card and enough free memory
// are all there; otherwise the processor, with a note that tells the user why. A failed
// graphics-card run is followed once by a processor run from where it stopped.
#include <cstdint>
#include <optional>
#include <string>

#include "core/db/library.h"
#include "core/library_folders.h"
#include "core/pipeline/pipeline_env.h"
#include "core/pipeline/run_worker.h"
#include "core/pipeline/worker_command.h"

namespace larkspool {

inline constexpr std::string_view cpu_worker_name = "larkspool-worker";
inline constexpr std::string_view cuda_worker_name = "larkspool-worker-cuda";

struct DevicePlan {
  WorkerOptions first;
  std::optional<WorkerOptions> fallback;  // the processor's, when `first` is the card's
  std::optional<std::string> note;        // for the VOD; none clears it
};

// The batch the card's free memory allows, none below 3500 MiB.
std::optional<uint64_t> batch_for_free_memory(uint64_t free_mib);

// Error "transcription worker" over the lookup's error when the processor worker is missing.
DevicePlan choose_device(const LibraryFolders& folders, const PipelineEnv& env);

// After a failed graphics-card run that was not canceled: the log line, the note and the
// stretch's model, then the processor run, whose result is the outcome.
int64_t gpu_fallback(const Error& failure, Library& lib, int64_t vod, const StretchRun& run, const DevicePlan& plan,
                     const PipelineEnv& env);

}  // namespace larkspool
