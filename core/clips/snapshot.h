#pragma once
// A clip's content (title, items, marks) as a value that can be written back into the same
// clip or into another.
#include <cstdint>
#include <optional>

#include "core/clips/records.h"
#include "core/clock.h"
#include "core/db/library.h"

namespace larkspool {

std::optional<ClipSnapshot> snapshot_clip(const Library& lib, int64_t clip);
// Replaces the clip's title, items and marks with the snapshot's; pieces and marks of VODs
// that are gone are left out. Raises the revision under the revision rule.
void restore_clip_txn(Library& lib, int64_t clip, const ClipSnapshot& snapshot, const Clock& clock);

}  // namespace larkspool
