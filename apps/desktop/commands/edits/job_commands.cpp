/*
 * Lists the background jobs, reorders the waiting clip queue and cancels one job by its kind.
 * Queue edits run as callbacks inside a lane's change(), which answer LaneChange::moved only when
 * the queue really differs. A running job is not removed but told to stop, by raising its flag
 * under a separate lock() of the lane. Receive jobs sit in a shared list instead of a lane, so
 * cancelling one announces the change itself.
 */
#include "apps/desktop/commands/edits/job_commands.h"

#include <algorithm>
#include <map>

#include "apps/desktop/lanes/clip_lane.h"
#include "apps/desktop/runtime.h"

namespace larkspool::desktop {

larkspool::Json cmd_list_jobs(AppState& state) {
  return TaskRuntime::get().blocking(
      [&] { return serialize_jobs(job_list_snapshot(*state.jobs, state.read_library, state.receive_jobs)); });
}

// Only the slots held by named ids are refilled. With queue {1,2,3,4} and ids {4,2}, the slots are
// 1 and 3, the named jobs sort to {4,2}, and the result is {1,4,3,2}. Ids that are not in the
// queue are ignored, and a repeated id counts at its first place because emplace keeps the earlier
// entry.
std::vector<int64_t> reordered_queue(const std::vector<int64_t>& queue, const std::vector<int64_t>& ids) {
  std::map<int64_t, size_t> place;  // each id's first place in `ids`
  for (size_t i = 0; i < ids.size(); ++i) place.emplace(ids[i], i);
  std::vector<size_t> at;
  for (size_t i = 0; i < queue.size(); ++i)
    if (place.contains(queue[i])) at.push_back(i);
  std::vector<int64_t> named;
  for (size_t i : at) named.push_back(queue[i]);
  std::stable_sort(named.begin(), named.end(), [&](int64_t a, int64_t b) { return place[a] < place[b]; });
  std::vector<int64_t> out = queue;
  for (size_t k = 0; k < at.size(); ++k) out[at[k]] = named[k];
  return out;
}

void cmd_reorder_jobs(AppState& state, std::vector<int64_t> ids) {
  state.jobs->clips.change([&](LaneState<int64_t>& s) {
    std::vector<int64_t> queue(s.queue.begin(), s.queue.end());
    std::vector<int64_t> sorted = reordered_queue(queue, ids);
    if (sorted == queue) return LaneChange::none;
    s.queue.assign(sorted.begin(), sorted.end());
    return LaneChange::moved;
  });
}

bool is_job_queued(IdLane& lane, int64_t id) {
  return lane.inspect(
      [&](const LaneState<int64_t>& s) { return std::find(s.queue.begin(), s.queue.end(), id) != s.queue.end(); });
}

namespace {

// The queue is searched before the current job; in the reverse order, a job that started between
// the two steps would be missed.
void cancel_clip_job(AppState& state, int64_t id) {
  IdLane& lane = state.jobs->clips;
  bool removed = false;
  lane.change([&](LaneState<int64_t>& s) {
    removed = std::erase(s.queue, id) > 0;
    return removed ? LaneChange::moved : LaneChange::none;
  });
  bool running = false;
  {
    auto s = lane.lock();
    if (s->current && s->current->item == id) {
      running = true;
      larkspool::raise_flag(s->current->cancel);
      state.jobs->canceled_clips.lock()->insert(id);  // the lane settles the row when the job ends
    }
  }
  // A running job is left for the lane to settle even if the same id was also taken from the
  // queue. The note is made after both uses of the lane's lock have ended.
  if (!running && removed) note_job_canceled(state, id);
}

// Jobs are matched by VOD, so every waiting erase of that VOD goes at once.
void cancel_erase_job(AppState& state, int64_t vod) {
  JobLane<EraseJob>& lane = state.jobs->erase;
  lane.change([&](LaneState<EraseJob>& s) {
    size_t n = std::erase_if(s.queue, [&](const EraseJob& j) { return j.vod == vod; });
    return n > 0 ? LaneChange::moved : LaneChange::none;
  });
  auto s = lane.lock();
  if (s->current && s->current->item.vod == vod) larkspool::raise_flag(s->current->cancel);
}

// The flag is set before the list drops its pointer; whoever still shares the job sees it. The
// notification waits until the list's lock is released, and an unknown id sends none.
void cancel_receive_job(AppState& state, int64_t id) {
  bool found = false;
  {
    auto list = state.receive_jobs.lock();
    std::erase_if(*list, [&](const std::shared_ptr<ReceiveJob>& j) {
      if (j->id != id) return false;
      j->cancelled.store(true);  // its sink's next write stops the copy
      found = true;
      return true;
    });
  }
  if (found) notify_jobs_changed(*state.jobs);
}

}  // namespace

void cmd_cancel_job(AppState& state, JobKind kind, int64_t id) {
  switch (kind) {
    case JobKind::clip:
    case JobKind::edit:
      cancel_clip_job(state, id);
      return;  // one queue: the kind is not looked at
    // For this kind the id is the VOD's, not a job's own.
    case JobKind::erase:
      cancel_erase_job(state, id);
      return;
    case JobKind::receive:
      cancel_receive_job(state, id);
      return;
  }
}

}  // namespace larkspool::desktop
