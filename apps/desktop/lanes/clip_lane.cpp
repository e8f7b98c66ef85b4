// The clip lane: clips and edits to cut. Cutting comes with the lane's own work; until then
// a taken job leaves its render waiting, and the next start queues it again.
#include "apps/desktop/app_state.h"
#include "apps/desktop/jobs/lane_table.h"
#include "core/clips/read.h"

namespace larkspool_lib {

std::thread start_clip_lane(AppState& state, std::string_view name) {
  std::thread lane = state.jobs->clips.start(std::string(name), [jobs = state.jobs] { notify_jobs_changed(*jobs); },
                                             [](int64_t, const larkspool::CancelFlag&) {});
  std::vector<int64_t> to_cut;
  {
    auto lib = state.write_library.lock();
    for (const auto& clip : larkspool::bar_clips_to_cut(*lib)) to_cut.push_back(clip.id);
  }
  for (int64_t id : to_cut) push_job(state.jobs->clips, id);
  return lane;
}

}  // namespace larkspool_lib
