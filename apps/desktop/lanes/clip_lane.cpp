// The clip lane: clips to cut and edits to render. Every bar clip still to be cut, a cut a
// stopped program left half done included, is queued again at start.
#include "apps/desktop/lanes/clip_lane.h"

#include <unistd.h>

#include "apps/desktop/app_state.h"
#include "apps/desktop/commands/clips/clip_encodings.h"
#include "apps/desktop/events/clip_events.h"
#include "apps/desktop/footage/footage.h"
#include "apps/desktop/jobs/lane_table.h"
#include "apps/desktop/jobs/messages.h"
#include "apps/desktop/lanes/edit_render.h"
#include "apps/desktop/lanes/pasted_render.h"
#include "apps/desktop/lanes/render_files.h"
#include "apps/desktop/messages.h"
#include "core/clips/leftovers.h"
#include "core/clips/read.h"
#include "core/clips/recipe.h"
#include "core/clips/render_rows.h"
#include "core/clips/render_state.h"
#include "core/clips/renders.h"
#include "core/clips/write.h"
#include "core/files.h"
#include "core/log.h"
#include "core/media/cut.h"
#include "core/media/frames.h"
#include "core/media/render_graph.h"
#include "core/paths/layout.h"
#include "core/paths/paths.h"
#include "core/process/tools.h"
#include "core/random.h"
#include "core/rows/vod_rows.h"
#include "core/text.h"

