#pragma once
// Erasing a removed VOD in the background: its chat and transcript in small batches with
// progress in the job list, then, once nothing else uses the VOD, its rows and its files.
// A VOD that pieces of clips or edits use again before the erase reaches it is left alone;
// every early stop leaves it marked gone, and a later erase resumes the work.
#include <chrono>
#include <cstdint>
#include <functional>
#include <thread>

#include "apps/desktop/jobs/jobs.h"
#include "core/cancel.h"
#include "core/clock.h"
#include "core/db/library.h"
#include "core/guarded.h"

namespace larkspool::desktop {

// What an erase needs of the transcription threads: under their runs' lock, stop every run
// of the VOD with the pause reason (a cancel already asked for stays a cancel) and answer
// whether there was one; when there was none, call `when_idle` still under that lock and
// let its failure through without poisoning the lock.
using StopTranscription = std::function<bool(int64_t vod, const std::function<void()>& when_idle)>;

// Until transcription threads exist: no VOD has a run.
inline bool no_transcription_runs(int64_t, const std::function<void()>& when_idle) {
  when_idle();
  return false;
}

struct EraseScope {
  larkspool::Guarded<larkspool::Library>& library;  // the library's lock, around the write connection
  Jobs& jobs;
  const larkspool::Clock& clock;
  StopTranscription stop_transcription = no_transcription_runs;
};

inline constexpr int64_t erase_chat_batch = 1000;
inline constexpr int64_t erase_segment_batch = 333;
inline constexpr double erase_batches_share = 0.95;  // of the progress shown; the rest is the end
inline constexpr std::chrono::milliseconds erase_batch_pause{1};
inline constexpr std::chrono::milliseconds erase_runs_retry{200};
inline constexpr std::chrono::seconds erase_runs_limit{10};

// The erase lane's body, and the erase of a removed VOD about to be added again (with the
// keep-row flag clear and a fresh flag). Every early stop is a success.
void erase_vod(const EraseScope& scope, int64_t vod, bool keep_row, const larkspool::CancelFlag& cancel);

// The VOD's remaining rows and then its files. The caller holds the library's lock on `lib`
// with no transaction open: the files go only once the rows' change is committed.
void delete_vod_data(Jobs& jobs, larkspool::Library& lib, int64_t vod, bool keep_row, const larkspool::Clock& clock);

// Start-up's part of erasing: starts the erase lane as `name` (its failures logged), then
// queues, keeping no row, every VOD that no item uses. Throws when the library cannot say
// which, before anything started.
std::thread start_erase_lane(EraseScope scope, std::string_view name);

}  // namespace larkspool::desktop
