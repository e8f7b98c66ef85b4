/*
 * Answers a request for the picture at a time in a VOD or an edit, from storyboards already on
 * disk. The time is first mapped to a media file and a time inside it; for an edit this goes
 * through a cached plan of its stretches. The file's storyboard then gives the nearest frame, and
 * the frame's time is mapped back to the asker's timeline. When no frame can be given the answer
 * is empty, and a missing, stale or unfinished storyboard has its job urged on.
 */
#include <bit>
#include <cmath>
#include <cstring>

#include <fcntl.h>
#include <unistd.h>

#include "apps/desktop/messages.h"
#include "apps/desktop/runtime.h"
#include "apps/desktop/storyboards/storyboards.h"
#include "core/clips/read.h"
#include "core/clips/spans.h"
#include "core/clips/video_source.h"
#include "core/db/row.h"
#include "core/paths/paths.h"
#include "core/process/fd.h"
#include "core/storyboard/storyboard.h"
#include "shell/args.h"

namespace larkspool_lib {
namespace fs = std::filesystem;
using larkspool::Library;
using larkspool::Storyboard;

namespace {
constexpr double close_enough = 1e-6;
constexpr double point = 0.001;  // a single time asks for this much of a file
constexpr std::string_view loopback_prefix = "http://127.0.0.1:";

struct Section {
  double start, end;
  fs::path path;
  double offset;  // the VOD second at the file's time 0
  bool footage;
};

// Splits a range of the VOD into sections that each come from one file. With pieces 0–10 and 8–20,
// the range 5–15 gives 5–10 from the first and 10–15 from the second. A VOD with a file of its own
// gives one section, not checked against the file's length.
std::vector<Section> vod_sections(const Library& lib, const fs::path& second, int64_t vod, double from, double to) {
  larkspool::VideoSource src = larkspool::vod_video_file(lib, second / "footage", vod);
  if (auto* own = std::get_if<fs::path>(&src)) return {{from, to, *own, 0, false}};
  auto* pieces = std::get_if<std::vector<larkspool::VideoPiece>>(&src);
  if (!pieces) return {};
  std::vector<Section> out;
  for (double t = from; t < to - point;) {
    const larkspool::VideoPiece* best = nullptr;
    for (const auto& p : *pieces)
      if (p.start <= t + point && t + point < p.end && (!best || p.end >= best->end)) best = &p;
    if (!best) {
      // Nothing covers this moment: go on at the nearest later start. The hole gets no section,
      // and the caller has to notice it.
      std::optional<double> next;
      for (const auto& p : *pieces)
        if (p.start > t && (!next || p.start < *next)) next = p.start;
      if (!next || *next >= to - point) break;
      t = *next;
      continue;
    }
    double end = std::min(best->end, to);
    out.push_back({t, end, best->path, best->file_start, best->key.has_value()});
    t = end;
  }
  return out;
}

// The file time plus the shift is the time on the asker's timeline, the VOD's or the edit's.
struct Found {
  int64_t vod = 0;
  fs::path file;
  double file_time = 0, shift = 0;
};

void touch(const Section& s, const larkspool::Clock& clock) {
  if (s.footage) larkspool::touch_access_time(s.path, clock.wall_now());
}

std::optional<Found> vod_file_at(AppState& state, int64_t vod, double t) {
  return larkspool::run_unpoisoned(state.write_library, [&](Library& lib) -> std::optional<Found> {
    larkspool::VideoSource src = larkspool::vod_video_file(lib, state.folders.second / "footage", vod);
    if (auto* own = std::get_if<fs::path>(&src)) return Found{vod, *own, t, 0};
    auto* pieces = std::get_if<std::vector<larkspool::VideoPiece>>(&src);
    if (!pieces) return std::nullopt;
    for (const auto& p : *pieces)
      if (p.start <= t + point && p.end >= t + point - point) {
        if (p.key) larkspool::touch_access_time(p.path, state.clock->wall_now());
        // With a piece whose file starts at VOD second 100, second 130 is file time 30 with shift
        // 100.
        return Found{vod, p.path, t - p.file_start, p.file_start};
      }
    return std::nullopt;
  });
}

std::optional<int64_t> clip_revision(const Library& lib, int64_t clip) {
  return larkspool::db::first_row(lib, "SELECT revision FROM clips WHERE id = ?1",
                                  [](const larkspool::db::Row& r) { return r.i64(0); }, clip);
}

// Lays the kept parts of the edit's pieces end to end. Parts without a file become stretches
// without one, so that later positions stay right. If 10–20 is kept and a file with offset 0
// covers only 12–20, the plan has 2 s without a file at position 0, then 8 s at position 2 from
// file time 12.
EditPlan build_plan(const Library& lib, const fs::path& second, int64_t edit, const larkspool::Clock& clock) {
  EditPlan plan;
  double position = 0;
  auto add = [&](int64_t piece, double length, std::optional<fs::path> file, double file_time) {
    plan.stretches.push_back({piece, position, length, std::move(file), file_time});
    position += length;
  };
  for (const larkspool::Piece& p : larkspool::clip_pieces(lib, edit)) {
    plan.piece_vods[p.id] = p.vod_id;
    for (const auto& [a, b] : larkspool::kept_spans(p.struck, p.start, p.end)) {
      double cursor = a;
      for (const Section& s : vod_sections(lib, second, p.vod_id, a, b)) {
        double lo = std::max(s.start, cursor), hi = std::min(s.end, b);
        if (hi - lo < close_enough) continue;
        if (lo - cursor >= close_enough) add(p.id, lo - cursor, std::nullopt, 0);
        touch(s, clock);
        add(p.id, hi - lo, s.path, lo - s.offset);
        cursor = hi;
      }
      if (b - cursor >= close_enough) add(p.id, b - cursor, std::nullopt, 0);
    }
  }
  return plan;
}

std::optional<Found> edit_file_at(AppState& state, int64_t edit, double t) {
  // The plans stay locked while the library is used. Code that needs both must take them in this
  // order, or two threads can wait on each other.
  auto plans = state.storyboard_caches.edit_plans.lock();
  return larkspool::run_unpoisoned(state.write_library, [&](Library& lib) -> std::optional<Found> {
    std::optional<int64_t> revision;
    try {
      revision = clip_revision(lib, edit);
    } catch (const std::exception&) {
    }
    const auto now = state.clock->now();
    auto cached = plans->find(edit);
    // A plan serves while the revision is the same and its age is below the limit. A revision that
    // couldn't be read is none, and matches only a plan that was also built without one.
    if (cached == plans->end() || cached->second.revision != revision ||
        !(now - cached->second.built < edit_plan_life || now < cached->second.built)) {
      EditPlan plan;
      try {
        plan = build_plan(lib, state.folders.second, edit, *state.clock);
      } catch (const std::exception&) {
        // Nothing is stored for a failed build, so the next request tries again.
        return std::nullopt;
      }
      plan.revision = revision;
      plan.built = now;
      cached = plans->insert_or_assign(edit, std::move(plan)).first;
    }
    const EditPlan& plan = cached->second;
    if (plan.stretches.empty()) return std::nullopt;
    // A time past the end falls to the last stretch. One within a millionth of a second of a
    // stretch's end belongs to the next, so rounding doesn't pick the wrong side of a cut.
    const PlanStretch* s = &plan.stretches.back();
    for (const PlanStretch& c : plan.stretches)
      if (t < c.position + c.length - close_enough) {
        s = &c;
        break;
      }
    if (!s->file) return std::nullopt;
    // For a stretch at position 4 with file time 30, edit second 5 is file time 31 and the shift
    // is -26; a frame found at 31 goes back as 5.
    return Found{plan.piece_vods.at(s->piece), *s->file, t - s->position + s->file_time, s->position - s->file_time};
  });
}

std::string answer(double time, const std::string& jpeg) {
  // The time is copied in the machine's own byte order, and the reader is promised little-endian:
  // 8 bytes of time, then the JPEG.
  static_assert(std::endian::native == std::endian::little);
  std::string out(8, '\0');
  std::memcpy(out.data(), &time, 8);
  return out + jpeg;
}

Bytes frame_from_storyboard(AppState& state, const Found& f, double within) {
  const fs::path path = larkspool::storyboard_path(state.folders.second, f.vod, f.file);
  larkspool::MediaIdentity identity;
  try {
    identity = larkspool::media_identity(f.file);
  } catch (const std::exception&) {
    return {};
  }
  // Held to the end of the function, since the board used below is a reference into this map.
  auto boards = state.storyboard_caches.boards.lock();
  // The cache is emptied whole rather than entry by entry, and not when the wanted board is
  // already in it.
  if (boards->size() > storyboard_cache_limit && !boards->contains(path)) boards->clear();
  auto at = boards->find(path);
  if (at == boards->end()) {
    try {
      at = boards->emplace(path, larkspool::open_storyboard(path)).first;
    } catch (const std::exception&) {
      urge(state.jobs->storyboards, f.vod);
      return {};
    }
  }
  Storyboard& board = at->second;
  // A cached board may have been opened while its file was still being written, so its newer
  // frames are read in first. If that fails, the frames already known still serve.
  if (!board.complete()) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd >= 0) {
      larkspool::Fd held(fd);
      try {
        larkspool::read_storyboard_frames(board, fd);
      } catch (const std::exception&) {
      }
    }
  }
  // The media file has changed since the storyboard was made. Dropping the board makes the next
  // request open the file again instead of meeting the same stale entry.
  if (board.header.source != identity) {
    boards->erase(at);
    urge(state.jobs->storyboards, f.vod);
    return {};
  }
  if (!board.complete()) urge(state.jobs->storyboards, f.vod);
  // NaN is caught separately because std::max would pass it through; NaN and negative distances
  // both count as 0.
  auto picked = larkspool::nearest_storyboard_frame(board, f.file_time, std::isnan(within) ? 0 : std::max(within, 0.0));
  if (!picked) return {};
  try {
    // The time sent is that of the frame found, not the one asked for.
    return {answer(f.shift + *picked, larkspool::read_storyboard_frame(board, *picked))};
  } catch (const std::exception&) {
    return {};
  }
}

