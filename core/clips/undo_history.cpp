#include "core/clips/undo_history.h"

#include <algorithm>
#include <memory>
#include <unordered_map>

#include "core/clips/put.h"
#include "core/clips/read.h"
#include "core/clips/snapshot.h"

namespace larkspool {
namespace {

size_t text_bytes(const std::string& s) { return s.capacity() > 15 ? s.capacity() + 1 : 0; }
size_t text_bytes(const std::optional<std::string>& s) { return s ? text_bytes(*s) : 0; }

size_t fields_bytes(const MarkFields& f) {
  size_t n = text_bytes(f.category) + text_bytes(f.note) + text_bytes(f.source) + text_bytes(f.icon) +
             text_bytes(f.imported_as) + f.people.capacity() * sizeof(std::string);
  for (const auto& p : f.people) n += text_bytes(p);
  return n;
}

size_t clip_bytes(const ClipSnapshot& c) {
  size_t n =
      text_bytes(c.title) + c.items.capacity() * sizeof(PieceToInsert) + c.marks.capacity() * sizeof(MarkToInsert);
  for (const auto& it : c.items) n += text_bytes(it.title) + it.struck.capacity() * sizeof(FlickPair);
  for (const auto& m : c.marks) n += text_bytes(m.kind) + text_bytes(m.text) + fields_bytes(m.fields);
  return n;
}

size_t row_bytes(const KeptMark& m) { return text_bytes(m.kind) + text_bytes(m.text) + fields_bytes(m.fields); }
size_t row_bytes(const BarClip& c) { return clip_bytes(c.clip); }

// What a set of entries holds, each shared list and chunk of rows counted once, kept up to
// date as entries come and go.
class Ledger {
public:
  void add(const UndoEntry& e) { walk(e, true); }
  void remove(const UndoEntry& e) { walk(e, false); }
  void add(const DocSnapshot& s) { snapshot(s, true); }
  size_t total() const { return total_; }

private:
  struct Held {
    size_t bytes = 0, holders = 0;
  };
  std::unordered_map<const void*, Held> held_;
  size_t total_ = 0;