namespace larkspool::desktop {
namespace fs = std::filesystem;

namespace {

void log_line(std::string_view text, int64_t id, const std::string& error) {
  larkspool::log_line(larkspool::fill_text(text, {std::to_string(id), error}));
}

// The status a finished cut stores: ready while the recipe is the one cut, else waiting with
// the id queued again.
ClipStatus recheck_recipe(AppState& state, const Library& lib, int64_t id, const std::string& recipe) {
  // An edit made while ffmpeg ran changes the recipe. The finished file is then stored as Waiting
  // instead of Ready, and because cut_plain_clip skips Ready clips alone, the queued id is cut
  // again from the new recipe.
  if (larkspool::render_recipe(lib, id) == recipe) return ClipStatus::Ready;
  enqueue_job(state.jobs->clips, id);
  return ClipStatus::Waiting;
}

// What a cut needs, read under the lock.
struct CutStart {
  // A copy from the start of the job. Its start and end go back into finish_clip_render at every
  // later store, which is how a range changed in the meantime is noticed.
  larkspool::Clip clip;
  larkspool::Vod vod;
  // Empty when no file covers the range yet; cut_clip then downloads one.
  std::optional<FootageSource> source;
  std::string recipe;
};

// The cut itself, footage downloaded first when nothing covers the range yet.
void cut_clip(AppState& state, const CutStart& job, const fs::path& ffmpeg, const fs::path& output,
              const larkspool::ClipEncoding& encoding, const larkspool::CancelFlag& cancel) {
  ProgressReports progress(state.events, state.jobs, state.clock, job.clip.id, clip_progress_event);
  std::optional<FootageSource> source = job.source;
  // The share of the progress already spent on downloading. After a download base is 0.8, so a cut
  // that is half done reports 0.8 + 0.2 * 0.5 = 0.9; without a download the same cut reports 0.5.
  double base = 0;
  if (!source) {
    download_footage(
        state, job.vod.id, std::nullopt, cancel, [&](double f) { progress.report(0.8 * f); }, job.clip.start,
        job.clip.end);
    // The download hands back no path, so the covering file is looked up again, under the lock
    // that download_footage ran without.
    source = larkspool::run_unpoisoned(state.write_library, [&](Library& lib) {
      return find_footage(state, lib, job.vod.id, job.clip.start, job.clip.end);
    });
    if (!source) throw Error(std::string(larkspool::desktop_texts::footage_not_downloaded));
    base = 0.8;
  }
  // Clip times count along the VOD, while ffmpeg needs times inside the source file. A clip from
  // 130 to 150 in a file with offset 120 is cut from 10 to 30.
  larkspool::CutPlan plan =
      larkspool::plan_cut(source->path, job.clip.start - source->offset, job.clip.end - source->offset,
                          job.vod.audio_only, encoding, output, larkspool::random_token());
  larkspool::run_cut(
      ffmpeg, plan, output, cancel, [&](double f) { progress.report(base + (1 - base) * f); },
      larkspool::cut_time_limit, *state.clock);
}

// A failure before the cut: a clip still waiting shows it.
void store_early_failure(AppState& state, int64_t id, const std::string& message) {
  try {
    // The row is read afresh because the failure may have come before the job read anything. Its
    // own present range is passed on, and a clip that is no longer Waiting keeps the status it
    // has.
    larkspool::run_unpoisoned(state.write_library, [&](Library& lib) {
      auto clip = larkspool::get_clip(lib, id);
      if (!clip || clip->status != ClipStatus::Waiting) return;
      if (larkspool::finish_clip_render(lib, id, ClipStatus::Error, std::nullopt, clip->start, clip->end, message))
        emit_clip_by_id(state, lib, id);
    });
  } catch (const std::exception&) {
  }
}

// Runs ffmpeg, so call it without the library's lock. A failure is logged and goes no further: the
// clip stays ready, without a picture.
void make_picture(AppState& state, int64_t id, const fs::path& ffmpeg, const fs::path& file) {
  fs::path picture = larkspool::clip_thumb_path(state.folders.storage, id);
  try {
    larkspool::clip_thumbnail(ffmpeg, file, picture, *state.clock);
  } catch (const std::exception& e) {
    log_line(jobs_texts::clip_picture_not_placed, id, larkspool::as_error(e).message());
    // ffmpeg writes straight to the clip's picture path, so what stands there now may be half
    // written or show the previous file. No picture is better than a wrong one.
    larkspool::remove_quietly(picture);
  }
}

// Reads and marks the row under the lock, cuts without it, then takes it again to store the
// outcome. Failures up to the Cutting mark go through store_early_failure, later ones through
// finish_clip_render. A cancelled cut leaves the row at Cutting for note_job_canceled to settle.
void cut_plain_clip(AppState& state, int64_t id, const larkspool::CancelFlag& cancel) {
  std::optional<CutStart> job;
  fs::path output;
  larkspool::ClipEncoding encoding;
  fs::path ffmpeg;
  try {
    job = larkspool::run_unpoisoned(state.write_library, [&](Library& lib) -> std::optional<CutStart> {
      auto clip = larkspool::get_clip(lib, id);
      // An id can be queued more than once, and a Ready clip needs no second cut. Cutting is let
      // through, so a cut that a stopped program left behind starts over.
      if (!clip || clip->status == ClipStatus::Ready) return std::nullopt;
      // Taken while the library's lock is held; code that needs both locks must keep this order,
      // or two threads can block each other.
      if (state.held_vods.lock()->contains(clip->vod_id)) return std::nullopt;
      auto vod = larkspool::get_vod(lib, clip->vod_id);
      if (!vod) return std::nullopt;
      // Range, source and recipe come from one hold of the lock, so they describe the same state
      // of the clip.
      return CutStart{*clip, *vod, find_footage(state, lib, vod->id, clip->start, clip->end),
                      larkspool::render_recipe(lib, id)};
    });
    // A clip that is gone, ready or held is not a failure: nothing is logged and the row stays as
    // it was.
    if (!job) return;
    auto found = larkspool::find_ffmpeg(larkspool::tools_folder(state.folders));
    if (!found) throw Error(std::string(larkspool::ffmpeg_missing));
    ffmpeg = *found;
    encoding = usable_clip_encoding(state.folders, ffmpeg, !job->vod.audio_only, *state.clock);
    output = larkspool::run_unpoisoned(state.write_library, [&](Library& lib) {
      return larkspool::render_file_path(lib, id, clip_file_ext(encoding.codec, job->vod.audio_only));
    });
    // Must come before ffmpeg writes: a path still listed as a leftover could be deleted by a
    // later retry_leftovers, taking the new file with it.
    larkspool::forget_leftover(output);
    bool started = larkspool::run_unpoisoned(state.write_library, [&](Library& lib) {
      if (!larkspool::finish_clip_render(lib, id, ClipStatus::Cutting, std::nullopt, job->clip.start, job->clip.end,
                                         std::nullopt))
        return false;
      emit_clip_by_id(state, lib, id);
      return true;
    });
    if (!started) return;  // its range changed: the change queued it again
  } catch (const std::exception& e) {
    std::string message = larkspool::as_error(e).message();
    log_line(jobs_texts::clip_job_failed, id, message);
    store_early_failure(state, id, message);
    return;
  }

  std::optional<std::string> failure;
  bool canceled = false;
  try {
    cut_clip(state, *job, ffmpeg, output, encoding, cancel);
  } catch (const std::exception& e) {
    // A cancel is kept apart from a failure: it is neither logged nor stored.
    canceled = larkspool::is_canceled(e);
    if (!canceled) failure = larkspool::as_error(e).message();
  }
  const bool cut = !canceled && !failure;
  if (failure) log_line(jobs_texts::clip_job_failed, id, *failure);

  bool picture = false;
  try {
    // Stores the outcome in one hold of the lock and answers true only when a picture is still to
    // be made.
    picture = larkspool::run_unpoisoned(state.write_library, [&](Library& lib) {
      bool updated = false;
      if (failure) {
        updated = larkspool::finish_clip_render(lib, id, ClipStatus::Error, std::nullopt, job->clip.start,
                                                job->clip.end, failure);
      } else if (cut) {
        // Status, file, recipe and encoding change together or not at all. The recipe is compared
        // inside the same transaction, so no edit can slip in between the check and the store.
        larkspool::in_transaction(lib, [&](Library& l) {
          ClipStatus status = recheck_recipe(state, l, id, job->recipe);
          updated = larkspool::finish_clip_render(l, id, status, output.native(), job->clip.start, job->clip.end,
                                                  std::nullopt);
          if (updated) {
            // The recipe that was cut, not the present one, so a row sent back to Waiting still
            // tells what its file was made of.
            larkspool::set_render_made_of(l, id, job->recipe);
            larkspool::set_render_encoding(l, id, encoding);
          }
        });
      }
      // The row refused the file, so nothing names it.
      if (cut && !updated) larkspool::remove_or_keep_leftover(output);
      if (updated && cut) replace_old_file(state, lib, id, job->clip.file_path, output);
      // Reached by a cancelled cut as well as by a refused store. This job changed nothing in the
      // row, so no event is sent.
      if (!updated) {
        larkspool::retry_leftovers();
        return false;
      }
      // A failed or sound-only clip gets no picture, so its event goes out now. For the others it
      // waits until make_picture is through, and listeners find file and picture together.
      if (failure || job->vod.audio_only) {
        emit_clip_by_id(state, lib, id);
        larkspool::retry_leftovers();
        return false;
      }
      return true;
    });
  } catch (const std::exception& e) {
    log_line(jobs_texts::clip_job_failed, id, larkspool::as_error(e).message());
    return;
  }
  if (!picture) return;
  make_picture(state, id, ffmpeg, output);
  larkspool::run_unpoisoned(state.write_library, [&](Library& lib) { emit_clip_by_id(state, lib, id); });
  larkspool::retry_leftovers();
}

}  // namespace

std::string_view clip_file_ext(larkspool::ClipCodec codec, bool sound_only) {
  return larkspool::render_file_ext(codec, !sound_only);
}

std::optional<bool> is_plain_bar_clip(const Library& lib, int64_t id) {
  std::optional<bool> on_bar = larkspool::clip_on_bar(lib, id);
  if (!on_bar) return std::nullopt;
  if (!*on_bar) return false;
  // Pieces that cannot be read count as not plain, which sends the clip to run_edit_render.
  try {
    std::vector<larkspool::Piece> pieces = larkspool::clip_pieces(lib, id);
    // A direct cut takes one unbroken range from one file. A second piece, a struck part or a
    // group needs the full render.
    return pieces.size() == 1 && pieces[0].struck.empty() && !pieces[0].group;
  } catch (const std::exception&) {
    return false;
  }
}

void run_clip_job(AppState& state, int64_t id, const larkspool::CancelFlag& cancel) {
  job_running(*state.jobs, clip_slot, id);
  // True means the job is already done, so nothing is cut or rendered.
  if (reuse_pasted_render(state, id)) return;
  std::optional<bool> plain;
  try {
    plain = larkspool::run_unpoisoned(state.write_library, [&](Library& lib) { return is_plain_bar_clip(lib, id); });
  } catch (const std::exception&) {
    return;
  }
  if (!plain) return;
  if (*plain) cut_plain_clip(state, id, cancel);
  else run_edit_render(state, id, cancel);
}

void note_job_canceled(AppState& state, int64_t id) {
  try {
    larkspool::run_unpoisoned(state.write_library, [&](Library& lib) {
      std::optional<bool> on_bar = larkspool::clip_on_bar(lib, id);
      if (!on_bar) return;
      if (*on_bar) {
        auto clip = larkspool::get_clip(lib, id);
        // A job that ended before the cancel reached it keeps its outcome; only unfinished work is
        // settled here. A bar clip of several pieces arrives as Waiting, set by store_failure in
        // the edit render, and still ends as "Canceled".
        if (!clip || (clip->status != ClipStatus::Waiting && clip->status != ClipStatus::Cutting)) return;
        larkspool::set_render_status(lib, id, ClipStatus::Error, std::nullopt, std::string(jobs_texts::clip_canceled),
                                     std::nullopt);
        emit_clip_by_id(state, lib, id);
        return;
      }
      auto edit = larkspool::render_state(lib, id, current_clip_encoding(state.folders));
      if (!edit || (edit->status != ClipStatus::Waiting && edit->status != ClipStatus::Cutting)) return;
      // Waiting without a message. The id is not queued here.
      larkspool::set_render_status(lib, id, ClipStatus::Waiting, std::nullopt, std::nullopt, std::nullopt);
      emit_render_state(state, lib, id);
    });
  } catch (const std::exception&) {
  }
}

std::thread start_clip_lane(AppState& state, std::string_view name) {
  // The first hook takes the id out of canceled_clips and answers whether it was there, so one
  // cancel is settled once. The second then settles the row. Both run on the lane, so state must
  // outlive it.
  IdLane::EndHooks ended{[jobs = state.jobs](const int64_t& id) { return jobs->canceled_clips.lock()->erase(id) > 0; },
                         [&state](const int64_t& id) { note_job_canceled(state, id); }};
  std::thread lane = state.jobs->clips.start(
      std::string(name), [jobs = state.jobs] { notify_jobs_changed(*jobs); },
      [&state](const int64_t& id, const larkspool::CancelFlag& cancel) { run_clip_job(state, id, cancel); },
      std::move(ended));
  // The ids are copied out and the lock is let go before any is pushed, because the lane already
  // runs and its jobs need that same lock.
  std::vector<int64_t> to_cut;
  {
    auto lib = state.write_library.lock();
    for (const auto& clip : larkspool::bar_clips_to_cut(*lib)) to_cut.push_back(clip.id);
  }
  for (int64_t id : to_cut) push_job(state.jobs->clips, id);
  return lane;
}

}  // namespace larkspool::desktop
