// Putting transcription work in line: a new stretch, paused and failed ones again, the gaps
// no done stretch covers, and a finished VOD over again.
#include <algorithm>
#include <cmath>
#include <filesystem>
#include <limits>

#include "apps/desktop/commands/transcription/transcription.h"
#include "apps/desktop/events/vod_event.h"
#include "apps/desktop/messages.h"
#include "core/paths/paths.h"
#include "core/pipeline/stretches.h"
#include "core/rows/messages.h"
#include "core/rows/vod_rows.h"

namespace larkspool::desktop {

namespace texts = larkspool::desktop_texts;
namespace fs = std::filesystem;

namespace {

// Under the library's lock: the change, then `vod`, then the transcription threads' wake.
template <class F>
void change_and_wake(AppState& state, const EventSink& events, int64_t vod, F&& change) {
  // A change that answers false ends here with neither event nor wake, and one that throws skips
  // both as well.
  larkspool::run_unpoisoned(state.write_library, [&](Library& lib) {
    if (!change(lib)) return;
    send_vod(events, lib, vod);
    larkspool::wake_worker(state.workers.threads.lock()->wakers);
  });
}

// With the error code passed in, a path that can't be examined reads as no file instead of
// throwing.
bool is_file_there(const fs::path& p) {
  std::error_code ec;
  return fs::is_regular_file(p, ec);
}

// Work that is in line or under way. Paused, failed and done stretches are not active.
bool is_active(StretchStatus s) {
  return s == StretchStatus::Queued || s == StretchStatus::Downloading || s == StretchStatus::Ready ||
         s == StretchStatus::Transcribing;
}

// The stretches that cover what no done stretch (or stretch's reached part) covers yet.
void queue_gaps(const Library& lib, int64_t vod) {
  // Walks the covered ranges in order of start and plans each hole before them. With 0 to 100 and
  // 160 to 300 covered in a VOD of 400 seconds, it queues 100 to 160 and then 300 to the open end.
  std::optional<larkspool::Vod> v = larkspool::get_vod(lib, vod);
  if (!v) return;
  // Holes of half a second or less are left alone, so rounding at the edges of stretches queues no
  // tiny work.
  constexpr double slack = 0.5;
  std::vector<std::pair<double, std::optional<double>>> planned;
  double cursor = 0;
  for (auto [start, end] : larkspool::transcribed_ranges(larkspool::vod_stretches(lib, vod))) {
    if (start > cursor + slack) planned.emplace_back(cursor, start);
    // The cursor only moves forward: a range that lies inside an earlier one must not pull it
    // back, or covered time would be queued again.
    if (end > cursor) cursor = end;
  }
  // An unknown duration counts as endless, so the tail is then queued whatever is covered. With a
  // duration of 300.4 and cover up to 300, nothing is added.
  if (cursor + slack < v->duration.value_or(std::numeric_limits<double>::infinity()))
    planned.emplace_back(cursor, std::nullopt);
  for (auto [start, end] : planned) larkspool::add_stretch(lib, vod, start, end);
}

}  // namespace

larkspool::Json queue_stretch(AppState& state, const EventSink& events, int64_t vod, double start,
                              std::optional<double> end) {
  Stretch stretch;
  larkspool::run_unpoisoned(state.write_library, [&](Library& lib) {
    std::optional<larkspool::Vod> v = larkspool::get_vod(lib, vod);
    // A VOD that is no longer listed is refused just like one that doesn't exist.
    if (!v || !v->listed) throw Error(std::string(larkspool::rows_texts::vod_gone));
    // The finite test is needed beside the comparison, since NaN is not below zero and would pass.
    if (!std::isfinite(start) || start < 0) throw Error(std::string(texts::stretch_empty));
    // An end equal to the start is refused too; no end at all means up to the VOD's end.
    if (end && (!std::isfinite(*end) || !(*end > start))) throw Error(std::string(texts::stretch_empty));
    // Checked only when a duration above zero is known. An end beyond the duration isn't refused
    // here.
    if (v->duration && *v->duration > 0 && start >= *v->duration) throw Error(std::string(texts::stretch_past_end));
    stretch = larkspool::add_stretch(lib, vod, start, end);
    send_vod(events, lib, vod);
    larkspool::wake_worker(state.workers.threads.lock()->wakers);
  });
  return larkspool::stretch_json(stretch);
}

void requeue_stretches(const Library& lib, int64_t vod, const std::vector<StretchStatus>& statuses) {
  std::vector<Stretch> open = larkspool::open_stretches(lib, vod);
  // Gaps are looked for only when nothing at all is unfinished. If there are open stretches but
  // none has a listed status, nothing changes.
  if (open.empty()) return queue_gaps(lib, vod);
  std::optional<std::string> audio = larkspool::vod_audio_path(lib, vod);
  // The VOD's own audio file makes each of its stretches ready; without it a stretch depends on
  // its own audio. A recorded path whose file is gone doesn't count.
  bool vod_audio = audio && is_file_there(*audio);
  for (const Stretch& s : open) {
    if (std::find(statuses.begin(), statuses.end(), s.status) == statuses.end()) continue;
    bool ready = vod_audio || (s.audio && is_file_there(*s.audio));
    // A paused stretch goes on from the progress it had, while a failed one begins again at 0.
    double progress = s.status == StretchStatus::Paused ? s.progress : 0;
    larkspool::set_stretch_status(lib, s.id, ready ? StretchStatus::Ready : StretchStatus::Queued, progress,
                                  std::nullopt);
  }
}

void resume_vod(AppState& state, const EventSink& events, int64_t vod) {
  change_and_wake(state, events, vod, [&](Library& lib) {
    auto open = larkspool::open_stretches(lib, vod);
    // Without this check, resuming a VOD with nothing unfinished would reach the gap search in
    // `requeue_stretches` and start new work.
    if (std::none_of(open.begin(), open.end(), [](const Stretch& s) { return s.status == StretchStatus::Paused; }))
      return false;
    requeue_stretches(lib, vod, {StretchStatus::Paused});
    return true;
  });
}

void retry_vod(AppState& state, const EventSink& events, int64_t vod) {
  change_and_wake(state, events, vod, [&](Library& lib) {
    // There is no check first, so a retry on a VOD with no open stretch queues its gaps, and the
    // event and the wake follow in either case.
    requeue_stretches(lib, vod, {StretchStatus::Paused, StretchStatus::Error});
    return true;
  });
}

void retranscribe_vod(AppState& state, const EventSink& events, int64_t vod, bool outdated) {
  change_and_wake(state, events, vod, [&](Library& lib) {
    std::optional<larkspool::Vod> v = larkspool::get_vod(lib, vod);
    // Refused while work is active or paused; a VOD whose status is failed may be done again.
    if (!v || is_active(v->status) || v->status == StretchStatus::Paused)
      throw Error(std::string(texts::only_finished_again));
    // Removing the failed stretches, clearing the note and adding the new work belong to one
    // transaction, committed before `change_and_wake` sends the event and wakes the threads.
    larkspool::Transaction tx(lib);
    larkspool::delete_failed_stretches(lib, vod);
    larkspool::set_vod_note(lib, vod, std::nullopt);
    if (!outdated) {
      larkspool::add_stretch(lib, vod, 0, std::nullopt);
    } else {
      // Only done stretches with no recorded model, or one that isn't current, are queued over the
      // same range. If 0 to 60 is current and 60 to 120 is not, only 60 to 120 is added.
      for (const Stretch& s : larkspool::vod_stretches(lib, vod))
        if (s.status == StretchStatus::Done && !(s.model && larkspool::is_current_model(*s.model)))
          larkspool::add_stretch(lib, vod, s.start, s.end);
    }
    tx.commit();
    return true;
  });
}

larkspool::Json cmd_transcribe_stretch(AppState& state, int64_t vod_id, double start, std::optional<double> end) {
  return queue_stretch(state, state.events, vod_id, start, end);
}
void cmd_resume_vod(AppState& state, int64_t id) { resume_vod(state, state.events, id); }
void cmd_retry_vod(AppState& state, int64_t id) { retry_vod(state, state.events, id); }
void cmd_retranscribe_vod(AppState& state, int64_t id, bool outdated) {
  retranscribe_vod(state, state.events, id, outdated);
}

}  // namespace larkspool::desktop
