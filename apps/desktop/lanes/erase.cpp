/*
 * Erases the data of a VOD that no piece uses: chat and segment rows in batches, then, once no
 * transcription of it runs, the rest of its rows and its files. Each step takes the library's lock
 * for itself and asks still_wanted again, so a piece that takes up the VOD in between stops the
 * erase. Rows deleted by then are not brought back. start_erase_lane queues the VODs without
 * pieces at start, which also picks up erases that were cut short.
 */
#include "apps/desktop/lanes/erase.h"
#include "core/files.h"

#include <algorithm>
#include <system_error>

#include "apps/desktop/app_state.h"
#include "apps/desktop/jobs/messages.h"
#include "core/clips/read.h"
#include "core/clips/repoint.h"
#include "core/error.h"
#include "core/log.h"
#include "core/media/peaks.h"
#include "core/paths/paths.h"
#include "core/pipeline/stop_for_erase.h"
#include "core/rows/vod_erase.h"
#include "core/rows/vod_rows.h"
#include "core/rows/vod_tables.h"
#include "core/text.h"

namespace larkspool::desktop {
namespace fs = std::filesystem;

namespace {
// False once the VOD is gone from the library or pieces use it again.
bool still_wanted(const Library& lib, int64_t vod) {
  return larkspool::get_vod(lib, vod) && larkspool::vod_piece_count(lib, vod) <= 0;
}

// Runs f on the write connection under the library's lock.
template <class F>
void with_library(const EraseScope& scope, F&& f) {
  auto lib = scope.library.lock();
  f(*lib);
}

}  // namespace

void erase_vod(const EraseScope& scope, int64_t vod, bool keep_row, const larkspool::CancelFlag& cancel) {
  job_running(scope.jobs, erase_slot, vod);
  bool wanted = true;
  int64_t total = 0;
  with_library(scope, [&](Library& lib) {
    wanted = still_wanted(lib, vod);
    if (!wanted) return;
    larkspool::in_transaction(lib, [&](Library& l) {
      larkspool::mark_vod_gone(l, vod);
      total = larkspool::count_vod_rows(l, VodTable::Chat, vod) + larkspool::count_vod_rows(l, VodTable::Segments, vod);
    });
  });
  if (!wanted) return;
  // A VOD without rows would otherwise make the progress divide by zero.
  total = std::max<int64_t>(total, 1);

  for (int64_t done = 0;;) {
    int64_t deleted = 0;
    with_library(scope, [&](Library& lib) {
      wanted = still_wanted(lib, vod);
      if (!wanted) return;
      deleted = larkspool::delete_vod_rows_batch(lib, VodTable::Chat, vod, erase_chat_batch);
      // Segments are touched only when no chat row is left, so 0 here means both tables are done.
      if (deleted == 0) deleted = larkspool::delete_vod_rows_batch(lib, VodTable::Segments, vod, erase_segment_batch);
    });
    if (!wanted) return;
    if (deleted == 0) break;
    done += deleted;
    // With 2000 rows counted and 500 deleted, a quarter of erase_batches_share is reported. The
    // cap covers rows added after the count.
    job_progress(scope.jobs, erase_slot, vod, std::min(double(done) / double(total), 1.0) * erase_batches_share);
    if (larkspool::is_set(cancel)) return;
    // Slept without the lock, so other work gets at the library between batches.
    scope.clock.sleep_for(erase_batch_pause);
  }

  stop_storyboard_and_wait(scope.jobs.storyboards, vod, scope.clock);
  const auto t0 = scope.clock.now();
  for (;;) {
    bool runs = false;
    with_library(scope, [&](Library& lib) {
      // The deletion is handed over as a callback, and a true answer means a transcription still
      // runs and the loop must ask again. The library's lock is held throughout, so no piece can
      // be added between the check and the deletion.
      runs = scope.stop_transcription(vod, [&] {
        if (still_wanted(lib, vod)) delete_vod_data(scope.jobs, lib, vod, keep_row, scope.clock);
      });
    });
    if (!runs) return;
    with_library(scope, [&](Library& lib) { wanted = still_wanted(lib, vod); });
    if (!wanted || larkspool::is_set(cancel) || scope.clock.now() - t0 > erase_runs_limit) return;
    scope.clock.sleep_for(erase_runs_retry);
  }
}

void delete_vod_data(Jobs& jobs, Library& lib, int64_t vod, bool keep_row, const larkspool::Clock& clock) {
  // The files go right after this function's own commit. Inside an outer transaction a rollback
  // could bring back rows whose files are gone.
  if (lib.in_transaction()) throw larkspool::Error("erase a VOD's data inside an open transaction");
  std::optional<fs::path> received;
  // Read before the row is deleted, since afterwards nothing names the received file.
  if (auto v = larkspool::get_vod(lib, vod); v && v->received && v->source_path) received = fs::path(*v->source_path);

  larkspool::in_transaction(lib, [&](Library& l) {
    // The pieces are counted once more inside the transaction; a VOD in use keeps its row even
    // when keep_row is false.
    if (!keep_row && larkspool::vod_piece_count(l, vod) <= 0) larkspool::delete_vod_row(l, vod);
    else larkspool::clear_gone_vod(l, vod);
  });

  // The rows no longer name these files.
  const larkspool::LibraryFolders& folders = lib.folders();
  larkspool::remove_vod_work_files(folders.storage, vod);
  larkspool::remove_vod_media_files(folders.storage, vod);
  if (received) larkspool::remove_quietly(*received);
  larkspool::remove_vod_thumbs(larkspool::thumbs_folder(folders), vod);
  larkspool::remove_quietly(larkspool::peaks_file_path(larkspool::peaks_folder(folders), vod));
  // Cancelled before its files are removed, so that it does not write new ones behind the removal.
  cancel_storyboard(jobs.storyboards, vod);
  larkspool::remove_vod_storyboards(larkspool::storyboards_folder(folders), vod);
  for (const auto& f : larkspool::vod_footage_files(larkspool::footage_folder(folders), vod))
    larkspool::remove_quietly(f.path);
  larkspool::remove_quietly(larkspool::footage_info_path(folders.storage, vod));

  larkspool::optimize_search_tables(lib, clock);
}

std::thread start_erase_lane(EraseScope scope, std::string_view name) {
  std::vector<int64_t> unused;
  with_library(scope, [&](Library& lib) { unused = larkspool::vods_without_pieces(lib); });
  Jobs& jobs = scope.jobs;
  std::thread lane = jobs.erase.start(
      std::string(name), [&jobs] { notify_jobs_changed(jobs); },
      [scope](const EraseJob& job, const larkspool::CancelFlag& cancel) {
        // Caught per job, so one VOD that fails does not end the lane for those behind it.
        try {
          erase_vod(scope, job.vod, job.keep_row, cancel);
        } catch (const std::exception& e) {
          larkspool::log_line(larkspool::fill_text(larkspool::jobs_texts::erase_failed,
                                                   {std::to_string(job.vod), larkspool::as_error(e).message()}));
        }
      });
  for (int64_t vod : unused) enqueue_keyed_job(jobs.erase, EraseJob{vod, false});
  return lane;
}

std::thread start_erase_lane(AppState& state, std::string_view name) {
  return start_erase_lane(EraseScope{state.write_library, *state.jobs, *state.clock,
                                     larkspool::stop_vod_transcription(state.workers.worker_shared)},
                          name);
}

}  // namespace larkspool::desktop
