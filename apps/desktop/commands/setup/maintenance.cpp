/*
 * Keeps maintenance jobs from overlapping and runs the installing ones. A job owns its busy byte
 * from `take_busy` until the byte is stored back to 0, which `end_job` does for an install and the
 * caller does for other work. The worker hold is separate and has to be released by whoever set
 * it.
 */
#include "apps/desktop/commands/setup/maintenance.h"

#include "core/error.h"
#include "core/thread.h"

namespace larkspool::desktop {

uint8_t take_busy(std::atomic<uint8_t>& state, uint8_t to) {
  // A failed exchange writes the byte's value into `was`; a successful one leaves it 0. So 0 means
  // taken, and a byte at 2 answers 2 and stays 2.
  uint8_t was = 0;
  state.compare_exchange_strong(was, to);
  return was;
}

larkspool::EventSink job_events(const SetupJob& job, const larkspool::EventSink& page) {
  return job.events ? job.events : page;
}

namespace {

void end_job(const SetupJob& job, const larkspool::EventSink& events, const std::string& done_event,
             const std::function<void()>& work) {
  larkspool::Json done = nullptr;
  try {
    work();
  } catch (const std::exception& e) {
    if (!larkspool::is_canceled(e)) done = larkspool::as_error(e).message();
  }
  *job.progress->lock() = std::nullopt;
  job.state->store(0);
  events(done_event, done);
}

}  // namespace

void start_install_job(const SetupJob& job, const larkspool::EventSink& page, larkspool::SetupRun run,
                       const JobThread& names, void (*work)(const larkspool::SetupRun&)) {
  job.cancel->store(false);
  const uint8_t was = take_busy(*job.state, 1);
  if (was == 1) return;
  if (was == 2) throw larkspool::Error(std::string(names.busy_text));
  *job.progress->lock() = std::nullopt;
  larkspool::EventSink events = job_events(job, page);
  // Everything is captured by value because the thread outlives this call.
  std::function<void()> body = [run = std::move(run), job, events, names, work]() mutable {
    larkspool::ProgressEmitter progress(events, names.progress_event, job.progress, run.env->clock);
    // The emitter lives on the thread's stack, so the pointer is good only while `work` runs.
    run.progress = &progress;
    end_job(job, events, names.done_event, [&] { work(run); });
  };
  try {
    if (job.start) job.start(std::move(body));
    else larkspool::start_detached_thread(names.thread, std::move(body));
  } catch (...) {
    // The body never ran, so `end_job` will not free the byte.
    job.state->store(0);
    throw;
  }
}

std::vector<int64_t> hold_workers(AppState& state) {
  // The hold and the list share one lock, so no run can begin unseen between them.
  auto runs = state.workers.worker_shared->lock();
  runs->held = true;
  std::vector<int64_t> ids;
  for (const auto& r : runs->runs) ids.push_back(r.stretch_id);
  return ids;
}

void release_workers(AppState& state) { larkspool::release_worker_hold(*state.workers.threads.lock()); }

}  // namespace larkspool::desktop
