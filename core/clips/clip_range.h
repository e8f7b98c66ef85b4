#pragma once
// A clip's range: the span of its first top-level item, checked against its VOD's length
// by the one range rule (vod_range.h).
#include <cstdint>

#include "core/db/library.h"

namespace larkspool {

// Moves the clip to [start, end) seconds of its VOD and puts its render back to waiting.
// Refuses a VOD's whole clip and a clip that starts with a group.
void resize_clip(Library& lib, int64_t clip, double start, double end);

}  // namespace larkspool