  void walk(const UndoEntry& e, bool adding) {
    count(sizeof(UndoEntry) + text_bytes(e.label) + e.displaced.capacity() * sizeof(UndoEntry), adding);
    for (const DocSnapshot* s : {&e.before, &e.after}) snapshot(*s, adding);
    for (const UndoEntry& d : e.displaced) walk(d, adding);
  }
  void snapshot(const DocSnapshot& s, bool adding) {
    count(clip_bytes(s.own_clip), adding);
    rows(s.marks, adding);
    rows(s.bar, adding);
  }
  void count(size_t n, bool adding) { adding ? total_ += n : total_ -= n; }
  // One more holder of the key (its bytes weighed on the first), or one fewer (its bytes
  // freed with the last). True when the key came or went.
  template <class Weigh>
  bool hold(const void* key, bool adding, Weigh&& weigh) {
    if (adding) {
      Held& h = held_[key];
      if (h.holders++ > 0) return false;
      h.bytes = weigh();
      total_ += h.bytes;
      return true;
    }
    auto it = held_.find(key);
    if (it == held_.end() || --it->second.holders > 0) return false;
    total_ -= it->second.bytes;
    held_.erase(it);
    return true;
  }
  template <class T>
  void rows(const SharedRows<T>& r, bool adding) {
    if (!r.list_id()) return;
    bool list_changed = hold(r.list_id(), adding, [&] { return 2 * sizeof(void*) * (r.chunk_count() + 2); });
    if (!list_changed) return;
    r.each_chunk([&](const void* key, const std::vector<T>& chunk) {
      hold(key, adding, [&] {
        size_t n = 4 * sizeof(void*) + chunk.capacity() * sizeof(T);
        for (const T& row : chunk) n += row_bytes(row);
        return n;
      });
    });
  }
};

void drop_empty(UndoLists& lists) {
  std::erase_if(lists, [](const auto& kv) { return kv.second.empty(); });
}

std::optional<Doc> renumbered_doc(const std::optional<Doc>& d, const std::vector<std::pair<int64_t, int64_t>>& ids) {
  if (!d || d->kind != Doc::Kind::edit) return d;
  for (auto [from, to] : ids)
    if (d->id == from) return Doc{Doc::Kind::edit, to};
  return d;
}

// One pass of renumbering: a chunk of bar clips shared by several snapshots is renumbered
// once and stays shared; the lists it came from are kept until the pass ends, so no chunk's
// address is taken by another one meanwhile.
struct Renumbering {
  const std::vector<std::pair<int64_t, int64_t>>& ids;
  std::unordered_map<const void*, std::shared_ptr<const SharedRows<BarClip>::Chunk>> done;
  std::vector<SharedRows<BarClip>> was;
};

void renumber_entry(UndoEntry& e, Renumbering& r) {
  e.doc = *renumbered_doc(e.doc, r.ids);
  e.made_in = renumbered_doc(e.made_in, r.ids);
  for (DocSnapshot* s : {&e.before, &e.after}) {
    r.was.push_back(s->bar);
    s->bar = s->bar.changed(
        [&](BarClip& c) {
          for (auto [from, to] : r.ids)
            if (c.id == from) {
              c.id = to;
              return true;
            }
          return false;
        },
        r.done);
  }
  for (UndoEntry& d : e.displaced) renumber_entry(d, r);
}

// The state the document was last left in as the history holds it: after its newest
// recorded change, or before the change it undid last.
const DocSnapshot* last_state(History& h, const Doc& doc) {
  const UndoEntry* done = nullptr;
  const UndoEntry* undone = nullptr;
  if (auto it = h.undo_side.find(doc); it != h.undo_side.end() && !it->second.empty()) done = &it->second.back();
  if (auto it = h.redo_side.find(doc); it != h.redo_side.end() && !it->second.empty()) undone = &it->second.back();
  if (done && (!undone || done->seq > undone->seq)) return &done->after;
  return undone ? &undone->before : nullptr;
}

void share_with(DocSnapshot& s, const DocSnapshot& base) {
  s.marks.share_unchanged(base.marks);
  s.bar.share_unchanged(base.bar);
}

// The budget after `growing` recorded the entry `keep`: first the growing document's own
// older entries go, then the entries of documents not in view, the least recently changed
// document first (its undo list oldest first, then its redo list). The new entry and the
// document in view stay whatever they weigh, or a large document could never undo.
void keep_within_budget(History& h, const Doc& growing, uint64_t keep) {
  Ledger held;
  for (const auto* side : {&h.undo_side, &h.redo_side})
    for (const auto& [doc, list] : *side)
      for (const UndoEntry& e : list) held.add(e);
  if (held.total() <= h.byte_budget) return;
  // An entry frees only what no other entry still holds.
  auto drop_oldest = [&](std::vector<UndoEntry>& list) {
    held.remove(list.front());
    list.erase(list.begin());
  };
  if (auto own = h.undo_side.find(growing); own != h.undo_side.end())
    while (held.total() > h.byte_budget && !own->second.empty() && own->second.front().seq != keep)
      drop_oldest(own->second);

  // A document's last change is its newest entry on either side: every change, undo and redo
  // gives its entry a fresh seq.
  std::map<Doc, uint64_t, DocOrder> last_change;
  for (auto* side : {&h.undo_side, &h.redo_side})
    for (const auto& [doc, list] : *side)
      if (!list.empty() && !(doc == growing) && !(h.view && doc == *h.view))
        last_change[doc] = std::max(last_change[doc], list.back().seq);
  std::vector<std::pair<uint64_t, Doc>> by_age;
  for (const auto& [doc, seq] : last_change) by_age.push_back({seq, doc});
  std::sort(by_age.begin(), by_age.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  for (const auto& [seq, doc] : by_age)
    for (auto* side : {&h.undo_side, &h.redo_side})
      if (auto it = side->find(doc); it != side->end())
        while (held.total() > h.byte_budget && !it->second.empty()) drop_oldest(it->second);
  drop_empty(h.undo_side);
  drop_empty(h.redo_side);
}

}  // namespace

size_t snapshot_bytes(const DocSnapshot& s) {
  Ledger held;
  held.add(s);
  return sizeof(DocSnapshot) + held.total();
}

size_t entry_bytes(const UndoEntry& e) {
  Ledger held;
  held.add(e);
  return held.total();
}

size_t history_bytes(const History& h) {
  Ledger held;
  for (const auto* side : {&h.undo_side, &h.redo_side})
    for (const auto& [doc, list] : *side)
      for (const UndoEntry& e : list) held.add(e);
  return held.total();
}

UndoLists& side_of(History& h, Side s) { return s == Side::undo ? h.undo_side : h.redo_side; }

void record_entry(History& h, UndoEntry entry) {
  // Nearly always `before` is the state the last entry left, and `after` differs from it in
  // a few rows: each shares the rest.
  if (const DocSnapshot* last = last_state(h, entry.doc)) share_with(entry.before, *last);
  share_with(entry.after, entry.before);
  entry.made_in = h.view && !(*h.view == entry.doc) ? h.view : std::nullopt;
  entry.seq = ++h.counter;
  entry.displaced.clear();
  if (auto redo = h.redo_side.find(entry.doc); redo != h.redo_side.end()) {
    entry.displaced = std::move(redo->second);
    h.redo_side.erase(redo);
  }
  uint64_t seq = entry.seq;
  Doc doc = entry.doc;
  auto& list = h.undo_side[doc];
  list.push_back(std::move(entry));
  if (list.size() > max_undo_entries) list.erase(list.begin());
  keep_within_budget(h, doc, seq);
}

bool withdraw_newest(History& h, const Doc& doc, const DocSnapshot& now) {
  auto it = h.undo_side.find(doc);
  if (it == h.undo_side.end() || it->second.empty() || !(it->second.back().before == now)) return false;
  UndoEntry entry = std::move(it->second.back());
  it->second.pop_back();
  if (it->second.empty()) h.undo_side.erase(it);
  if (!entry.displaced.empty()) h.redo_side[doc] = std::move(entry.displaced);
  return true;
}

std::optional<UndoEntry> take_reachable(History& h, Side side, const Doc& view) {
  auto& lists = side_of(h, side);
  std::vector<UndoEntry>* best = nullptr;
  for (auto& [doc, list] : lists) {
    if (list.empty()) continue;
    const UndoEntry& newest = list.back();
    bool reachable = newest.doc == view || (newest.made_in && *newest.made_in == view);
    if (reachable && (!best || newest.seq > best->back().seq)) best = &list;
  }
  if (!best) return std::nullopt;
  UndoEntry entry = std::move(best->back());
  best->pop_back();
  drop_empty(lists);
  return entry;
}

void put_back(History& h, Side side, UndoEntry entry) {
  Doc doc = entry.doc;
  side_of(h, side)[doc].push_back(std::move(entry));
}

void settle(History& h, Side from, UndoEntry entry, int64_t revision) {
  entry.seq = ++h.counter;
  entry.revision = revision;
  entry.displaced.clear();
  Doc doc = entry.doc;
  side_of(h, from == Side::undo ? Side::redo : Side::undo)[doc].push_back(std::move(entry));
}

void forget_history(History& h, const Doc& doc) {
  h.undo_side.erase(doc);
  h.redo_side.erase(doc);
}

void renumber_history(History& h, const std::vector<std::pair<int64_t, int64_t>>& ids) {
  if (ids.empty()) return;
  Renumbering pass{ids, {}, {}};
  for (UndoLists* side : {&h.undo_side, &h.redo_side}) {
    UndoLists moved;
    for (auto& [doc, list] : *side) {
      for (UndoEntry& e : list) renumber_entry(e, pass);
      Doc to = *renumbered_doc(doc, ids);
      // A list already kept under the new id gives way to the renumbered one.
      if (!(to == doc) || !moved.count(to)) moved[to] = std::move(list);
    }
    *side = std::move(moved);
  }
}

std::vector<BarClip> shown_bar(const Library& lib, const Doc& doc) {
  std::vector<BarClip> out;
  for (const Clip& c : doc.kind == Doc::Kind::vod ? vod_bar_clips(lib, doc.id) : bar_clips(lib, doc.id)) {
    if (!c.shown) continue;
    if (auto clip = snapshot_clip(lib, c.id)) out.push_back(BarClip{c.id, std::move(*clip)});
  }
  return out;
}

std::vector<int64_t> shown_bar_ids(const Library& lib, const Doc& doc) {
  return doc.kind == Doc::Kind::vod ? shown_vod_bar_clip_ids(lib, doc.id) : shown_bar_clip_ids(lib, doc.id);
}

std::vector<BarClip> shown_bar_clips(const Library& lib, const std::vector<int64_t>& bar_ids,
                                     const std::vector<int64_t>& wanted) {
  std::vector<BarClip> out;
  for (int64_t id : bar_ids)
    if (std::find(wanted.begin(), wanted.end(), id) != wanted.end())
      if (auto clip = snapshot_clip(lib, id)) out.push_back(BarClip{id, std::move(*clip)});
  return out;
}

std::optional<DocSnapshot> snapshot_doc(const Library& lib, const Doc& doc) {
  DocSnapshot s;
  if (doc.kind == Doc::Kind::vod) {
    s.variant = DocSnapshot::Variant::vod;
    for (const VodMark& m : vod_marks(lib, doc.id)) s.marks.push_back(kept_mark(m));
  } else {
    s.variant = DocSnapshot::Variant::edit;
    auto own = snapshot_clip(lib, doc.id);
    if (!own) return std::nullopt;
    s.own_clip = std::move(*own);
  }
  s.bar = shown_bar(lib, doc);
  return s;
}

std::optional<DocSnapshot> snapshot_or_none(const Library& lib, const Doc& doc) {
  try {
    return snapshot_doc(lib, doc);
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

int64_t doc_revision(const Library& lib, const Doc& doc) {
  try {
    std::optional<int64_t> clip = doc.kind == Doc::Kind::vod ? whole_clip_of(lib, doc.id) : doc.id;
    if (!clip) return 0;
    return clip_revision(lib, *clip).value_or(0);
  } catch (const std::exception&) {
    return 0;
  }
}

void push_undo_entry(Guarded<History>& history, const Library& lib, const Doc& doc, std::string label,
                     std::optional<DocSnapshot> before) {
  if (!before) return;
  std::optional<DocSnapshot> after;
  try {
    after = snapshot_doc(lib, doc);
  } catch (const std::exception&) {
    return;
  }
  if (!after || *before == *after) return;
  int64_t revision = doc_revision(lib, doc);
  UndoEntry entry{doc, std::nullopt, {}, std::move(*before), std::move(*after), std::move(label), revision, 0};
  record_entry(*history.lock(), std::move(entry));
}

}  // namespace larkspool
