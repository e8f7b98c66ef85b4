/*
 * Reads file stamps and replaces a slot's whole report under its lock; a slot number out of range
 * throws from `at`.
 */
#include "apps/desktop/jobs/jobs.h"

#include <sys/stat.h>

namespace larkspool::desktop {

std::optional<FileStamp> file_stamp(const std::filesystem::path& file) {
  struct stat st;
  // `stat` follows links, so a link gets its target's stamp.
  if (::stat(file.c_str(), &st) != 0) return std::nullopt;
  return FileStamp{uintmax_t(st.st_size), int64_t(st.st_mtim.tv_sec), int64_t(st.st_mtim.tv_nsec)};
}

// Leaving progress out keeps its NaN default, which the job list shows as none.
void job_running(Jobs& jobs, size_t slot, int64_t id) { *jobs.slots.at(slot).lock() = JobReport{id}; }

void job_progress(Jobs& jobs, size_t slot, int64_t id, double progress) {
  *jobs.slots.at(slot).lock() = JobReport{id, progress};
  notify_jobs_changed(jobs);
}

void notify_jobs_changed(Jobs& jobs) {
  auto wake = jobs.wake.lock();
  if (*wake) (*wake)->try_send(JobsChanged{});
}

}  // namespace larkspool::desktop
