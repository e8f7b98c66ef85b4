/*
 * Turns an edit's pieces into a continuous run of play pieces, some backed by a file and some
 * empty. plan_edit_play reads the library, asks for missing footage with the lock released, then
 * reads the library again to lay out the timeline. cmd_player_plan runs that on the blocking pool
 * and hands the result to the player if it shows this edit; tickets keep a slow older plan from
 * replacing a newer one.
 */
#include "apps/desktop/commands/player/play_plan.h"

#include <cmath>

#include "apps/desktop/footage/footage.h"
#include "apps/desktop/footage/piece_footage.h"
#include "apps/desktop/runtime.h"
#include "core/clips/messages.h"
#include "core/clips/put.h"
#include "core/clips/read.h"
#include "core/clips/spans.h"
#include "core/error.h"
#include "player/timeline.h"

namespace larkspool::desktop {

namespace {

constexpr double least = 0.000001;  // shorter stretches are never planned

// An edit with no pieces yet is there all the same: it plays as an empty timeline.
std::vector<larkspool::Piece> edit_pieces(AppState& state, const Library& lib, int64_t edit) {
  if (!larkspool::clip_revision(lib, edit)) throw larkspool::Error(std::string(larkspool::clips_texts::edit_gone));
  return pieces_with_holes(state, lib, edit);
}

larkspool::PlayPiece gap(int64_t piece, double at, double length) {
  larkspool::PlayPiece p;
  p.piece_id = piece;
  p.start = at;
  p.length = length;
  return p;
}

std::vector<larkspool::PlayPiece> lay_out(AppState& state, const Library& lib,
                                          const std::vector<larkspool::Piece>& pieces) {
  std::vector<larkspool::PlayPiece> timeline;
  double t = 0;
  for (const larkspool::Piece& piece : pieces) {
    for (const auto& [a, b] : larkspool::kept_spans(piece.struck, piece.start, piece.end)) {
      // `c` marks how far this kept part has been laid. For a part 10 to 40 with footage 15 to 30
      // at offset 12 and t = 0: a gap at 0 for 5, footage at 5 for 15 with in_point 3, then a gap
      // at 20 for 10.
      double c = a;
      for (const FootageSection& f : plan_footage(state, lib, piece.vod_id, a, b)) {
        // Starting no earlier than `c` cuts off what an overlapping earlier section already
        // covers.
        const double v = std::max(f.start, c), e = std::min(f.end, b);
        // `c` stays put, so the time skipped here is still open for the next section or gap.
        if (e - v < least) continue;
        if (v - c >= least) {
          timeline.push_back(gap(piece.id, t, v - c));
          t += v - c;
        }
        larkspool::PlayPiece p;
        p.piece_id = piece.id;
        p.source = f.path;
        p.second = f.name;
        p.source_offset = f.offset;
        p.start = t;
        p.length = e - v;
        p.in_point = v - f.offset;
        timeline.push_back(std::move(p));
        t += e - v;
        c = e;
      }
      if (b - c >= least) {
        timeline.push_back(gap(piece.id, t, b - c));
        t += b - c;
      }
    }
  }
  return timeline;
}

larkspool::Json finite_or_null(double v) { return std::isfinite(v) ? larkspool::Json(v) : larkspool::Json(nullptr); }

}  // namespace

EditPlayPlan plan_edit_play(AppState& state, int64_t edit) {
  std::vector<FootageNeed> need = larkspool::run_unpoisoned(
      state.write_library, [&](Library& lib) { return plan_piece_footage(state, lib, edit_pieces(state, lib, edit)); });
  if (!need.empty()) {
    std::vector<FootageRequest> requests;
    for (const FootageNeed& n : need) requests.push_back({n.vod_id, n.start, n.end});
    request_footage(state, requests);
  }
  EditPlayPlan plan;
  // The pieces are read afresh, so an edit changed since the first read is laid out as it is now,
  // and one deleted meanwhile throws.
  plan.timeline = larkspool::run_unpoisoned(
      state.write_library, [&](Library& lib) { return lay_out(state, lib, edit_pieces(state, lib, edit)); });
  for (const larkspool::PlayPiece& p : plan.timeline)
    plan.entries.push_back({p.piece_id, p.start, p.length, p.source.has_value()});
  return plan;
}

larkspool::Json plan_entries_json(const std::vector<PlanEntry>& entries) {
  larkspool::Json out = larkspool::Json::array();
  for (const PlanEntry& e : entries) {
    larkspool::Json j = larkspool::Json::object();
    j["at"] = finite_or_null(e.at);
    j["length"] = finite_or_null(e.length);
    j["piece_id"] = e.piece_id ? larkspool::Json(*e.piece_id) : larkspool::Json(nullptr);
    j["footage"] = e.footage;
    out.push_back(std::move(j));
  }
  return out;
}

larkspool::Json cmd_player_plan(AppState& state, int64_t id) {
  PlayerSlot& slot = state.open_player;
  const uint64_t ticket = slot.plan_tickets.fetch_add(1) + 1;
  EditPlayPlan plan = TaskRuntime::get().blocking([&] { return plan_edit_play(state, id); });
  {
    auto applied = slot.plan_applied.lock();
    // If ticket 8 was applied first, ticket 7 leaves the player alone but still returns its own
    // entries. The lock stays held through set_play_timeline, so no other plan can get in between
    // the check and the hand-over.
    if (*applied < ticket) {
      *applied = ticket;
      auto open = slot.open.lock();
      if (open->player && open->showing == larkspool::Doc{larkspool::Doc::Kind::edit, id})
        larkspool::set_play_timeline(open->player->shared, plan.timeline);
    }
  }
  return plan_entries_json(plan.entries);
}

}  // namespace larkspool::desktop
