#include "apps/desktop/later_lanes.h"

#include "apps/desktop/footage/footage.h"
#include "core/thread.h"

namespace larkspool_lib {

void start_later_lanes(AppState& state) {
  Jobs& jobs = *state.jobs;
  auto nothing = [] {};  // these lanes' changes are not in the job list
  larkspool::detach_started(jobs.videos.start(std::string(videos_thread_name), nothing, [](const VideoJob&, const larkspool::CancelFlag&) {}));

  start_footage_threads(state.shared_from_this());

  larkspool::detach_started(jobs.storyboards.start(std::string(storyboards_thread_name), nothing, [](int64_t, const larkspool::CancelFlag&) {}));
}

}  // namespace larkspool_lib
