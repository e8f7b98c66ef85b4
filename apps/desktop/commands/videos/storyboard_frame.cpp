/*
 * Answers the storyboard picture nearest to a time in a VOD or an edit. The time is first turned
 * into a file and a time within it, directly for a VOD and through a cached plan of the pieces for
 * an edit. The file's storyboard, cached as well, then gives the frame. Where there is no picture
 * the answer is empty, and a storyboard that can't be opened, is incomplete or belongs to other
 * media is urged in its lane. Each cache stays locked while an entry of it is in use.
 */
#include <bit>
#include <cmath>
#include <cstring>

#include <fcntl.h>
#include <unistd.h>

#include "apps/desktop/footage/footage.h"
#include "apps/desktop/runtime.h"
#include "apps/desktop/storyboards/storyboards.h"
#include "core/clips/put.h"
#include "core/clips/read.h"
#include "core/clips/spans.h"
#include "core/clips/video_source.h"
#include "core/paths/paths.h"
#include "core/process/fd.h"
#include "core/storyboard/storyboard.h"

namespace larkspool::desktop {
namespace fs = std::filesystem;

namespace {
// Spans shorter than this count as nothing, so rounding leaves no slivers in a plan.
constexpr double close_enough = 1e-6;
constexpr double point = 0.001;  // a single time asks for this much of a file
constexpr std::string_view loopback_prefix = "http://127.0.0.1:";

// A place in a file. `file_time` plus `shift` is the time that was asked for, so adding `shift` to
// any frame's file time puts it back on the asker's timeline.
struct Found {
  int64_t vod = 0;
  fs::path file;
  double file_time = 0, shift = 0;
};

std::optional<Found> vod_file_at(AppState& state, int64_t vod, double t) {
  return larkspool::run_unpoisoned(state.write_library, [&](Library& lib) -> std::optional<Found> {
    std::optional<FootageSource> f = find_footage(state, lib, vod, t, t + point);
    if (!f) return std::nullopt;
    return Found{vod, f->path, t - f->offset, f->offset};
  });
}

// Lays the kept spans of the pieces end to end, with file-less stretches where footage is lacking.
// If 10 to 20 is kept and footage covers 12 to 18, the plan holds 2 seconds without a file, 6 with
// one and 2 without, at positions 0, 2 and 8.
EditPlan build_plan(AppState& state, const Library& lib, int64_t edit) {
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
      for (const FootageSection& s : plan_footage(state, lib, p.vod_id, a, b)) {
        // Cut to what lies past the cursor and inside the span, so sections that overlap don't lay
        // the same time twice.
        double lo = std::max(s.start, cursor), hi = std::min(s.end, b);
        if (hi - lo < close_enough) continue;
        if (lo - cursor >= close_enough) add(p.id, lo - cursor, std::nullopt, 0);
        add(p.id, hi - lo, fs::path(s.path), lo - s.offset);
        cursor = hi;
      }
      if (b - cursor >= close_enough) add(p.id, b - cursor, std::nullopt, 0);
    }
  }
  return plan;
}

