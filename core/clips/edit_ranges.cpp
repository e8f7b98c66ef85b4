#include "core/clips/edit_ranges.h"

#include <algorithm>
#include <compare>
#include <string>

#include "core/clips/messages.h"
#include "core/clips/put_pieces.h"
#include "core/clips/read.h"
#include "core/clips/revision.h"
#include "core/clips/spans.h"
#include "core/clips/write.h"
#include "core/error.h"

namespace larkspool {
namespace {

// A removal overlapping a piece by less than this leaves it alone, and one this close to a
// piece's start or end counts as reaching it.
constexpr double reach = 0.04;
// Cut marks this close outside the stretch go with it.
constexpr double cut_margin = 0.02;

// The VOD time at which played time x of a piece is reached: up to x (the first kept part
// that x reaches at its end counts), or after x (strictly inside a part).
double vod_time_at(const std::vector<SecondsPair>& kept, double x, bool strict, double piece_end) {
  double before = 0;
  for (const auto& [a, b] : kept) {
    double through = before + (b - a);
    if (strict ? x < through : x <= through) return a + (x - before);
    before = through;
  }
  return piece_end;
}

struct Plan {
  enum class Kind { Delete, Trim, CutMiddle } kind;
  int64_t piece;
  double start, end;    // the span the piece (or its first half) keeps
  double split_at = 0;  // CutMiddle: where the second half starts
};

std::vector<Plan> plan_removal(const std::vector<Piece>& pieces, double from, double to) {
  std::vector<Plan> plans;
  double piece_at = 0;
  for (const auto& p : pieces) {
    auto kept = kept_spans(p.struck, p.start, p.end);
    double played = 0;
    for (const auto& [a, b] : kept) played += b - a;
    double w = std::max(from, piece_at) - piece_at;
    double v = std::min(to, piece_at + played) - piece_at;
    piece_at += played;
    if (v - w < reach) continue;
    bool to_end = v >= played - reach;
    double kept_to = vod_time_at(kept, w, false, p.end), kept_from = vod_time_at(kept, v, true, p.end);
    if (w > reach)
      plans.push_back(to_end ? Plan{Plan::Kind::Trim, p.id, p.start, kept_to}
                             : Plan{Plan::Kind::CutMiddle, p.id, p.start, kept_to, kept_from});
    else
      plans.push_back(to_end ? Plan{Plan::Kind::Delete, p.id, 0, 0} : Plan{Plan::Kind::Trim, p.id, kept_from, p.end});
  }
  return plans;
}

}  // namespace

void remove_edit_stretch(Library& lib, int64_t edit, double from, double to) {
  refuse_whole_clip(lib, edit);
  check_edit_span(lib, edit, from, to);
  auto pieces = clip_pieces(lib, edit);
  std::vector<int64_t> cuts;
  for (const auto& placed : map_marks_to_pieces(pieces, clip_marks(lib, edit)))
    if (placed.mark.kind == "cut" && placed.at >= from - cut_margin && placed.at <= to + cut_margin)
      cuts.push_back(placed.mark.id);
  auto plans = plan_removal(pieces, from, to);
  change_clip(lib, edit, std::nullopt, [&] {
    for (const auto& plan : plans) {
      switch (plan.kind) {
        case Plan::Kind::Delete:
          lib.prepare("DELETE FROM items WHERE id = ?1").bind(1, plan.piece).run();
          break;
        case Plan::Kind::Trim:
          set_piece_span(lib, plan.piece, plan.start, plan.end);
          break;
        case Plan::Kind::CutMiddle:
          // Trimming the first half of a piece that was not split would drop its tail.
          if (!split_piece_at(lib, plan.piece, plan.split_at)) throw Error(std::string(clips_texts::not_inside_piece));
          set_piece_span(lib, plan.piece, plan.start, plan.end);
          break;
      }
    }
    auto empty_groups = lib.prepare(
        "DELETE FROM items WHERE clip_id = ?1 AND kind = 'group' "
        "AND NOT EXISTS (SELECT 1 FROM items i WHERE i.parent = items.id)");
    do {
      empty_groups.reset();
      empty_groups.bind(1, edit).run();
    } while (lib.changes() > 0);
    auto delete_mark = lib.prepare("DELETE FROM marks WHERE id = ?1");
    for (int64_t id : cuts) {
      delete_mark.reset();
      delete_mark.bind(1, id).run();
    }
  });
}

void remove_edit_parts(Library& lib, int64_t edit, const std::vector<std::pair<double, double>>& stretches,
                       const std::vector<int64_t>& pieces) {
  // Latest start first, whatever order they came in: removing one never moves what an
  // earlier one measures.
  auto latest_first = stretches;
  std::sort(latest_first.begin(), latest_first.end(), [](const auto& a, const auto& b) {
    return std::strong_order(a.first, b.first) == std::strong_ordering::greater;
  });
  Transaction tx(lib);
  for (const auto& [from, to] : latest_first) remove_edit_stretch(lib, edit, from, to);
  for (int64_t piece : pieces)
    if (item_clip(lib, piece) == edit) remove_piece_txn(lib, piece);
  tx.commit();
}

int64_t insert_range_group(Library& lib, int64_t edit, std::optional<int64_t> expected, int64_t clip,
                           std::string_view title, int64_t vod, int64_t start, int64_t end, std::optional<size_t> index,
                           const Clock& clock) {
  return change_clip(lib, edit, expected, [&] {
    lib.prepare("INSERT INTO items (clip_id, position, kind, title) VALUES (?1, 0, 'group', ?2)")
        .bind_all(clip, title)
        .run();
    int64_t group = lib.last_insert_rowid();
    int64_t piece = insert_root_piece(lib, clip, vod, start, end, title, {});
    lib.prepare("UPDATE items SET parent = ?2 WHERE id = ?1").bind_all(piece, group).run();
    copy_vod_marks(lib, clip, vod, start, end, clock);
    move_item(lib, clip, group, index);
    return group;
  });
}

void copy_vod_marks(Library& lib, int64_t clip, int64_t vod, int64_t start, int64_t end, const Clock& clock) {
  lib.prepare(
         "INSERT INTO marks (clip_id, vod_id, kind, at, text, end_at, category, note, source, people, icon, "
         "created_at) SELECT ?1, vod_id, kind, at, text, end_at, category, note, source, people, icon, ?5 FROM marks "
         "WHERE clip_id = (SELECT id FROM clips WHERE whole_of = ?2) AND kind != 'cut' AND at >= ?3 AND at < ?4")
      .bind_all(clip, vod, start, end, created_now(clock))
      .run();
}

}  // namespace larkspool
