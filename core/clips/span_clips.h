#pragma once
// Clips on a clip bar made without doubles: a stretch of an edit's time line becomes a clip
// on the edit's bar unless one with the same pieces is there already; the clips on a VOD's
// bar that cover a range are found; a snapshot is copied onto a bar; a bar clip is shown.
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "core/clips/records.h"
#include "core/clock.h"
#include "core/db/library.h"

namespace larkspool {

// The clip on the edit's bar that plays what [from, to) of the edit plays (shown if asked),
// or a new one made of those pieces and the marks placed in the span.
Clip add_span_clip(Library& lib, int64_t edit, std::string_view title, bool shown, double from, double to,
                   const Clock& clock);
// The first clip on the edit's bar that plays what [from, to) of the edit plays.
std::optional<Clip> same_span_clip(const Library& lib, int64_t edit, double from, double to);
// The clips on the VOD's bar whose first piece starts and ends within 1 ms of the range
// (seconds; the end cut back to the VOD's known length), in bar order.
std::vector<Clip> clip_with_range(const Library& lib, int64_t vod, double start, double end);
// A new clip at the end of the owner's bar holding the snapshot; answers its id.
int64_t insert_bar_clip_txn(Library& lib, int64_t owner, const ClipSnapshot& snapshot, const Clock& clock);
// Shows a hidden bar clip again; any other clip is left as it is.
void keep_clip_shown(Library& lib, int64_t clip);

}  // namespace larkspool
