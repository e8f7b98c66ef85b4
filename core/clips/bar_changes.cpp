/*
 * Works out how to move the current bar from a history entry's source state to its target state,
 * touching only clips the entry changed. Everything rests on counterpart, which pairs clips across
 * two bars by id or, failing that, by content, so a clip that came back under a new id is still
 * found. Ids in the results therefore come from the current bar wherever a match exists there.
 */
#include "core/clips/bar_changes.h"

#include <algorithm>

namespace larkspool {
namespace {

// Clips that pass this but still compare unequal differ outside items and marks; plan_bar_changes
// treats that as a rename.
bool same_content(const BarClip& a, const BarClip& b) {
  return a.clip.items == b.clip.items && a.clip.marks == b.clip.marks;
}

bool has_id(const std::vector<BarClip>& bar, int64_t id) {
  return std::any_of(bar.begin(), bar.end(), [&](const BarClip& c) { return c.id == id; });
}

// The clip of `in` with c's id; failing that, the first with c's content whose id is not
// the id of another clip of `side` (the bar c belongs to).
const BarClip* counterpart(const BarClip& c, const std::vector<BarClip>& in, const std::vector<BarClip>& side,
                           bool* by_id = nullptr) {
  for (const BarClip& x : in)
    if (x.id == c.id) {
      if (by_id) *by_id = true;
      return &x;
    }
  if (by_id) *by_id = false;
  // If c is clip 1 and side also holds clip 2, a clip 2 in `in` with the same content is passed
  // over, since it already has its own partner; an unknown clip 3 would match.
  for (const BarClip& x : in)
    if (same_content(x, c) && (x.id == c.id || !has_id(side, x.id))) return &x;
  return nullptr;
}

}  // namespace

std::vector<BarChange> plan_bar_changes(const std::vector<BarClip>& source, const std::vector<BarClip>& target,
                                        const std::vector<BarClip>& current) {
  std::vector<BarChange> out;
  for (const BarClip& t : target) {
    const BarClip* s = counterpart(t, source, target);
    if (s && s->clip == t.clip) continue;  // the entry did not change it
    bool by_id = false;
    const BarClip* c = counterpart(t, current, target, &by_id);
    if (!c) {
      out.push_back({BarChange::Kind::bring_back, t.id, t});
    } else if (by_id && c->clip.items.size() != t.clip.items.size()) {
      out.push_back({BarChange::Kind::restore, t.id, t});
    } else if (c->clip == t.clip) {
    } else if (same_content(*c, t)) {
      out.push_back({BarChange::Kind::rename, c->id, t});
    } else {
      // Uses the current id, which differs from t.id when the match was by content.
      out.push_back({BarChange::Kind::restore, c->id, t});
    }
  }
  // Clips the target lacks are taken off, unless they have already left the current bar.
  for (const BarClip& s : source) {
    if (counterpart(s, target, source)) continue;
    if (const BarClip* c = counterpart(s, current, source)) out.push_back({BarChange::Kind::take_off, c->id, {}});
  }
  return out;
}

std::vector<int64_t> plan_lookups(const std::vector<BarClip>& source, const std::vector<BarClip>& target) {
  std::vector<int64_t> out;
  for (const BarClip& t : target) {
    const BarClip* s = counterpart(t, source, target);
    // Follows the same test as plan_bar_changes but without the current bar, so it may name clips
    // that turn out to need no change.
    if (!s || !(s->clip == t.clip)) out.push_back(t.id);
  }
  for (const BarClip& s : source)
    if (!counterpart(s, target, source)) out.push_back(s.id);
  return out;
}

std::optional<std::vector<int64_t>> bar_target_order(const std::vector<BarClip>& target,
                                                     const std::vector<BarClip>& current) {
  // Two target clips with equal content can match the same current clip, so repeats are dropped.
  std::vector<int64_t> wanted;
  for (const BarClip& t : target)
    if (const BarClip* c = counterpart(t, current, target))
      if (std::find(wanted.begin(), wanted.end(), c->id) == wanted.end()) wanted.push_back(c->id);
  std::vector<int64_t> order, now;
  size_t next = 0;
  for (const BarClip& c : current) {
    now.push_back(c.id);
    bool is_wanted = std::find(wanted.begin(), wanted.end(), c.id) != wanted.end();
    // Wanted clips trade places among their own slots and the others stay put: current 1, 2, 3
    // with wanted 3, 1 gives 3, 2, 1. Wanted ids all come from current without repeats, so next
    // stays in range while ids in current are unique.
    order.push_back(is_wanted ? wanted[next++] : c.id);
  }
  if (order == now) return std::nullopt;
  return order;
}

}  // namespace larkspool
