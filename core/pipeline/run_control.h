#pragma once
// How running transcription work is asked to stop. The two transcription threads and every
// command that pauses, cancels, deletes or clears share one `WorkerRuns`: the runs in
// progress and a hold that keeps the threads from taking new work. A stop sets the run's
// reason and its cancel flag; the run's thread reads the reason once, when the stretch ends,
// under the `WorkerRuns` mutex, so a stop is either seen by the ending stretch or comes after
// its entry is gone.
//
// Lock order: core/lock_order.h (WorkerRuns, and a run's RunControl under it).
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "core/cancel.h"
#include "core/guarded.h"

namespace larkspool {

// Ordered: a cancel is never turned back into a pause.
enum class StopReason { Pause, Cancel };

using RunControl = Guarded<std::optional<StopReason>>;

struct WorkerRun {
  CancelFlag cancel = new_cancel_flag();
  std::shared_ptr<RunControl> control = std::make_shared<RunControl>(LockRank::run_control);
  int64_t stretch_id = 0;  // 0: the VOD's peaks being made, which hold no stretch
  int64_t vod_id = 0;
};

struct WorkerRunsState {
  std::vector<WorkerRun> runs;  // in the order they were claimed
  bool held = true;             // while set, neither thread takes new work
};
template <>
inline constexpr LockRank lock_rank<WorkerRunsState> = LockRank::worker_runs;
using WorkerRuns = Guarded<WorkerRunsState>;

// Stores the larger of the stored reason and `reason`, then raises the flag, both under the
// control's mutex.
void interrupt_worker(const CancelFlag& cancel, RunControl& control, StopReason reason);

// Called under the `WorkerRuns` mutex: interrupt the runs of one stretch or of one VOD;
// answers whether there was one.
bool interrupt_stretch_runs(WorkerRunsState& runs, int64_t stretch_id, StopReason reason);
bool interrupt_vod_runs(WorkerRunsState& runs, int64_t vod_id, StopReason reason);

}  // namespace larkspool
