// Stopping transcription work: a run a transcription thread holds is asked to stop with a
// reason (its thread settles the stretch when the run ends); what no thread holds is dropped
// or paused here. `WorkerRuns` is held while that is decided, so no thread takes a stretch up
// in between.
#include <algorithm>
#include <set>

#include "apps/desktop/commands/transcription/transcription.h"
#include "apps/desktop/events/vod_event.h"
#include "core/pipeline/drop_stretch.h"
#include "core/pipeline/stretches.h"

namespace larkspool::desktop {

namespace {

// Asks the VOD's runs to stop; answers their stretches.
std::set<int64_t> stop_vod_runs(larkspool::WorkerRunsState& runs, int64_t vod, StopReason reason) {
  std::set<int64_t> held;
  for (larkspool::WorkerRun& run : runs.runs)
    if (run.vod_id == vod) {
      larkspool::interrupt_worker(run.cancel, *run.control, reason);
      held.insert(run.stretch_id);
    }
  return held;
}

// The VOD's unfinished stretches that no run holds, each given to `act`, then `vod`.
template <class Act>
void stop_vod(AppState& state, const EventSink& events, int64_t vod, StopReason reason, Act&& act) {
  larkspool::run_unpoisoned(state.write_library, [&](Library& lib) {
    {
      auto runs = state.workers.worker_shared->lock();
      std::set<int64_t> held = stop_vod_runs(*runs, vod, reason);
      for (const Stretch& s : larkspool::open_stretches(lib, vod))
        if (!held.count(s.id)) act(lib, s);
    }
    send_vod(events, lib, vod);
  });
}

}  // namespace

void cancel_stretch(AppState& state, const EventSink& events, int64_t stretch) {
  larkspool::run_unpoisoned(state.write_library, [&](Library& lib) {
    std::optional<Stretch> s = larkspool::load_stretch(lib, stretch);
    if (!s) return;
    {
      auto runs = state.workers.worker_shared->lock();
      if (!larkspool::interrupt_stretch_runs(*runs, stretch, StopReason::Cancel))
        larkspool::drop_stretch(lib, lib.folders().storage, stretch);
    }
    send_vod(events, lib, s->vod_id);
  });
}

void cancel_vod(AppState& state, const EventSink& events, int64_t vod) {
  stop_vod(state, events, vod, StopReason::Cancel,
           [](Library& lib, const Stretch& s) { larkspool::drop_stretch(lib, lib.folders().storage, s.id); });
}

void pause_vod(AppState& state, const EventSink& events, int64_t vod) {
  stop_vod(state, events, vod, StopReason::Pause, [](Library& lib, const Stretch& s) {
    if (s.status == StretchStatus::Queued || s.status == StretchStatus::Ready)
      larkspool::set_stretch_status(lib, s.id, StretchStatus::Paused, s.progress, std::nullopt);
  });
}

void cmd_cancel_stretch(AppState& state, int64_t id) { cancel_stretch(state, state.events, id); }
void cmd_cancel_vod(AppState& state, int64_t id) { cancel_vod(state, state.events, id); }
void cmd_pause_vod(AppState& state, int64_t id) { pause_vod(state, state.events, id); }

}  // namespace larkspool::desktop
