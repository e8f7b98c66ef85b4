/*
 * Asks running work to stop by storing a reason and raising a cancel flag, for one run or for the
 * runs of a stretch or VOD. The matching functions take the state the caller has already locked
 * and lock each matching run's control under it.
 */
#include "core/pipeline/run_control.h"

#include <algorithm>

namespace larkspool {

void interrupt_worker(const CancelFlag& cancel, RunControl& control, StopReason reason) {
  auto held = control.lock();
  *held = *held ? std::max(**held, reason) : reason;
  raise_flag(cancel);
}

namespace {
template <class Match>
bool interrupt_matching(WorkerRunsState& state, StopReason reason, Match&& match) {
  bool found = false;
  for (WorkerRun& run : state.runs) {
    if (!match(run)) continue;
    interrupt_worker(run.cancel, *run.control, reason);
    found = true;
  }
  return found;
}
}  // namespace

bool interrupt_stretch_runs(WorkerRunsState& state, int64_t stretch_id, StopReason reason) {
  return interrupt_matching(state, reason, [&](const WorkerRun& r) { return r.stretch_id == stretch_id; });
}

bool interrupt_vod_runs(WorkerRunsState& state, int64_t vod_id, StopReason reason) {
  return interrupt_matching(state, reason, [&](const WorkerRun& r) { return r.vod_id == vod_id; });
}

}  // namespace larkspool
