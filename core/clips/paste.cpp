/*
 * Puts copied entries onto a clip bar or into a clip's played time line. paste_into_clip prunes
 * what can't be pasted any more, refuses entries the target may not hold, and hands the rest to
 * one of two paths. The bar path first looks for equal clips already there and makes new clips
 * only for the others. The time-line path turns a played time into an index among the top-level
 * items and inserts from there. Each path writes inside one change_clip call on the target, after
 * the checks have passed.
 */
#include "core/clips/paste.h"

#include <algorithm>
#include <map>
#include <set>
#include <string>

#include "core/clips/messages.h"
#include "core/clips/read.h"
#include "core/clips/repoint.h"
#include "core/clips/revision.h"
#include "core/clips/snapshot.h"
#include "core/clips/spans.h"
#include "core/clips/write.h"
#include "core/db/row.h"
#include "core/error.h"
#include "core/flicks.h"

namespace larkspool {
namespace {

// Closer than this to a segment's edge, a paste goes to that edge instead of cutting.
constexpr double edge = 0.04;

// The entries that can still be pasted: pieces of VODs that are gone are dropped, and with
// them groups left without pieces, their VODs' marks and entries left without a piece.
std::vector<IndexedEntry> prune(const Library& lib, const std::vector<PasteEntry>& entries, size_t& dropped) {
  // Answers are remembered per VOD, so the queries run once however many pieces share it.
  std::map<int64_t, bool> usable_vod;
  auto pasteable = [&](int64_t vod) {
    auto [it, fresh] = usable_vod.try_emplace(vod, false);
    if (fresh) it->second = vod_title(lib, vod) && (whole_clip_of(lib, vod) || vod_piece_count(lib, vod) > 0);
    return it->second;
  };
  std::vector<IndexedEntry> out;
  for (size_t e = 0; e < entries.size(); ++e) {
    const auto& items = entries[e].snapshot.items;
    std::vector<bool> keep(items.size(), false);
    for (size_t k = 0; k < items.size(); ++k) {
      // Groups have no VOD and are passed over here, so only pieces count as dropped; the pass
      // below decides about groups.
      if (!items[k].vod_id) continue;
      keep[k] = pasteable(*items[k].vod_id);
      if (!keep[k]) ++dropped;
    }
    // Goes backwards because a parent stands before its children: with group 0, group 1 inside it
    // and piece 2 inside that, piece 2 keeps 1 and then 1 keeps 0. A forward pass would reach
    // group 1 before it was kept and lose group 0.
    for (size_t k = items.size(); k-- > 0;)
      if (keep[k] && items[k].parent && *items[k].parent < items.size()) keep[*items[k].parent] = true;
    // The entry's index in the caller's list stays with it, since later steps drop entries and the
    // outcome still has to name the right one.
    IndexedEntry kept{e, PasteEntry{ClipSnapshot{entries[e].snapshot.title, {}, {}}, entries[e].loose}};
    std::vector<std::optional<size_t>> renumbered(items.size());
    std::set<int64_t> vods;
    bool has_piece = false;
    for (size_t k = 0; k < items.size(); ++k) {
      if (!keep[k]) continue;
      PieceToInsert r = items[k];
      // Parents are indexes into the item list, so they shift when items go. If item 0 is dropped,
      // group 1 becomes 0 and its piece's parent changes from 1 to 0. The parent has its new
      // number already because it comes first. A parent index out of range makes the item
      // top-level.
      r.parent = r.parent && *r.parent < items.size() ? renumbered[*r.parent] : std::nullopt;
      renumbered[k] = kept.entry.snapshot.items.size();
      if (r.vod_id) {
        has_piece = true;
        vods.insert(*r.vod_id);
      }
      kept.entry.snapshot.items.push_back(std::move(r));
    }
    if (!has_piece) continue;
    for (const auto& m : entries[e].snapshot.marks)
      if (vods.count(m.vod_id)) kept.entry.snapshot.marks.push_back(m);
    out.push_back(std::move(kept));
  }
  return out;
}

bool holds_other_vod(const PasteEntry& entry, int64_t vod) {
  return std::any_of(entry.snapshot.items.begin(), entry.snapshot.items.end(),
                     [&](const PieceToInsert& r) { return r.vod_id && *r.vod_id != vod; });
}

// What a loose entry of closed pieces plays; none when it may not match a clip on a bar.
std::optional<std::vector<PlayedPiece>> played_entry(const PasteEntry& entry) {
  if (!entry.loose) return std::nullopt;
  std::vector<PlayedPiece> out;
  for (const auto& r : entry.snapshot.items) {
    // One group, or one piece open at either end, rules out a match for the whole entry, which
    // then becomes a new clip.
    if (!r.vod_id || !r.start || !r.end) return std::nullopt;
    out.push_back(
        played_piece(*r.vod_id, struck_seconds(r.struck), seconds_from_flicks(*r.start), seconds_from_flicks(*r.end)));
  }
  return out;
}

PasteOutcome paste_on_bar(Library& lib, const PasteOnBar& bar, const std::vector<IndexedEntry>& entries,
                          PasteOutcome outcome, const Clock& clock) {
  std::optional<std::vector<std::pair<int64_t, std::vector<PlayedPiece>>>> on_bar;  // read when first needed
  std::vector<IndexedEntry> to_paste;
  for (const auto& e : entries) {
    std::optional<int64_t> match;
    if (auto played = played_entry(e.entry)) {
      // The bar is read at most once, and not at all when no entry can match. Clips made by this
      // paste are not in it, so two equal entries that match nothing become two clips.
      if (!on_bar) {
        on_bar.emplace();
        for (const auto& c : bar_clips(lib, bar.owner))
          on_bar->emplace_back(c.id, played_pieces(clip_pieces(lib, c.id)));
      }
      for (const auto& [id, pieces] : *on_bar)
        if (plays_alike(pieces, *played)) {
          match = id;
          break;
        }
    }
    if (match) outcome.found.emplace_back(*match, e.index);
    else to_paste.push_back(e);
  }
  std::vector<int64_t> show;
  // A match may be a hidden clip, which has to be shown again or the paste would seem to do
  // nothing.
  for (const auto& [id, index] : outcome.found)
    if (auto clip = get_clip(lib, id); clip && !clip->shown) show.push_back(id);
  // When the matches are all visible and nothing is new, the owner is not touched and its revision
  // stays as it was.
  if (to_paste.empty() && show.empty()) return outcome;
  outcome.clips = paste_onto_bar(lib, bar.owner, bar.after, show, to_paste, clock);
  return outcome;
}

}  // namespace

PasteOutcome paste_into_clip(Library& lib, const PasteTarget& target, const std::vector<PasteEntry>& entries,
                             const Clock& clock) {
  PasteOutcome outcome;
  auto kept = prune(lib, entries, outcome.dropped);
  if (kept.empty()) throw Error(std::string(clips_texts::copied_vod_gone));
  const auto* timeline = std::get_if<PasteInTimeline>(&target);
  int64_t clip = timeline ? timeline->clip : std::get<PasteOnBar>(target).owner;
  if (timeline && is_whole_clip(lib, clip)) throw Error(std::string(clips_texts::vod_timeline_takes_no_pieces));
  // The first value is the VOD whose whole clip this is, the second the VOD whose bar this clip
  // sits on. The left join keeps the row for a clip on no bar, so an empty result means that the
  // clip itself is missing.
  auto vods = db::first_row(
      lib, "SELECT c.whole_of, b.whole_of FROM clips c LEFT JOIN clips b ON b.id = c.bar_of WHERE c.id = ?1",
      [](const db::Row& r) { return std::pair(r.opt_i64(0), r.opt_i64(1)); }, clip);
  if (!vods) throw Error(std::string(clips_texts::clip_gone));
  if (auto vod = vods->first ? vods->first : vods->second) {
    size_t before = kept.size();
    // An entry is refused as a whole: with pieces of VODs 3 and 4 going to VOD 3, none of it is
    // pasted.
    std::erase_if(kept, [&](const IndexedEntry& e) { return holds_other_vod(e.entry, *vod); });
    outcome.refused = before - kept.size();
    if (kept.empty()) throw Error(std::string(clips_texts::other_vod_goes_in_edit));
  }
  if (timeline) {
    std::vector<PasteEntry> in_order;
    for (auto& e : kept) in_order.push_back(std::move(e.entry));
    outcome.span = paste_into_timeline(lib, clip, timeline->at, in_order, clock);
    return outcome;
  }
  return paste_on_bar(lib, std::get<PasteOnBar>(target), kept, std::move(outcome), clock);
}

std::vector<ClipOfEntry> paste_onto_bar(Library& lib, int64_t owner, std::optional<int64_t> after,
                                        const std::vector<int64_t>& show, const std::vector<IndexedEntry>& entries,
                                        const Clock& clock) {
  return change_clip(lib, owner, std::nullopt, [&] {
    for (int64_t id : show) lib.prepare("UPDATE clips SET shown = 1 WHERE id = ?1").bind(1, id).run();
    std::vector<ClipOfEntry> made;
    for (const auto& e : entries) {
      int64_t clip = insert_clip(lib, e.entry.snapshot.title, owner, clock);
      restore_clip_txn(lib, clip, e.entry.snapshot, clock);
      made.emplace_back(clip, e.index);
    }
    if (after) {
      std::vector<int64_t> order;
      // The bar is read after the inserts and so already holds the new clips; they are left out
      // here to avoid listing them twice. With 5, 8, 9 on the bar, 12 and 13 made and `after` 8,
      // the order becomes 5, 8, 12, 13, 9.
      for (const auto& c : bar_clips(lib, owner))
        if (std::none_of(made.begin(), made.end(), [&](const ClipOfEntry& m) { return m.first == c.id; }))
          order.push_back(c.id);
      // When `after` is not on this bar, the new clips stay where insert_clip put them.
      if (auto at = std::find(order.begin(), order.end(), *after); at != order.end()) {
        std::vector<int64_t> fresh;
        for (const auto& m : made) fresh.push_back(m.first);
        order.insert(at + 1, fresh.begin(), fresh.end());
        set_bar_positions(lib, order);
      }
    }
    return made;
  });
}

SecondsPair paste_into_timeline(Library& lib, int64_t clip, double at, const std::vector<PasteEntry>& entries,
                                const Clock& clock) {
  return change_clip(lib, clip, std::nullopt, [&] {
    // Segments point into this list, so it must stay unchanged until the place is found.
    auto pieces = clip_pieces(lib, clip);
    std::vector<int64_t> roots;
    for (const auto& it : item_tree(lib, clip))
      if (!it.parent) roots.push_back(it.id);
    auto root_index = [&](int64_t id) {
      return static_cast<size_t>(std::find(roots.begin(), roots.end(), id) - roots.begin());
    };
    // Runs of pieces under one top-level item, on the played time line.
    struct Segment {
      int64_t top;
      double start, end;
      const Piece* lone;  // the piece itself when it is its own top-level item
    };
    std::vector<Segment> segments;
    double played = 0;
    for (const auto& p : pieces) {
      double length = 0;
      // Struck parts take no time on the played line: a piece from 10 to 20 with 12 to 15 struck
      // counts 7 seconds.
      for (const auto& [a, b] : kept_spans(p.struck, p.start, p.end)) length += b - a;
      int64_t top = p.group ? p.group->id : p.id;
      // Neighbouring pieces of one top-level group merge into one segment, so a paste goes before
      // or after the group and never into it.
      if (!segments.empty() && segments.back().top == top) segments.back().end += length;
      else segments.push_back(Segment{top, played, played + length, p.group ? nullptr : &p});
      played += length;
    }
    // These hold when the clip is empty or the time lies at or past the end of the last segment.
    size_t index = roots.size();
    double place = played;
    for (const auto& seg : segments) {
      if (at <= seg.start + edge) {
        index = root_index(seg.top);
        place = seg.start;
        break;
      }
      // The next segment starts where this one ends, so its start test takes a time near the
      // shared edge; after the last segment the end values above apply.
      if (at >= seg.end - edge) continue;
      if (seg.lone) {
        double u = at - seg.start;
        std::optional<double> split_at;
        // Turns played time into the piece's own time by walking its kept spans. With 10 to 12 and
        // 15 to 20 kept and u = 3, the first span uses up 2 and the split falls at 15 + 1 = 16.
        for (const auto& [a, b] : kept_spans(seg.lone->struck, seg.lone->start, seg.lone->end)) {
          if (u < b - a) {
            split_at = a + u;
            break;
          }
          u -= b - a;
        }
        if (split_at && split_piece_at(lib, seg.lone->id, *split_at)) {
          // The index lies between the two halves. The segments no longer match the items after a
          // split, so the loop has to stop here.
          index = root_index(seg.top) + 1;
          place = at;
          break;
        }
      }
      // Groups, and pieces that could not be split, take the nearer edge. In a segment from 4 to
      // 10, time 6 goes before it; the exact middle, 7, goes after it.
      bool before = seg.end - at > at - seg.start;
      index = root_index(seg.top) + (before ? 0 : 1);
      place = before ? seg.start : seg.end;
      break;
    }
    double length = 0;
    for (const auto& e : entries) {
      const auto& snap = e.snapshot;
      length += piece_play_spans(lib, snap.items);
      if (e.loose) {
        // Each loose piece takes a top-level slot of its own while a group takes one in all: from
        // index 2, two loose pieces and then a group land at 2, 3 and 4.
        for (int64_t id : insert_pieces(lib, clip, snap.items, std::nullopt)) move_item(lib, clip, id, index++);
        for (const auto& m : snap.marks) insert_mark_row(lib, clip, m, clock);
      } else {
        insert_group(lib, clip, GroupToInsert{snap.title, snap.items, marks_in_pieces(snap.marks, snap)}, index++,
                     clock);
      }
    }
    return SecondsPair{place, place + length};
  });
}

}  // namespace larkspool
