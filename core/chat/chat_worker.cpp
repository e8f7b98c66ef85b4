/*
 * Works through VOD ids one after another and turns each chat download into a state in the VOD's
 * row. A backlog read once from the library runs first, then the queue. Both take the same steps:
 * load the row, publish a cancel flag, run the reader that fits the site, withdraw the flag, write
 * the outcome. A reader's error is carried as a value to that last step, so one failed VOD does
 * not stop the worker. Another thread cancels through the shared RunningChat, under its lock.
 */
#include "core/chat/chat_worker.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <optional>
#include <variant>

#include "core/chat/sliced_chat.h"
#include "core/chat/youtube_chat.h"
#include "core/db/row.h"
#include "core/log.h"
#include "core/process/tools.h"
#include "core/rows/chat_store.h"
#include "core/rows/vod_event.h"
#include "core/rows/vod_rows.h"
#include "core/sites/sites.h"
#include "core/thread.h"
#include "core/utc_time.h"

namespace larkspool {

namespace {

constexpr size_t offsets_for_estimate = 20;

// Sends `chat-progress` only when the whole percent changes; the first report always.
struct ProgressReport {
  const EventSink& events;
  int64_t vod_id;
  int64_t last = -1;
  void operator()(double fraction) {
    const double scaled = 100 * fraction;
    // NaN and values outside int64_t are caught before the cast, which is undefined for them. The
    // cast cuts toward zero, so 0.129 counts as 12.
    const int64_t percent = std::isnan(scaled)  ? 0
                            : scaled >= 9.2e18  ? INT64_MAX
                            : scaled <= -9.2e18 ? INT64_MIN
                                                : int64_t(scaled);
    if (percent == last) return;
    last = percent;
    events("chat-progress", Json::array({vod_id, fraction}));
  }
};

// The stream's start from the lines' own clock times: the median of sent_at - time.
std::optional<double> start_estimate(std::vector<double> offsets) {
  if (offsets.size() < offsets_for_estimate) return std::nullopt;
  std::sort(offsets.begin(), offsets.end());
  // The median keeps a few wrong clock times from moving the result. With 20 offsets it is the
  // mean of indexes 9 and 10, with 21 it is index 10.
  const size_t mid = offsets.size() / 2;
  return offsets.size() % 2 ? offsets[mid] : (offsets[mid - 1] + offsets[mid]) / 2;
}

using Outcome = std::variant<ChatOutcome, Error>;

void write_outcome(const ChatWorkerSetup& setup, int64_t vod_id, const Outcome& outcome,
                   std::optional<double> estimate) {
  if (const Error* e = std::get_if<Error>(&outcome)) {
    if (e->has<Canceled>()) return;  // what was stored stays for the next attempt
    log_line("chat for VOD " + std::to_string(vod_id) + ": " + e->message());
  }
  try {
    run_unpoisoned(*setup.library, [&](Library& lib) {
      if (const Error* e = std::get_if<Error>(&outcome)) {
        set_vod_chat_state(lib, vod_id, ChatState::Failed, e->message());
      } else if (std::get<ChatOutcome>(outcome) == ChatOutcome::None) {
        set_vod_chat_state(lib, vod_id, ChatState::None, std::nullopt);
      } else {
        // A failed or empty download leaves started_at alone, even when its lines gave an
        // estimate.
        if (estimate)
          lib.prepare("UPDATE vods SET started_at = ?2 WHERE id = ?1")
              .bind(1, vod_id)
              .bind(2, format_utc_time(*estimate))
              .run();
        // The resume position and the slices go in the same statement that sets done, since a
        // finished chat has nothing left to resume.
        lib.prepare(
               "UPDATE vods SET chat = 'done', chat_error = NULL, chat_resume = NULL, chat_slices = NULL WHERE id = ?1")
            .bind(1, vod_id)
            .run();
      }
      send_vod(setup.events, lib, vod_id);
    });
  } catch (const std::exception&) {
    // The VOD keeps its old state and is downloaded again at the next start.
  }
}

void download_one(const ChatWorkerSetup& setup, int64_t vod_id, Guarded<RunningChat>& running) {
  std::optional<Vod> vod;
  try {
    run_unpoisoned(*setup.library, [&](Library& lib) { vod = get_vod(lib, vod_id); });
  } catch (const std::exception&) {
    return;
  }
  // The row is read afresh for each id, so an id that waits twice is downloaded once if the first
  // run finished; a failed one runs again.
  if (!vod || vod->chat == ChatState::Done || vod->chat == ChatState::None) return;

  CancelFlag cancel = new_cancel_flag();
  *running.lock() = RunningChat{vod_id, cancel};
  ChatStore store;
  store.library = setup.library;
  store.vod_id = vod_id;
  store.notify = [&](ChatStore&) { setup.events("chat-saved", Json(vod_id)); };
  ProgressReport report{setup.events, vod_id};
  ChatProgress progress = [&](double f) { report(f); };

  Outcome outcome = ChatOutcome::None;
  try {
    const Site* site = site_for(vod->platform);
    // A platform without a site or a chat reader keeps the outcome None, which takes the VOD out
    // of later backlogs.
    switch (site ? site->chat : ChatReader::none) {
      case ChatReader::twitch:
      case ChatReader::kick:
        outcome = download_sliced_chat(setup.net, *vod, cancel, store, progress);
        break;
      case ChatReader::youtube:
        outcome = download_youtube_chat(setup.net, *vod, find_ytdlp(setup.tool_folder), setup.work_folder, cancel,
                                        store, progress);
        break;
      case ChatReader::none:
        break;
    }
  } catch (...) {
    outcome = current_as_error();
  }
  const std::optional<double> estimate = start_estimate(store.offsets);
  // Withdrawn before the outcome is written: a cancel that arrives from here on finds no flag and
  // leaves the outcome as it is.
  running.lock()->cancel.reset();
  write_outcome(setup, vod_id, outcome, estimate);
}

std::vector<int64_t> backlog(const ChatWorkerSetup& setup) {
  std::vector<int64_t> ids;
  try {
    run_unpoisoned(*setup.library, [&](Library& lib) {
      ids = db::all_rows(lib,
                         "SELECT id FROM vods JOIN vod_order o ON o.vod_id = vods.id "
                         "WHERE chat IS NULL OR chat = 'failed' ORDER BY o.position, id DESC",
                         [](const db::Row& r) { return r.i64(0); });
    });
  } catch (const std::exception&) {
    // A library that cannot be read gives an empty backlog, and the worker goes on to its queue.
    ids.clear();
  }
  return ids;
}

}  // namespace

void cancel_chat_download(Guarded<RunningChat>& running, int64_t vod_id) {
  // The lock is held from the check to the raise, so the worker cannot move on to another VOD in
  // between.
  auto held = running.lock();
  if (held->cancel && held->vod_id == vod_id) raise_flag(held->cancel);
}

void chat_download_worker(const ChatWorkerSetup& setup, Receiver<int64_t> queue, Guarded<RunningChat>& running) {
  for (int64_t id : backlog(setup)) download_one(setup, id, running);
  while (std::optional<int64_t> id = queue.recv()) download_one(setup, *id, running);
}

}  // namespace larkspool
