// Footage wanted ahead of use: the requests and the "footage" thread that downloads them one
// after the other.
#include <algorithm>

#include "apps/desktop/footage/footage.h"
#include "apps/desktop/footage/messages.h"
#include "apps/desktop/jobs/lane_table.h"
#include "core/error.h"
#include "core/log.h"
#include "core/paths/paths.h"
#include "core/pipeline/pipeline_env.h"
#include "core/text.h"
#include "core/thread.h"

namespace larkspool::desktop {

// A request equal to one still waiting is dropped. One the lane has already taken no longer
// counts, so the same stretch can be queued again while it downloads.
void request_footage(AppState& state, const std::vector<FootageRequest>& requests) {
  FootageState& f = state.jobs->footage;
  {
    auto queue = f.queue.lock();
    for (const FootageRequest& r : requests)
      if (std::find(queue->begin(), queue->end(), r) == queue->end()) queue->push_back(r);
  }
  f.queue_ready.notify_one();
}

// Waiting requests go first, then the running one. The lane moves a request from the queue to
// `current` under the queue's lock, so in this order it can't slip between the two checks; the
// other way round it could.
void forget_vod_footage(AppState& state, int64_t vod) {
  FootageState& f = state.jobs->footage;
  {
    auto queue = f.queue.lock();
    std::erase_if(*queue, [&](const FootageRequest& r) { return r.vod_id == vod; });
  }
  auto current = f.current.lock();
  if (current->request.vod_id == vod && current->cancel) larkspool::raise_flag(current->cancel);
}

void run_footage_lane(AppState& state) {
  FootageState& f = state.jobs->footage;
  sweep_footage(state, false);
  try {
    larkspool::start_detached_thread(std::string(footage_tidy_thread_name), [&state] { footage_tidy_loop(state); });
  } catch (const std::system_error&) {
    // Without it the sweeps after each download still run.
  }
  for (;;) {
    // Each request gets a fresh flag, so a cancel raised for one download can't stop the next.
    larkspool::CancelFlag cancel = larkspool::new_cancel_flag();
    FootageRequest request;
    {
      auto queue = f.queue.lock();
      f.queue_ready.wait(queue.lock(), [&] { return !queue->empty(); });
      request = queue->front();
      queue->pop_front();
      *f.current.lock() = {request, cancel};
    }
    std::optional<std::string> error;
    try {
      download_footage(state, request.vod_id, std::nullopt, cancel, {}, request.from, request.to);
    } catch (const std::exception& e) {
      // A canceled download is no error: it isn't logged, and its event goes out with a null
      // `error`, like a finished one.
      if (!larkspool::is_canceled(e)) error = larkspool::as_error(e).message();
    }
    // The request itself stays in `current`; the missing flag is what tells `forget_vod_footage`
    // that nothing is running any more.
    f.current.lock()->cancel.reset();
    sweep_footage(state, false);
    if (error)
      larkspool::log_line(
          larkspool::fill_text(larkspool::footage_texts::log_request_failed,
                               {larkspool::id_text(request.vod_id), larkspool::format_double(request.from), *error}));
    larkspool::Json payload = larkspool::Json::object();
    payload["vod_id"] = request.vod_id;
    payload["error"] = error ? larkspool::Json(*error) : larkspool::Json(nullptr);
    state.events("footage", payload);
  }
}

std::thread start_footage_lane(AppState& state, std::string_view name) {
  // The state lives as long as the process; the thread keeps it alive all the same.
  return larkspool::start_thread(std::string(name), [held = state.shared_from_this()] { run_footage_lane(*held); });
}

}  // namespace larkspool::desktop
