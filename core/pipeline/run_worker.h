#pragma once
// One run of the worker program over a stretch's audio: its words are grouped into segments
// and stored after every output line with the stretch's `reached`, so the transcript grows
// while the worker runs and a run that stops resumes no later than its first unstored word.
// The cancel flag is looked at every 100 ms and before every line is used.
#include <cstdint>
#include <filesystem>
#include <optional>

#include "core/cancel.h"
#include "core/clock.h"
#include "core/db/library.h"
#include "core/pipeline/progress.h"
#include "core/pipeline/worker_command.h"

namespace larkspool {

// What a run is over, the same for a first run and its processor fallback.
struct StretchRun {
  int64_t stretch_id = 0;
  std::optional<double> duration;  // the VOD's, for the fraction of a stretch without an end
  std::filesystem::path ffmpeg;
  AudioInput audio;
  CancelFlag cancel;
  ProgressReporter* reporter = nullptr;
};

// Answers how many old segments the run's stores replaced. Errors: "That request is gone.",
// "start {worker}", "unreadable worker output", a store's database error, the worker's last
// three error lines or "worker exited with {status}", and Canceled (after the pending words
// were stored as one segment).
int64_t run_worker(Library& lib, const StretchRun& run, const WorkerOptions& options, const Clock& clock);

}  // namespace larkspool
