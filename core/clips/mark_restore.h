#pragma once
// Undo and redo of a VOD's marks write back only the marks that differ: a mark the restored
// list has as it is keeps its row and id; only the others are inserted and deleted.
#include <cstdint>

#include "core/clips/shared_rows.h"
#include "core/clips/vod_marks.h"
#include "core/clock.h"
#include "core/db/library.h"

namespace larkspool {

// Leaves the VOD's marks reading back as `marks`, in that order, like vod_marks_restore_txn
// (the whole clip's revision raised once, "That VOD is gone." without a whole clip), writing
// only the rows that differ. Marks of equal time read back by id, so of a run of them only
// the part from the first that differs is written anew.
void vod_marks_restore_changed_txn(Library& lib, int64_t vod, const SharedRows<KeptMark>& marks, const Clock& clock);

}  // namespace larkspool
