#include "apps/desktop/later_lanes.h"

#include "apps/desktop/video_lane.h"
#include "core/thread.h"

namespace larkspool_lib {

void start_later_lanes(AppState& state) {
  Jobs& jobs = *state.jobs;
  auto nothing = [] {};  // these lanes' changes are not in the job list
  start_video_lane(state);

  FootageState* footage = &state.footage_state;  // lives as long as the process
  larkspool::start_detached_thread(std::string(footage_thread_name), [footage] {
    larkspool::start_detached_thread(std::string(footage_tidy_thread_name), [footage] {
      std::unique_lock lock(footage->tidy_mutex);
      for (;;) footage->tidy_timer.wait_for(lock, footage_tidy_interval);
    });
    for (;;) {
      auto queue = footage->queue.lock();
      footage->queue_changed.wait(queue.lock(), [&] { return !queue->empty(); });
      queue->clear();
    }
  });

  larkspool::detach_started(jobs.storyboards.start(std::string(storyboards_thread_name), nothing, [](int64_t, const larkspool::CancelFlag&) {}));
}

}  // namespace larkspool_lib
