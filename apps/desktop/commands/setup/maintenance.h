#pragma once
// What the maintenance jobs (tool setup, yt-dlp update, GPU add-on, cache repair) share: the
// busy bytes taken by compare-and-swap from 0 and never waited on, where a job's events go,
// and the hold that keeps the transcription threads from taking new work while files go.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "apps/desktop/app_state.h"
#include "core/setup/tools.h"
#include "shell/app.h"

namespace larkspool::desktop {

// Takes the busy byte from 0 to `to`; answers what it held.
uint8_t take_busy(std::atomic<uint8_t>& state, uint8_t to);

// The job's own sink when one is set, else the page's (the state's).
larkspool::EventSink job_events(const SetupJob& job, const larkspool::EventSink& page);

// An installing job on a thread of its own. Clears the cancel flag, takes the busy byte
// from 0 to 1 (held by its own run already: nothing more; by another job: `busy_text`),
// empties the progress slot and starts `thread` running `work` with an emitter of
// `progress_event`. At the end the slot is emptied and the byte put back before
// `done_event` says null (success or cancel) or the failure's text, so an answer to it never
// finds the job still running. When no thread starts the byte goes back at once and the
// failure is thrown.
struct JobThread {
  std::string_view busy_text;
  std::string thread, progress_event, done_event;
};
void start_install_job(const SetupJob& job, const larkspool::EventSink& page, larkspool::SetupRun run,
                       const JobThread& names, void (*work)(const larkspool::SetupRun&));

// Sets the hold; answers the stretch ids of the runs in progress, in their order.
std::vector<int64_t> hold_workers(AppState& state);
// Clears the hold, then wakes both transcription threads.
void release_workers(AppState& state);

}  // namespace larkspool::desktop
