#include "apps/desktop/jobs/jobs.h"

namespace larkspool_lib {

void job_running(Jobs& jobs, size_t slot, int64_t id) { *jobs.slots.at(slot).lock() = JobReport{id}; }

void job_progress(Jobs& jobs, size_t slot, int64_t id, double progress) {
  *jobs.slots.at(slot).lock() = JobReport{id, progress};
  notify_jobs_changed(jobs);
}

void notify_jobs_changed(Jobs& jobs) {
  auto wake = jobs.wake.lock();
  if (*wake) (*wake)->try_send(JobsChanged{});
}

}  // namespace larkspool_lib
