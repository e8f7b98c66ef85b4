// Keeping the stretches that pieces of edits play before their VOD goes: one ffmpeg cut per
// piece into a "realized" VOD of its own. The library's lock is held only for reads and
// writes, never while ffmpeg runs; a piece changed meanwhile is tried again.
#include <charconv>
#include <cmath>
#include <system_error>

#include "apps/desktop/commands/vods/vod_delete.h"
#include "apps/desktop/footage/footage.h"
#include "apps/desktop/messages.h"
#include "core/clips/messages.h"
#include "core/clips/put.h"
#include "core/clips/read.h"
#include "core/clips/repoint.h"
#include "core/error.h"
#include "core/files.h"
#include "core/flicks.h"
#include "core/media/cut.h"
#include "core/media/encode.h"
#include "core/media/probe.h"
#include "core/paths/paths.h"
#include "core/process/spawn.h"
#include "core/process/tools.h"
#include "core/rows/copies.h"
#include "core/rows/messages.h"
#include "core/rows/settings_file.h"
#include "core/rows/vod_erase.h"
#include "core/rows/vod_rows.h"
#include "core/text.h"

namespace larkspool::desktop {

namespace fs = std::filesystem;
namespace texts = larkspool::desktop_texts;

namespace {

struct Encoding {
  ClipCodec codec;
  ClipQuality quality;
};

// H.264 at standard quality is used when this ffmpeg can make it, and the settings are not read
// then. Otherwise the user's clip codec is taken at high quality; with none set, the Mov format
// gives Dnxhr and other formats give H.264, which is asked about once more. A refusal of that
// choice is thrown as the error text.
Encoding choose_encoding(AppState& state, const fs::path& ffmpeg, bool with_video) {
  const fs::path bin = larkspool::tools_folder(state.folders);
  if (!larkspool::clip_format_refusal(bin, ffmpeg, ClipCodec::H264, with_video, *state.clock))
    return {ClipCodec::H264, ClipQuality::Standard};
  larkspool::Settings s = larkspool::load_settings(larkspool::settings_file(state.folders));
  ClipCodec codec =
      s.clip_codec.value_or(s.clip_format == larkspool::ClipFormat::Mov ? ClipCodec::Dnxhr : ClipCodec::H264);
  if (auto refusal = larkspool::clip_format_refusal(bin, ffmpeg, codec, with_video, *state.clock))
    throw Error(*refusal);
  return {codec, ClipQuality::High};
}

// The container follows from codec and picture: H.264 and H.265 go into mp4, or m4a for sound
// alone; other codecs go into mov, or wav. An audio-only VOD with Dnxhr chosen thus ends in wav.
std::string_view extension_of(ClipCodec codec, bool with_video) {
  bool mp4 = codec == ClipCodec::H264 || codec == ClipCodec::H265;
  return with_video ? (mp4 ? "mp4" : "mov") : (mp4 ? "m4a" : "wav");
}

// The file that holds the stretch and the VOD time at which it starts, its footage
// downloaded first when the VOD's own media does not cover it.
struct StretchFile {
  fs::path file;
  double start = 0;
};
std::optional<StretchFile> find_stretch_file(AppState& state, int64_t vod, double start, double end) {
  // Runs before the library's lock is taken, since a download can be long. The cancel flag is made
  // here and kept nowhere, so nothing outside can raise it.
  download_footage(
      state, vod, std::nullopt, larkspool::new_cancel_flag(), [](double) {}, start, end);
  return larkspool::run_unpoisoned(state.write_library, [&](Library& lib) -> std::optional<StretchFile> {
    std::optional<FootageSource> found = find_footage(state, lib, vod, start, end);
    if (!found) return std::nullopt;
    return StretchFile{found->path, found->offset};
  });
}

// The range is given in the source file's own time, not in VOD time; the caller subtracts the
// file's start first.
void cut(const fs::path& ffmpeg, const StretchFile& source, double from, double to, bool with_video,
         const Encoding& enc, const fs::path& output, const larkspool::Clock& clock) {
  larkspool::CutPlan plan = larkspool::plan_cut(source.file, from, to, !with_video, {enc.codec, enc.quality}, output);
  larkspool::run_cut(
      ffmpeg, plan, output, larkspool::new_cancel_flag(), [](double) {}, larkspool::cut_time_limit, clock);
}

// The made VOD and its file go; the original failure is thrown by the caller.
void drop_made(AppState& state, int64_t made, const fs::path& output) {
  larkspool::remove_quietly(output);
  larkspool::run_unpoisoned(state.write_library, [&](Library& lib) {
    larkspool::delete_vod_row(lib, made);
    larkspool::optimize_search_tables(lib, *state.clock);
  });
}

// One attempt at a piece: true once it points at its new VOD, false when it changed (or went)
// meanwhile and the made VOD was dropped.
bool keep_piece(AppState& state, const fs::path& ffmpeg, int64_t vod, int64_t piece_id, bool& piece_gone) {
  // Three steps: read the piece under the lock, cut with the lock free, then lock again and
  // repoint only if the piece still fits what was cut.
  std::optional<PieceRow> piece;
  std::optional<int64_t> revision;
  std::optional<larkspool::Vod> source;
  larkspool::run_unpoisoned(state.write_library, [&](Library& lib) {
    // Searching among the pieces that use the VOD, not by id alone, makes a piece that plays
    // something else by now count as gone too.
    for (const PieceRow& p : larkspool::pieces_using_vod(lib, vod))
      if (p.id == piece_id) piece = p;
    if (!piece) return;
    // Remembered from before the cut and handed to repoint_piece below, so that an edit made in
    // between can be noticed.
    revision = larkspool::clip_revision(lib, piece->clip_id);
    if (!revision) throw Error(std::string(larkspool::clips_texts::clip_gone));
    source = larkspool::get_vod(lib, vod);
    if (!source) throw Error(std::string(larkspool::rows_texts::vod_gone));
  });
  // Nothing is left to keep, so this counts as done and the caller goes on to the next piece.
  if (!piece) {
    piece_gone = true;
    return true;
  }
  const double start = larkspool::seconds_from_flicks(piece->start);
  if (!piece->end) throw Error(std::string(texts::piece_without_end));
  const double end = larkspool::seconds_from_flicks(*piece->end);
  const bool with_video = !source->audio_only;
  const Encoding enc = choose_encoding(state, ffmpeg, with_video);

  std::optional<StretchFile> file = find_stretch_file(state, vod, start, end);
  if (!file) throw Error(std::string(texts::footage_not_downloaded));

  int64_t made = 0;
  fs::path output;
  // The row comes before the cut because the output's file name is built from its id. From here
  // on, a failure has to take the row away again.
  larkspool::run_unpoisoned(state.write_library, [&](Library& lib) {
    larkspool::in_transaction(
        lib, [&](Library& l) { made = larkspool::copy_vod_stretch(l, vod, start, end, *state.clock); });
    output = larkspool::media_file_path(state.folders.storage, made, extension_of(enc.codec, with_video));
  });

  bool pointed = false;
  try {
    // With a file that starts at VOD second 3600, a piece from 3660 to 3690 is cut from 60 to 90.
    cut(ffmpeg, *file, start - file->start, end - file->start, with_video, enc, output, *state.clock);
    larkspool::run_unpoisoned(state.write_library, [&](Library& lib) {
      larkspool::set_vod_media_file(lib, made, larkspool::path_text(output));
      std::optional<PieceRow> now = larkspool::get_piece(lib, piece_id);
      std::optional<double> duration = larkspool::vod_duration(lib, made);
      if (!duration) throw Error(std::string(texts::source_without_length));
      // The piece's present length must match the made VOD to within a millisecond, which leaves
      // room for rounding. A piece cut at 30 s and trimmed to 29.5 s meanwhile returns here with
      // pointed still false. One moved without a change of length passes, which is why the
      // revision is needed as well.
      if (!now || !now->end || std::abs(larkspool::seconds_from_flicks(*now->end - now->start) - *duration) > 0.001)
        return;
      std::vector<larkspool::FlickPair> struck;
      // Struck ranges move from the old VOD's time to the new one's, which begins at the piece's
      // start: for a piece starting at second 3660, a range from 3670 to 3675 becomes 10 to 15.
      for (auto [a, b] : now->struck) struck.push_back({a - now->start, b - now->start});
      // Adds up over repeated moves: a piece at second 100 of a VOD that was itself taken from
      // second 3600 gets 3700.
      int64_t origin = now->start + now->origin.value_or(0);
      try {
        larkspool::in_transaction(lib, [&](Library& l) {
          larkspool::repoint_piece(l, now->clip_id, revision, piece_id, made, *now->end, now->start, struck, origin);
        });
        pointed = true;
      } catch (const Error& e) {
        // Stale means the clip was edited during the cut, so the piece is tried again; other
        // errors go to the outer handler, which drops the made VOD.
        if (!e.has<larkspool::Stale>()) throw;
      }
    });
  } catch (const std::exception&) {
    // The lock taken above is released by now, so drop_made can take it for itself.
    drop_made(state, made, output);
    throw;
  }
  if (!pointed) drop_made(state, made, output);
  return pointed;
}

}  // namespace

// The list is read anew for each piece, and its first entry is taken. A kept piece no longer plays
// the VOD and leaves the list, which is what brings the loop to its end.
void keep_edit_stretches(AppState& state, int64_t vod) {
  std::optional<fs::path> ffmpeg = larkspool::find_ffmpeg(larkspool::tools_folder(state.folders));
  if (!ffmpeg) throw Error(std::string(larkspool::ffmpeg_missing));
  for (;;) {
    std::optional<int64_t> next =
        larkspool::run_unpoisoned(state.write_library, [&](Library& lib) -> std::optional<int64_t> {
          auto pieces = larkspool::pieces_using_vod(lib, vod);
          if (pieces.empty()) return std::nullopt;
          return pieces.front().id;
        });
    if (!next) return;
    for (int attempt = 1;; ++attempt) {
      bool gone = false;
      if (keep_piece(state, *ffmpeg, vod, *next, gone)) break;
      // Each attempt reads the piece again and makes a new cut; when the fifth also finds it
      // changed, the whole run stops with an error.
      if (attempt == piece_keep_attempts) throw Error(std::string(texts::piece_kept_changing));
    }
  }
}

}  // namespace larkspool::desktop