std::optional<Found> edit_file_at(AppState& state, int64_t edit, double t) {
  // Taken before the library's lock and held to the end, because `cached` points into this map.
  // Code that needs both locks must keep this order.
  auto plans = state.storyboard_caches.edit_plans.lock();
  return larkspool::run_unpoisoned(state.write_library, [&](Library& lib) -> std::optional<Found> {
    // Stays empty when the revision can't be read, and then matches only a plan that was also
    // built without one.
    std::optional<int64_t> revision;
    try {
      revision = larkspool::clip_revision(lib, edit);
    } catch (const std::exception&) {
    }
    const auto now = state.clock->now();
    auto cached = plans->find(edit);
    // The same revision isn't enough to keep a plan: it also ages out after `edit_plan_life`. A
    // plan whose build time lies ahead of the clock counts as fresh.
    if (cached == plans->end() || cached->second.revision != revision ||
        !(now - cached->second.built < edit_plan_life || now < cached->second.built)) {
      EditPlan plan;
      try {
        plan = build_plan(state, lib, edit);
      } catch (const std::exception&) {
        return std::nullopt;
      }
      plan.revision = revision;
      plan.built = now;
      cached = plans->insert_or_assign(edit, std::move(plan)).first;
    }
    const EditPlan& plan = cached->second;
    if (plan.stretches.empty()) return std::nullopt;
    // A time at or past the end falls to the last stretch. With lengths 5 and 3, time 5 picks the
    // second stretch, and so does 9.
    const PlanStretch* s = &plan.stretches.back();
    for (const PlanStretch& c : plan.stretches)
      if (t < c.position + c.length - close_enough) {
        s = &c;
        break;
      }
    if (!s->file) return std::nullopt;
    // For a stretch at position 8 that starts 30 seconds into its file, time 10 gives file time 32
    // and shift -22.
    return Found{plan.piece_vods.at(s->piece), *s->file, t - s->position + s->file_time, s->position - s->file_time};
  });
}

// The frame's time as the eight raw bytes of a double, then the picture. The assertion pins the
// byte order that the reader of the answer sees.
std::string answer(double time, const std::string& jpeg) {
  static_assert(std::endian::native == std::endian::little);
  std::string out(8, '\0');
  std::memcpy(out.data(), &time, 8);
  return out + jpeg;
}

Bytes frame_from_storyboard(AppState& state, const Found& f, double within) {
  const fs::path path = larkspool::storyboard_path(state.folders.storage, f.vod, f.file);
  larkspool::MediaIdentity identity;
  try {
    identity = larkspool::media_identity(f.file);
  } catch (const std::exception&) {
    return {};
  }
  auto boards = state.storyboard_caches.boards.lock();
  // Over the limit, the whole cache is emptied, but only when a board that isn't in it is asked
  // for.
  if (boards->size() > storyboard_cache_limit && !boards->contains(path)) boards->clear();
  auto at = boards->find(path);
  if (at == boards->end()) {
    try {
      at = boards->emplace(path, larkspool::open_storyboard(path)).first;
    } catch (const std::exception&) {
      // Nothing is cached on failure, so the next request tries to open the file again.
      urge(state.jobs->storyboards, f.vod);
      return {};
    }
  }
  Storyboard& board = at->second;
  // An incomplete board may have grown on disk since it was cached, so its file is read again on
  // each request. A failed read is no error here: the frames already held can still serve.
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
  // The board was made from media with another identity. It leaves the cache so that the next
  // request opens the storyboard file afresh.
  if (board.header.source != identity) {
    boards->erase(at);
    urge(state.jobs->storyboards, f.vod);
    return {};
  }
  if (!board.complete()) urge(state.jobs->storyboards, f.vod);
  // NaN needs its own test, because `std::max` with NaN first would hand NaN on. A negative
  // distance becomes 0.
  auto picked = larkspool::nearest_storyboard_frame(board, f.file_time, std::isnan(within) ? 0 : std::max(within, 0.0));
  if (!picked) return {};
  try {
    return {answer(f.shift + *picked, larkspool::read_storyboard_frame(board, *picked))};
  } catch (const std::exception&) {
    return {};
  }
}

}  // namespace

Bytes cmd_storyboard_frame(AppState& state, Doc d, double time, double within) {
  return TaskRuntime::get().blocking([&]() -> Bytes {
    std::optional<Found> f =
        d.kind == Doc::Kind::vod ? vod_file_at(state, d.id, time) : edit_file_at(state, d.id, time);
    // Footage at a loopback address is no file on disk, so it gets an empty answer before anything
    // tries to open it.
    if (!f || larkspool::path_text(f->file).starts_with(loopback_prefix)) return {};
    return frame_from_storyboard(state, *f, within);
  });
}

}  // namespace larkspool::desktop
