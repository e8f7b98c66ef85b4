#pragma once
// The undo history: per document, a list of undo entries and a list of redo entries, each
// entry holding the whole document before and after one change (the rows that two states
// have alike are held once). It lives only in memory.
// What it guarantees:
//   - a change that leaves the document's snapshot as it was records nothing;
//   - a document keeps at most 200 undo entries, and the whole history stays within a byte
//     budget (what is held counts, shared rows once): a change in one document never
//     drops the entries of the document in view; the growing document's own oldest entries go
//     first, then those of the documents not in view, the least recently changed first;
//   - recording an entry keeps the document's redo list inside it, so withdrawing the entry
//     right away (cancel_mark) brings that list back unchanged;
//   - sequence numbers never repeat; an entry that failed to undo goes back with its own.
// The plain operations on `History` take no lock; `push_undo_entry` takes the history's
// lock itself, after its database reads (the library's lock is the caller's, held first).
#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/clips/doc.h"
#include "core/clips/records.h"
#include "core/clips/shared_rows.h"
#include "core/clips/vod_marks.h"
#include "core/db/library.h"
#include "core/guarded.h"

namespace larkspool {

// A shown clip of a bar as a snapshot keeps it.
struct BarClip {
  int64_t id = 0;
  ClipSnapshot clip;
  bool operator==(const BarClip&) const = default;
};

// What a document looked like: a VOD's marks (ids left out) and its bar, or an edit's own
// clip and its bar. Hidden bar clips are left out. Copies share their rows, and the history
// makes each state it records share the rows that did not change with the state next to it,
// so an entry of one small change to a large VOD holds little more than that change.
struct DocSnapshot {
  enum class Variant { vod, edit } variant = Variant::vod;
  SharedRows<KeptMark> marks;  // the VOD variant's
  ClipSnapshot own_clip;       // the edit variant's
  SharedRows<BarClip> bar;
  bool operator==(const DocSnapshot&) const = default;
};

// The heap a snapshot holds, near enough to budget by; rows it shares count once.
size_t snapshot_bytes(const DocSnapshot& s);

struct UndoEntry {
  Doc doc;
  std::optional<Doc> made_in;        // the view when it was another document
  std::vector<UndoEntry> displaced;  // the redo list the document had when it was recorded
  DocSnapshot before, after;
  std::string label;
  int64_t revision = 0;
  uint64_t seq = 0;
};
// The entry's bytes with everything it holds, its displaced entries included; rows its
// snapshots share count once.
size_t entry_bytes(const UndoEntry& e);

struct DocOrder {
  bool operator()(const Doc& a, const Doc& b) const { return std::pair(a.kind, a.id) < std::pair(b.kind, b.id); }
};
using UndoLists = std::map<Doc, std::vector<UndoEntry>, DocOrder>;

inline constexpr size_t max_undo_entries = 200;
// A VOD at an annotations import's limits (7,000 marks, 500 bar clips) is a few MB, and each
// small change of it adds the chunks of rows it rewrote: 64 MiB keeps the 200 entries of such
// a VOD, or tens of thousands of small ones, and stays small beside the web view's memory.
inline constexpr size_t undo_byte_budget = size_t(64) << 20;

struct History {
  std::optional<Doc> view;
  UndoLists undo_side, redo_side;
  uint64_t counter = 0;
  size_t byte_budget = undo_byte_budget;
};

// What the whole history holds, both sides of every document, each shared row once.
size_t history_bytes(const History& h);

enum class Side { undo, redo };
UndoLists& side_of(History& h, Side s);

// Records a change: gives the entry its seq and made_in, makes its snapshots share what did
// not change with the state the document was last left in, takes the document's redo list
// into it, appends it, and evicts what the cap and the budget no longer allow.
void record_entry(History& h, UndoEntry entry);
// Withdraws the document's newest undo entry when its `before` is `now` (the change was the
// last one recorded), putting its displaced redo list back. False when there is none.
bool withdraw_newest(History& h, const Doc& doc, const DocSnapshot& now);
// Takes off its side the newest reachable entry from the view: of each document's newest
// entry, one whose doc or made_in is the view, the highest seq winning.
std::optional<UndoEntry> take_reachable(History& h, Side side, const Doc& view);
// A step that failed: the entry goes back where it was, unchanged.
void put_back(History& h, Side side, UndoEntry entry);
// A step that succeeded: a fresh seq, the revision, no displaced entries, onto the other
// side (no cap there).
void settle(History& h, Side from, UndoEntry entry, int64_t revision);
// Drops both of a document's lists (the VOD or the edit was deleted).
void forget_history(History& h, const Doc& doc);
// Clips that came back under new ids: lists, docs, views kept in entries and bar clip ids
// follow them.
void renumber_history(History& h, const std::vector<std::pair<int64_t, int64_t>>& renumbered);

// The shown clips of the document's bar (a VOD's: its whole clip's), in bar order.
std::vector<BarClip> shown_bar(const Library& lib, const Doc& doc);
// The ids of those same clips, without their contents.
std::vector<int64_t> shown_bar_ids(const Library& lib, const Doc& doc);
// Of those, the clips whose ids are given, in bar order.
std::vector<BarClip> shown_bar_clips(const Library& lib, const std::vector<int64_t>& bar_ids,
                                     const std::vector<int64_t>& wanted);
// Reads the document through the caller's connection; none when an edit's clip is gone (a
// VOD without a whole clip gives empty lists).
std::optional<DocSnapshot> snapshot_doc(const Library& lib, const Doc& doc);
// The same, none when it cannot be read: the change then goes on and only cannot be undone.
std::optional<DocSnapshot> snapshot_or_none(const Library& lib, const Doc& doc);
// The revision of the document's clip (a VOD's whole clip); 0 when it cannot be read.
int64_t doc_revision(const Library& lib, const Doc& doc);
// Takes `after` and records the change when it changed something. Never fails: what goes
// wrong only means the change cannot be undone.
void push_undo_entry(Guarded<History>& history, const Library& lib, const Doc& doc, std::string label,
                     std::optional<DocSnapshot> before);

}  // namespace larkspool
