#pragma once
// The jobs bar's commands: the list of background jobs, a new order for the waiting clip and
// edit jobs, and cancelling one job. They act on the lanes' queues by id only; the job list
// learns of every change through the lanes' hooks, never through an answer.
#include <cstdint>
#include <vector>

#include "apps/desktop/app_state.h"
#include "apps/desktop/jobs/job_list.h"
#include "core/json.h"

namespace larkspool::desktop {

larkspool::Json cmd_list_jobs(AppState& state);
// The named waiting jobs trade places among the positions they hold, in the order given;
// other entries and the running job stay where they are.
void cmd_reorder_jobs(AppState& state, std::vector<int64_t> ids);
void cmd_cancel_job(AppState& state, JobKind kind, int64_t id);

// The queue after reorder_jobs' rule; the same queue when nothing moves.
std::vector<int64_t> reordered_queue(const std::vector<int64_t>& queue, const std::vector<int64_t>& ids);
// Whether the id waits anywhere in the lane's queue.
bool is_job_queued(IdLane& lane, int64_t id);

}  // namespace larkspool::desktop
