/*
 * Renders a clip's pieces into one media file and writes the outcome to its render row.
 * render_edit plans and downloads the footage first, then read_job reads the pieces again, because
 * the downloads change which files cover them. make_file probes and runs ffmpeg on that reading,
 * and store_success hands its revision, recipe and previous file back to the library. Errors on
 * the way go to store_failure, while an error in storing the outcome itself reaches
 * run_edit_render, which logs it.
 */
#include "apps/desktop/lanes/edit_render.h"

#include <system_error>

#include "apps/desktop/app_state.h"
#include "apps/desktop/commands/clips/clip_encodings.h"
#include "apps/desktop/events/clip_events.h"
#include "apps/desktop/footage/footage.h"
#include "apps/desktop/footage/piece_footage.h"
#include "apps/desktop/jobs/messages.h"
#include "apps/desktop/lanes/render_files.h"
#include "core/clips/leftovers.h"
#include "core/clips/messages.h"
#include "core/clips/read.h"
#include "core/clips/recipe.h"
#include "core/clips/render_rows.h"
#include "core/clips/render_state.h"
#include "core/clips/renders.h"
#include "core/clips/spans.h"
#include "core/clips/write.h"
#include "core/error.h"
#include "core/files.h"
#include "core/log.h"
#include "core/media/messages.h"
#include "core/media/probe.h"
#include "core/media/render_file.h"
#include "core/media/render_graph.h"
#include "core/paths/layout.h"
#include "core/paths/paths.h"
#include "core/process/tools.h"
#include "core/rows/vod_rows.h"
#include "core/text.h"

