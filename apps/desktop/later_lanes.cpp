#include "apps/desktop/later_lanes.h"

#include "apps/desktop/footage/footage.h"
#include "apps/desktop/storyboards/storyboards.h"
#include "core/thread.h"

namespace larkspool_lib {

void start_later_lanes(AppState& state) {
  Jobs& jobs = *state.jobs;
  auto nothing = [] {};  // these lanes' changes are not in the job list
  larkspool::detach_started(jobs.videos.start(std::string(videos_thread_name), nothing, [](const VideoJob&, const larkspool::CancelFlag&) {}));

  start_footage_threads(state.shared_from_this());

  start_storyboard_work(state);
}

}  // namespace larkspool_lib
