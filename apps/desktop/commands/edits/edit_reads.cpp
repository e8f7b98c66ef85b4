#include "apps/desktop/commands/edits/edit_reads.h"

#include "apps/desktop/footage/footage.h"
#include "apps/desktop/footage/piece_footage.h"
#include "apps/desktop/runtime.h"
#include "core/clips/edit_lines.h"
#include "core/clips/spans.h"
#include "core/files.h"
#include "core/media/frames.h"
#include "core/paths/layout.h"
#include "core/paths/paths.h"
#include "core/process/tools.h"
#include "core/rows/vod_rows.h"

namespace larkspool::desktop {

namespace {

constexpr uint32_t thumb_width = 320;

larkspool::Json lines_json(const std::vector<larkspool::TranscriptLine>& lines) {
  larkspool::Json out = larkspool::Json::array();
  for (const larkspool::TranscriptLine& l : lines) out.push_back(larkspool::transcript_line_json(l));
  return out;
}

// A recorded thumbnail name names a file directly inside the thumbs folder, nothing else.
bool plain_file_name(std::string_view name) {
  return !name.empty() && name.find('/') == std::string_view::npos && name.find("..") == std::string_view::npos &&
         name.find('\0') == std::string_view::npos;
}

// Where the edit's first picture is: the file showing the first second it plays, and the
// thumbnail of that piece's VOD.
struct FirstPicture {
  std::optional<FootageSource> source;
  double at = 0;  // seconds in the source
  std::optional<std::string> thumb;
};

std::optional<FirstPicture> first_picture(AppState& state, int64_t id) {
  return larkspool::run_unpoisoned(state.write_library, [&](larkspool::Library& lib) -> std::optional<FirstPicture> {
    for (const larkspool::Piece& p : pieces_with_holes(state, lib, id)) {
      auto kept = larkspool::kept_spans(p.struck, p.start, p.end);
      if (kept.empty()) continue;
      auto [a, b] = kept.front();
      FirstPicture first;
      try {
        first.source = find_footage(state, lib, p.vod_id, a, std::min(b, a + 1));
        if (first.source) first.at = a - first.source->offset;
      } catch (const std::exception&) {
      }
      try {
        auto vod = larkspool::get_vod(lib, p.vod_id);
        if (vod && vod->thumb && !vod->thumb->empty()) first.thumb = *vod->thumb;
      } catch (const std::exception&) {
      }
      return first;
    }
    return std::nullopt;
  });
}

}  // namespace

larkspool::Json cmd_edit_lines(AppState& state, int64_t id) {
  return TaskRuntime::get().blocking([&] {
    auto lib = state.read_library.lock();
    return lines_json(larkspool::edit_lines(larkspool::cut_edit_lines(*lib, id)));
  });
}

larkspool::Json cmd_edit_captions(AppState& state, int64_t id) {
  return TaskRuntime::get().blocking([&] {
    auto lib = state.read_library.lock();
    return lines_json(larkspool::edit_captions(larkspool::cut_edit_lines(*lib, id)));
  });
}

Bytes cmd_edit_thumb(AppState& state, int64_t id) {
  return TaskRuntime::get().blocking([&]() -> Bytes {
    std::optional<FirstPicture> first;
    try {
      first = first_picture(state, id);
    } catch (const std::exception&) {
    }
    if (!first) return {};
    auto ffmpeg = larkspool::find_ffmpeg(larkspool::tools_folder(state.folders));
    if (first->source && ffmpeg) {
      try {
        return {larkspool::frame_to_jpeg(*ffmpeg, first->source->path, thumb_width, first->at, *state.clock)};
      } catch (const std::exception&) {
      }
    }
    if (!first->thumb || !plain_file_name(*first->thumb)) return {};
    try {
      return {larkspool::read_file(larkspool::thumb_path(state.folders.storage, *first->thumb))};
    } catch (const std::exception&) {
      return {};
    }
  });
}

}  // namespace larkspool::desktop
