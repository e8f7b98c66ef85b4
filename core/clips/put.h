#pragma once
// Putting material into an edit: clipboard items onto its timeline or onto its clip bar, one
// clip as a group, one range of a VOD as a root piece. Each runs in one transaction (the
// caller's, when one is open), so a list of items goes in whole or not at all.
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "core/clips/put_pieces.h"
#include "core/clock.h"
#include "core/db/library.h"

namespace larkspool {

// Where put items go: the edit's clip bar, or its timeline at a root index (the end when none).
struct PutTarget {
  bool bar = false;
  std::optional<size_t> index;  // timeline only
};

// The clip's revision; none when no clip has that id.
std::optional<int64_t> clip_revision(const Library& lib, int64_t clip);
// Puts the items in order; answers the ids of the clips made on the bar (none on the
// timeline). Items already on the bar are skipped.
std::vector<int64_t> put_in_edit_txn(Library& lib, int64_t edit, const std::vector<Put>& items, const PutTarget& target,
                                     const Clock& clock);
// A group titled like the clip holding a copy of its item tree and of its marks other than
// cuts that its pieces play.
void add_clip_to_edit(Library& lib, int64_t edit, int64_t clip, std::optional<size_t> index, const Clock& clock);
// A root piece of [start, end) flicks (already checked) of the VOD, with the VOD's marks of
// the range, under the revision rule with `expected`.
void add_range_piece(Library& lib, int64_t edit, std::optional<int64_t> expected, int64_t vod, int64_t start,
                     int64_t end, std::string_view title, std::optional<size_t> index, const Clock& clock);

}  // namespace larkspool
