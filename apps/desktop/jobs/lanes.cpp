/*
 * Queue edits for the id lanes, all made inside `change`, whose answer decides whether the lane's
 * thread and the hook are called. Cancelling only raises the running job's flag under the lock;
 * the body has to notice it, and the lane's thread clears the job when the body returns.
 */
#include "apps/desktop/jobs/lanes.h"

#include <algorithm>

#include "core/log.h"

namespace larkspool::desktop {
namespace texts = larkspool::jobs_texts;

void enqueue_job(IdLane& lane, int64_t id) {
  lane.change([&](LaneState<int64_t>& s) {
    if (std::find(s.queue.begin(), s.queue.end(), id) != s.queue.end()) return LaneChange::none;
    s.queue.push_back(id);
    return LaneChange::added;
  });
}

void stop_running_job(IdLane& lane, int64_t id) {
  auto s = lane.lock();
  if (s->current && s->current->item == id) larkspool::raise_flag(s->current->cancel);
}

void urge(IdLane& lane, int64_t id) {
  lane.change([&](LaneState<int64_t>& s) {
    // Urging 8 in the queue 3, 5, 8 gives 8, 3, 5. A running id whose flag is already raised is
    // pushed again, since that run is being cancelled.
    auto at = std::find(s.queue.begin(), s.queue.end(), id);
    if (at != s.queue.end()) {
      s.queue.erase(at);
      s.queue.push_front(id);
      return LaneChange::moved;
    }
    if (s.current && s.current->item == id && !larkspool::is_set(s.current->cancel)) return LaneChange::none;
    s.queue.push_front(id);
    return LaneChange::added;
  });
}

bool urge_queued(IdLane& lane, int64_t id) {
  bool moved = false;
  lane.change([&](LaneState<int64_t>& s) {
    auto at = std::find(s.queue.begin(), s.queue.end(), id);
    if (at == s.queue.end()) return LaneChange::none;
    s.queue.erase(at);
    s.queue.push_front(id);
    moved = true;
    return LaneChange::moved;
  });
  return moved;
}

namespace {
bool drop_queued(IdLane& lane, int64_t vod) {
  bool removed = false;
  lane.change([&](LaneState<int64_t>& s) {
    auto kept = std::remove(s.queue.begin(), s.queue.end(), vod);
    removed = kept != s.queue.end();
    s.queue.erase(kept, s.queue.end());
    return removed ? LaneChange::moved : LaneChange::none;
  });
  return removed;
}
}  // namespace

bool remove_queued_job(IdLane& lane, int64_t id) {
  // An id both queued and running loses only its queue entry here; the running job goes on.
  if (drop_queued(lane, id)) return true;
  auto s = lane.lock();
  if (s->current && s->current->item == id) larkspool::raise_flag(s->current->cancel);
  return false;
}

void cancel_storyboard(IdLane& lane, int64_t vod) {
  // Dropping comes before the look at the running job: the other way round, a queued job could
  // start in between and keep its flag down.
  drop_queued(lane, vod);
  auto s = lane.lock();
  if (s->current && s->current->item == vod) larkspool::raise_flag(s->current->cancel);
}

void stop_storyboard_and_wait(IdLane& lane, int64_t vod, const larkspool::Clock& clock) {
  drop_queued(lane, vod);
  const auto deadline = clock.now() + storyboard_stop_limit;
  {
    auto s = lane.lock();
    for (;;) {
      if (!s->current || s->current->item != vod) return;
      larkspool::raise_flag(s->current->cancel);
      // The cast below drops fractions, so 0.4 ms left would be a zero wait; the added millisecond
      // keeps the loop from spinning.
      auto left = deadline - clock.now();
      if (left <= decltype(left)::zero()) break;
      // The deadline is the clock's; the wait is sliced so that a test clock moved
      // from outside is seen.
      lane.wait_for_change(
          s, std::min(std::chrono::duration_cast<std::chrono::milliseconds>(left) + std::chrono::milliseconds(1),
                      larkspool::cancel_poll_interval));
    }
  }
  // Reached only at the deadline, with the lock released; the job may still be running when this
  // returns.
  larkspool::log_line(larkspool::fill_text(texts::storyboard_still_reading, {std::to_string(vod)}));
}

}  // namespace larkspool::desktop
