#pragma once
// Pasting the clipboard's entries into one place: onto a clip bar, where each entry becomes
// a new clip (or finds the equal clip already there), or into a clip's played time line at
// a time, where the entries' pieces join its item tree. What can no longer be pasted is
// left out and counted; the whole paste is one transaction (the caller's when one is open).
#include <cstdint>
#include <optional>
#include <utility>
#include <variant>
#include <vector>

#include "core/clips/records.h"
#include "core/clock.h"
#include "core/db/library.h"

namespace larkspool {

struct PasteOnBar {
  int64_t owner = 0;             // a VOD's whole clip or an edit
  std::optional<int64_t> after;  // a clip of that bar the new clips go behind
};
struct PasteInTimeline {
  int64_t clip = 0;
  double at = 0;  // seconds on the clip's played time line
};
using PasteTarget = std::variant<PasteOnBar, PasteInTimeline>;

struct PasteEntry {
  ClipSnapshot snapshot;
  // Loose pieces (copied VODs, ranges, spans) may match a clip on the bar and go into a time
  // line one by one; otherwise the entry is one group, and always a new clip on a bar.
  bool loose = false;
};

// A clip id and the index of the entry it stands for.
using ClipOfEntry = std::pair<int64_t, size_t>;

struct PasteOutcome {
  std::optional<SecondsPair> span;  // time-line targets: where the pasted material lies
  std::vector<ClipOfEntry> clips;   // bar targets: the new clips
  std::vector<ClipOfEntry> found;   // bar targets: equal clips already there
  size_t dropped = 0;               // pieces whose VOD is gone
  size_t refused = 0;               // entries holding a piece of another VOD than the target's
};

struct IndexedEntry {
  size_t index = 0;
  PasteEntry entry;
};

PasteOutcome paste_into_clip(Library& lib, const PasteTarget& target, const std::vector<PasteEntry>& entries,
                             const Clock& clock);
// New clips of the entries on the owner's bar (behind `after` when it is there), and the
// hidden clips `show` shown again.
std::vector<ClipOfEntry> paste_onto_bar(Library& lib, int64_t owner, std::optional<int64_t> after,
                                        const std::vector<int64_t>& show, const std::vector<IndexedEntry>& entries,
                                        const Clock& clock);
// The entries inserted at the time-line position nearest `at` that cuts nothing (a lone
// piece is split there); answers where they now lie.
SecondsPair paste_into_timeline(Library& lib, int64_t clip, double at, const std::vector<PasteEntry>& entries,
                                const Clock& clock);

}  // namespace larkspool