namespace larkspool::desktop {
namespace fs = std::filesystem;

namespace {

// Lengths below this count as rounding, neither as footage nor as a gap.
constexpr double tiny = 0.000001;

// The output has a picture unless every piece that is not a hole comes from a sound-only
// VOD; a VOD that cannot be read counts as one with a picture.
bool pieces_have_picture(const Library& lib, const std::vector<Piece>& pieces) {
  for (const Piece& p : pieces) {
    if (p.hole) continue;
    try {
      auto vod = larkspool::get_vod(lib, p.vod_id);
      if (!vod || !vod->audio_only) return true;
    } catch (const std::exception&) {
      return true;
    }
  }
  // Also the answer for no pieces at all, or for holes alone.
  return false;
}

// The stretches of the output: each played part of each piece from the files that cover
// it; what nothing covers is silence in a hole and the end of the render elsewhere.
std::vector<RenderPart> render_parts(AppState& state, const Library& lib, const std::vector<Piece>& pieces) {
  std::vector<RenderPart> parts;
  for (const Piece& p : pieces) {
    // Called for a stretch that no file covers. A part without a path stands for that much
    // silence; outside a hole the missing footage ends the render with the piece's title in the
    // message.
    auto uncovered = [&](double length) {
      if (!p.hole) throw Error(larkspool::fill_text(jobs_texts::footage_not_here, {p.title}));
      parts.push_back({std::nullopt, 0, length});
    };
    for (const auto& [a, b] : larkspool::kept_spans(p.struck, p.start, p.end)) {
      // How far the stretch is filled so far. With a stretch of 100 to 160 and sections 90 to 130
      // (offset 90) and 125 to 170 (offset 120), the first gives 10 to 40 of its file and moves c
      // to 130. The second then starts at 130, not 125, and gives 10 to 40 of its own file, so the
      // overlap is not played twice.
      double c = a;
      for (const FootageSection& s : plan_footage(state, lib, p.vod_id, a, b)) {
        // A section without a path ends the search; what is left up to b is handled after the
        // loop.
        if (s.path.empty()) break;
        double from = std::max(s.start, c), to = std::min(s.end, b);
        if (to - from < tiny) continue;
        if (from - c >= tiny) uncovered(from - c);
        parts.push_back({fs::path(s.path), from - s.offset, to - s.offset});
        c = to;
      }
      if (b - c >= tiny) uncovered(b - c);
    }
  }
  return parts;
}

// What the render reads under the lock before ffmpeg runs.
struct RenderJob {
  std::vector<RenderPart> parts;
  std::vector<larkspool::RenderChapter> chapters;
  std::string recipe;
  // Read in the same hold of the lock as the parts, and given back when the finished file is
  // stored.
  int64_t revision = 0;
  std::optional<std::string> previous;  // the row's file before this render
  fs::path output;
};

RenderJob read_job(AppState& state, int64_t id, const larkspool::ClipEncoding& encoding) {
  return larkspool::run_unpoisoned(state.write_library, [&](Library& lib) {
    auto edit = larkspool::render_state(lib, id, encoding);
    if (!edit) throw Error(std::string(larkspool::clips_texts::edit_gone));
    RenderJob job;
    job.revision = edit->revision;
    job.previous = edit->file_path;
    std::vector<Piece> pieces = pieces_with_holes(state, lib, id);
    job.recipe = larkspool::render_recipe(lib, id);
    for (const larkspool::Chapter& c : larkspool::chapters_from_marks(lib, id, pieces))
      job.chapters.push_back({c.at, c.title});
    if (pieces.empty()) throw Error(std::string(jobs_texts::nothing_to_render));
    job.parts = render_parts(state, lib, pieces);
    // Pieces can exist and still leave nothing to play, when all of each is struck.
    if (job.parts.empty()) throw Error(std::string(jobs_texts::nothing_to_render));
    bool picture = pieces_have_picture(lib, pieces);
    // The extension is planned from what the rows say about picture and sound. make_file corrects
    // it once the files have been probed.
    job.output = larkspool::render_file_path(lib, id, larkspool::render_file_ext(encoding.codec, picture));
    larkspool::forget_leftover(job.output);
    return job;
  });
}

// The path for the probed shape: the planned one, or, when the shape changed the extension
// and a file already has that name, the next make number that names no file, so that the
// row can still take it.
fs::path final_path(const fs::path& storage, int64_t id, const fs::path& planned, std::string_view ext) {
  fs::path path = planned;
  path.replace_extension(ext);
  std::error_code ec;
  // When the extension did not change, the planned path is used even if a file stands there.
  if (path == planned || !fs::exists(path, ec)) return path;
  // Counts on from the planned file's own make number: if that is 3 and the name with the new
  // extension is taken, 4 is tried, then 5, until a name is free.
  int64_t make = larkspool::check_inside_library(storage, id, planned).make;
  for (;;) {
    path = larkspool::clip_render_path(storage, id, ++make, ext);
    if (!fs::exists(path, ec)) return path;
  }
}

// Probes, then renders (the chapters, the graph or the runs, ffmpeg); answers the file made.
fs::path make_file(AppState& state, int64_t id, const fs::path& ffmpeg, const larkspool::ClipEncoding& encoding,
                   RenderJob& job, const larkspool::CancelFlag& cancel) {
  ProgressReports progress(state.events, state.jobs, state.clock, id, edit_progress_event);
  // Takes the parts out of job, so job.parts must not be used after this. The other fields stay
  // whole for store_success.
  larkspool::RenderLayout layout = larkspool::lay_out_render(std::move(job.parts), [&](const fs::path& file) {
    return larkspool::with_context("read " + larkspool::show_home_as_tilde(file),
                                   [&] { return larkspool::probe_media(ffmpeg, file, {}, *state.clock); });
  });
  // The probed shape decides here, not the rows, since a file may hold less or more than its VOD's
  // row says.
  const std::string_view ext = larkspool::render_file_ext(encoding.codec, layout.shape.picture);
  fs::path output = final_path(state.folders.storage, id, job.output, ext);
  fs::path folder = output.parent_path();
  if (folder.empty()) throw Error(std::string(larkspool::media_texts::no_render_folder));
  if (output.filename().empty()) throw Error(std::string(larkspool::media_texts::no_render_name));
  std::error_code ec;
  fs::create_directories(folder, ec);
  if (ec) throw larkspool::os_error(ec.value(), "make the folder " + larkspool::show_home_as_tilde(folder));

  // A wav file holds no chapters.
  const std::vector<larkspool::RenderChapter> chapters =
      ext == "wav" ? std::vector<larkspool::RenderChapter>{} : job.chapters;
  larkspool::render_to_file(
      ffmpeg, layout, encoding, chapters, output, cancel, [&](double f) { progress.report(f); }, render_time_limit,
      *state.clock);
  return output;
}

// The file went into place: the row takes it, or the file goes.
void store_success(AppState& state, int64_t id, const RenderJob& job, const fs::path& output,
                   const larkspool::ClipEncoding& encoding) {
  larkspool::run_unpoisoned(state.write_library, [&](Library& lib) {
    try {
      // File, recipe and encoding are stored together, so a row cannot name a file with another
      // render's recipe.
      larkspool::in_transaction(lib, [&](Library& l) {
        larkspool::set_render_status(l, id, ClipStatus::Ready, output.native(), std::nullopt, job.revision);
        larkspool::set_render_made_of(l, id, job.recipe);
        larkspool::set_render_encoding(l, id, encoding);
      });
    } catch (...) {
      larkspool::remove_or_keep_leftover(output);  // no row names it
      throw;
    }
    if (!larkspool::clip_title(lib, id)) {
      larkspool::remove_or_keep_leftover(output);  // the clip went while it rendered
    } else {
      // Comes after the transaction: the previous file must stay until the row holds the new one.
      replace_old_file(state, lib, id, job.previous, output);
      emit_render_state(state, lib, id);
    }
    larkspool::retry_leftovers();
  });
}

void store_failure(AppState& state, int64_t id, bool canceled, const std::string& message) {
  larkspool::run_unpoisoned(state.write_library, [&](Library& lib) {
    // A cancel is no error, so the edit goes back to Waiting without a message.
    if (canceled) larkspool::set_render_status(lib, id, ClipStatus::Waiting, std::nullopt, std::nullopt, std::nullopt);
    else larkspool::set_render_status(lib, id, ClipStatus::Error, std::nullopt, message, std::nullopt);
    emit_render_state(state, lib, id);
    larkspool::retry_leftovers();
  });
}

// A bar clip whose file is still what it plays needs no render.
bool current_bar_clip(AppState& state, int64_t id) {
  return larkspool::run_unpoisoned(state.write_library, [&](Library& lib) {
    std::optional<bool> on_bar = larkspool::clip_on_bar(lib, id);
    if (!on_bar || !*on_bar) return false;
    auto edit = larkspool::render_state(lib, id, current_clip_encoding(state.folders));
    // The row's word is not enough: the file must still be on disk, or the clip is rendered again.
    if (!edit || !edit->current || !edit->file_path || !larkspool::regular_file_exists(*edit->file_path)) return false;
    larkspool::set_render_status(lib, id, ClipStatus::Ready, std::nullopt, std::nullopt, std::nullopt);
    emit_render_state(state, lib, id);
    return true;
  });
}

}  // namespace

void render_edit(AppState& state, int64_t id, const larkspool::CancelFlag& cancel) {
  if (current_bar_clip(state, id)) return;

  larkspool::ClipEncoding encoding;
  RenderJob job;
  fs::path output;
  try {
    // Looked up early, but its absence is thrown only after the row shows Cutting, inside the try,
    // so that store_failure replaces that status with the error.
    auto ffmpeg = larkspool::find_ffmpeg(larkspool::tools_folder(state.folders));
    std::vector<FootageNeed> need;
    bool picture = false;
    // One hold of the lock marks the row, plans the downloads and finds out whether there is a
    // picture, which the choice of encoding needs.
    larkspool::run_unpoisoned(state.write_library, [&](Library& lib) {
      larkspool::set_render_status(lib, id, ClipStatus::Cutting, std::nullopt, std::nullopt, std::nullopt);
      emit_render_state(state, lib, id);
      std::vector<Piece> pieces = pieces_with_holes(state, lib, id);
      need = plan_piece_footage(state, lib, pieces);
      picture = pieces_have_picture(lib, pieces);
    });
    if (!ffmpeg) throw Error(std::string(larkspool::ffmpeg_missing));
    encoding = usable_clip_encoding(state.folders, *ffmpeg, picture, *state.clock);
    // The downloads report no progress; what the user sees moving is the ffmpeg run alone.
    for (const FootageNeed& n : need)
      download_footage(
          state, n.vod_id, std::nullopt, cancel, [](double) {}, n.start, n.end);
    // Catches a cancel even when nothing had to be downloaded, before the second read and the
    // probes.
    if (larkspool::is_set(cancel)) throw larkspool::canceled_error();
    job = read_job(state, id, encoding);
    output = make_file(state, id, *ffmpeg, encoding, job, cancel);
  } catch (const std::exception& e) {
    store_failure(state, id, larkspool::is_canceled(e), larkspool::as_error(e).message());
    return;
  }
  // Outside the try on purpose of control flow: a store that fails is thrown to the caller and not
  // written to the row as a failed render.
  store_success(state, id, job, output, encoding);
}

void run_edit_render(AppState& state, int64_t id, const larkspool::CancelFlag& cancel) {
  try {
    render_edit(state, id, cancel);
  } catch (const std::exception& e) {
    larkspool::log_line(
        larkspool::fill_text(jobs_texts::edit_job_failed, {std::to_string(id), larkspool::as_error(e).message()}));
  }
}

}  // namespace larkspool::desktop
