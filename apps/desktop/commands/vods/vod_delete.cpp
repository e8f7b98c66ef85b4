// Removing a VOD: it leaves the listing at once, the work on it is stopped or dropped, its
// clips go, and its rows and files are erased here, by the erase lane, or kept unlisted
// while pieces of edits still play it. Files go only after the rows' change is committed.
#include <mutex>

#include "apps/desktop/commands/clips/clip_deletion.h"
#include "apps/desktop/commands/videos/video_commands.h"
#include "apps/desktop/commands/vods/vod_delete.h"
#include "apps/desktop/commands/vods/vods.h"
#include "apps/desktop/footage/footage.h"
#include "apps/desktop/lanes/erase.h"
#include "apps/desktop/lanes/video_lane.h"
#include "apps/desktop/runtime.h"
#include "apps/desktop/storyboards/storyboards.h"
#include "core/chat/chat_worker.h"
#include "core/clips/read.h"
#include "core/clips/repoint.h"
#include "core/clips/write.h"
#include "core/error.h"
#include "core/pipeline/run_control.h"
#include "core/pipeline/stop_for_erase.h"
#include "core/rows/vod_tables.h"

namespace larkspool::desktop {

inline constexpr std::string_view vod_removed_event = "vod-removed";

namespace {

// The clip lane cuts none of the VOD's clips while they are deleted; a cut of one of them
// that runs already is stopped.
void hold_clip_bar(AppState& state, int64_t vod) {
  larkspool::run_unpoisoned(state.write_library, [&](Library& lib) {
    state.held_vods.lock()->insert(vod);
    state.jobs->clips.inspect([&](const LaneState<int64_t>& s) {
      if (!s.current) return 0;
      std::optional<larkspool::Clip> clip = larkspool::get_clip(lib, s.current->item);
      if (clip && clip->bar.kind == larkspool::ClipBar::Kind::Vod && clip->bar.id == vod)
        larkspool::raise_flag(s.current->cancel);
      return 0;
    });
  });
}

// The clips still on the bar that wait for their cut are queued again.
void release_clip_bar(AppState& state, int64_t vod) {
  larkspool::run_unpoisoned(state.write_library, [&](Library& lib) {
    state.held_vods.lock()->erase(vod);
    std::vector<larkspool::Clip> waiting;
    try {
      waiting = larkspool::vod_bar_clips(lib, vod);
    } catch (const std::exception&) {
      return;
    }
    for (const larkspool::Clip& c : waiting) {
      if (c.status != larkspool::ClipStatus::Waiting && c.status != larkspool::ClipStatus::Cutting) continue;
      state.jobs->clips.change([&](LaneState<int64_t>& s) {
        if (s.current && s.current->item == c.id && !larkspool::is_set(s.current->cancel)) return LaneChange::none;
        for (int64_t q : s.queue)
          if (q == c.id) return LaneChange::none;
        s.queue.push_back(c.id);
        return LaneChange::added;
      });
    }
  });
}

// The first failure ends the deletion; the caller reports it once the bar is released.
void delete_clip_bar(AppState& state, const larkspool::EventSink& events, int64_t vod) {
  larkspool::run_unpoisoned(state.write_library, [&](Library& lib) {
    for (const larkspool::Clip& c : larkspool::vod_bar_clips(lib, vod)) delete_cut_clip(state, events, lib, c.id);
    larkspool::delete_whole_clip(lib, vod);
  });
  larkspool::interrupt_vod_runs(*state.workers.worker_shared->lock(), vod, larkspool::StopReason::Pause);
}

// Chat rows first, then transcript rows, one batch a hold of the library's lock.
void clear_vod_rows(AppState& state, int64_t vod) {
  for (;;) {
    int64_t deleted = larkspool::run_unpoisoned(state.write_library, [&](Library& lib) {
      int64_t n = larkspool::delete_vod_rows_batch(lib, VodTable::Chat, vod, erase_chat_batch);
      return n ? n : larkspool::delete_vod_rows_batch(lib, VodTable::Segments, vod, erase_segment_batch);
    });
    if (deleted == 0) return;
    state.clock->sleep_for(erase_batch_pause);
  }
}

// True when the VOD was erased here: no transcription run was left to stop.
bool erase_now(AppState& state, int64_t vod) {
  bool runs = larkspool::run_unpoisoned(state.write_library, [&](Library& lib) {
    return larkspool::stop_vod_transcription(state.workers.worker_shared)(
        vod, [&] { delete_vod_data(*state.jobs, lib, vod, false, *state.clock); });
  });
  if (runs) return false;
  // The rows that named them are gone; open storyboards would keep the erased files alive.
  forget_vod_storyboard(state, vod);
  return true;
}

}  // namespace

larkspool::Json delete_vod(AppState& state, const larkspool::EventSink& events, int64_t vod, bool delete_video,
                           bool anyway) {
  if (delete_video && !anyway) {
    try {
      TaskRuntime::get().blocking([&] { keep_edit_stretches(state, vod); });
    } catch (const Error& e) {
      return e.message();
    }
  }
  larkspool::cancel_chat_download(state.chat_current, vod);
  larkspool::forget_history(*state.undo_history.lock(), Doc{Doc::Kind::vod, vod});
  if (!stop_and_delete_video(state, vod)) emit_video_cleared(events, vod);
  forget_vod_footage(state, vod);

  hold_clip_bar(state, vod);
  std::optional<Error> failed;
  try {
    delete_clip_bar(state, events, vod);
  } catch (const std::exception& e) {
    failed = larkspool::as_error(e);
  }
  release_clip_bar(state, vod);
  if (failed) throw *failed;

  bool erased = false;
  if (delete_video) {
    TaskRuntime::get().blocking([&] { clear_vod_rows(state, vod); });
    erased = erase_now(state, vod);
  }
  if (!erased) {
    int64_t pieces = larkspool::run_unpoisoned(state.write_library,
                                               [&](Library& lib) { return larkspool::vod_piece_count(lib, vod); });
    if (pieces <= 0) enqueue_keyed_job(state.jobs->erase, EraseJob{vod, true});  // the row is kept, gone
  }
  events(vod_removed_event, larkspool::Json(vod));
  return nullptr;
}

larkspool::Json cmd_delete_vod(AppState& state, int64_t id, bool delete_video, bool anyway) {
  return delete_vod(state, state.events, id, delete_video, anyway);
}

}  // namespace larkspool::desktop