Doc read_doc(const larkspool::Json& doc) {
  auto kind = doc.is_object() ? doc.find("kind") : doc.end();
  auto id = doc.is_object() ? doc.find("id") : doc.end();
  // Ids above INT64_MAX are refused here because the conversion below would wrap them. A number
  // such as 1.0 isn't an integer to the parser and is refused too.
  bool ok = doc.is_object() && kind != doc.end() && id != doc.end() && (*kind == "vod" || *kind == "edit") &&
            id->is_number_integer() && !(id->is_number_unsigned() && id->get<uint64_t>() > uint64_t(INT64_MAX));
  if (!ok)
    throw larkspool::shell::ArgumentError(larkspool::shell::invalid_args_text(
        "storyboard_frame", "doc", larkspool::desktop_texts::not_a_library_item));
  return {*kind == "vod" ? Doc::Kind::vod : Doc::Kind::edit, id->get<int64_t>()};
}

}  // namespace

Bytes cmd_storyboard_frame(AppState& state, larkspool::Json doc, double time, double within) {
  Doc d = read_doc(doc);
  return TaskRuntime::get().blocking([&]() -> Bytes {
    std::optional<Found> f = d.kind == Doc::Kind::vod ? vod_file_at(state, d.id, time) : edit_file_at(state, d.id, time);
    // A source given as a loopback address is not a path on disk, so it can't be identified as a
    // file and gets the empty answer.
    if (!f || larkspool::path_text(f->file).starts_with(loopback_prefix)) return {};
    return frame_from_storyboard(state, *f, within);
  });
}

}  // namespace larkspool_lib
