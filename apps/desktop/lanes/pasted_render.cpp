/*
 * Gives a pasted clip a copy of a finished render in three steps: read what the copy needs under
 * the library's lock, copy the file with the lock released, then take the lock again to write the
 * row. The clip can be edited, made or deleted during the copy, so the last step checks it again.
 * The outcome tells the caller whether the job is over or the clip must still be cut. Failures
 * that are caught are logged and answered as "still to be made", so a failed copy costs only the
 * time saved.
 */
#include "apps/desktop/lanes/pasted_render.h"

#include <fcntl.h>
#include <sys/stat.h>

#include "apps/desktop/app_state.h"
#include "apps/desktop/events/clip_events.h"
#include "apps/desktop/jobs/lanes.h"
#include "core/clips/leftovers.h"
#include "core/clips/put.h"
#include "core/clips/read.h"
#include "core/clips/recipe.h"
#include "core/clips/render_rows.h"
#include "core/clips/renders.h"
#include "core/clips/snapshot.h"
#include "core/clips/write.h"
#include "core/error.h"
#include "core/log.h"
#include "core/media/file_run.h"
#include "core/paths/paths.h"
#include "core/random.h"
#include "core/text.h"

namespace larkspool::desktop {
namespace fs = std::filesystem;

namespace {

constexpr std::string_view copy_failed = "clip {}: copying {}: {}";
constexpr std::string_view reuse_failed = "clip {}: copying its file: {}";
constexpr std::string_view picture_failed = "clip {}: its picture: {}";

// Still the file that was copied: same size, same modification time (or none on both sides).
bool unchanged(const larkspool::CopiedRender& r) {
  struct stat st {};
  // A file that is gone or can't be read counts as changed, which sends the clip to an ordinary
  // cut.
  if (::stat(r.file_path.c_str(), &st) != 0 || uint64_t(st.st_size) != r.size) return false;
  if (!r.modified) return st.st_mtim.tv_nsec < 0 || st.st_mtim.tv_nsec >= 1'000'000'000;
  return st.st_mtim.tv_sec == r.modified->tv_sec && st.st_mtim.tv_nsec == r.modified->tv_nsec;
}

// What the copy needs, read under the lock; none when the job ends here.
struct Reuse {
  // `start`, `end` and `revision` describe the clip as it was before the copy, and are handed over
  // with the result. `plain` picks which write is used: a clip of one piece, with nothing struck
  // and no group, is finished with its range, any other with its revision.
  double start = 0, end = 0;
  bool plain = false;
  fs::path output;
  std::string recipe;
  int64_t revision = 0;
};

// Copies beside the target and renames, so `to` appears whole or not at all. Copy and rename share
// one error code; removing the temporary uses another, so the message thrown is that of the step
// that failed.
void copy_via_temporary(const fs::path& from, const fs::path& to) {
  fs::path temporary = larkspool::render_work_file(to, larkspool::random_token(), ".part");
  std::error_code ec;
  fs::copy_file(from, temporary, fs::copy_options::overwrite_existing, ec);
  if (!ec) fs::rename(temporary, to, ec);
  if (ec) {
    std::error_code ignored;
    fs::remove(temporary, ignored);
    throw Error(ec.message());
  }
}

}  // namespace

// The record is used up before anything is checked: whatever happens next, a second call for this
// id finds nothing and answers false, so a failing copy isn't tried over and over.
bool reuse_pasted_render(AppState& state, int64_t id) {
  std::optional<larkspool::CopiedRender> record;
  {
    auto renders = state.pasted_renders.lock();
    auto at = renders->find(id);
    if (at == renders->end()) return false;
    record = std::move(at->second);
    renders->erase(at);
  }
  if (!unchanged(*record)) return false;
  std::optional<Reuse> reuse;
  // Tells the two empty answers below apart: set, the clip is gone or ready and the job ends;
  // clear, the file doesn't fit and the clip must be cut.
  bool done = false;
  try {
    reuse = larkspool::run_unpoisoned(state.write_library, [&](Library& lib) -> std::optional<Reuse> {
      auto clip = larkspool::get_clip(lib, id);
      if (!clip || clip->status == ClipStatus::Ready) {
        done = true;
        return std::nullopt;
      }
      auto now = larkspool::snapshot_clip(lib, id);
      // The clip was edited since it was pasted, so the copied file no longer shows what it plays.
      if (!now || now->items != record->made_of) return std::nullopt;
      std::string name = larkspool::path_text(fs::path(record->file_path).filename());
      // The new file keeps the old one's extension: "a.b.mp4" gives "mp4". A name without a dot
      // throws, which is logged below and leads to a normal cut.
      size_t dot = name.rfind('.');
      if (dot == std::string::npos) throw Error("a clip's file has an extension");
      auto pieces = larkspool::clip_pieces(lib, id);
      Reuse r;
      r.start = clip->start;
      r.end = clip->end;
      r.plain = pieces.size() == 1 && pieces[0].struck.empty() && !pieces[0].group;
      r.output = larkspool::render_file_path(lib, id, name.substr(dot + 1));
      r.recipe = larkspool::render_recipe(lib, id);
      r.revision = larkspool::clip_revision(lib, id).value_or(0);
      return r;
    });
  } catch (const std::exception& e) {
    larkspool::log_line(larkspool::fill_text(reuse_failed, {std::to_string(id), larkspool::as_error(e).message()}));
    return false;
  }
  if (done) return true;
  if (!reuse) return false;

  // The output path may still be listed as a leftover. It is about to hold a wanted file, so it
  // leaves that list before the copy starts.
  larkspool::forget_leftover(reuse->output);
  try {
    copy_via_temporary(record->file_path, reuse->output);
  } catch (const std::exception& e) {
    larkspool::log_line(
        larkspool::fill_text(copy_failed, {std::to_string(id), record->file_path, larkspool::as_error(e).message()}));
    larkspool::remove_or_keep_leftover(reuse->output);
    return false;
  }
  try {
    return larkspool::run_unpoisoned(state.write_library, [&](Library& lib) {
      auto on_bar = larkspool::clip_on_bar(lib, id);
      // The clip was deleted during the copy: the new file goes and nothing is left to do.
      if (!larkspool::get_clip(lib, id)) {
        larkspool::remove_or_keep_leftover(reuse->output);
        return true;
      }
      // Status, file, recipe, encoding and picture together: a listing sees the clip ready
      // only with all of them.
      bool taken = false;
      try {
        taken = larkspool::in_transaction(lib, [&](Library& l) {
          ClipStatus status = ClipStatus::Ready;
          // The clip was changed during the copy while on the bar. It still takes the copied file,
          // but as waiting, with a job queued to make it again.
          if (on_bar && *on_bar && larkspool::render_recipe(l, id) != reuse->recipe) {
            enqueue_job(state.jobs->clips, id);
            status = ClipStatus::Waiting;
          }
          std::string file = reuse->output.native();
          if (reuse->plain) {
            if (!larkspool::finish_clip_render(l, id, status, file, reuse->start, reuse->end, std::nullopt))
              return false;
          } else {
            larkspool::set_render_status(l, id, status, file, std::nullopt, reuse->revision);
          }
          // The recipe read before the copy is stored, not the current one, since it is the one
          // the file matches.
          larkspool::set_render_made_of(l, id, reuse->recipe);
          larkspool::set_render_encoding(l, id, record->encoding);
          if (record->thumb_path) {
            std::error_code ec;
            fs::copy_file(*record->thumb_path, larkspool::clip_thumb_path(state.folders.storage, id),
                          fs::copy_options::overwrite_existing, ec);
            // A missing picture is only logged; it doesn't undo the reuse.
            if (ec) larkspool::log_line(larkspool::fill_text(picture_failed, {std::to_string(id), ec.message()}));
          }
          return true;
        });
      } catch (...) {
        larkspool::remove_or_keep_leftover(reuse->output);  // no row names it
        throw;
      }
      // The row didn't take the file. If the clip is gone the job is over, otherwise it still has
      // to be cut.
      if (!taken) {
        larkspool::remove_or_keep_leftover(reuse->output);
        return !larkspool::get_clip(lib, id);
      }
      emit_clip_by_id(state, lib, id);
      return true;
    });
  } catch (const std::exception& e) {
    larkspool::log_line(larkspool::fill_text(reuse_failed, {std::to_string(id), larkspool::as_error(e).message()}));
    return false;
  }
}

}  // namespace larkspool::desktop
