#pragma once
// The one rule for a range of a VOD given in seconds: it starts at 0 or later, ends after it
// starts, both finite, starts before the VOD's known length, and is cut back to that length.
#include <cstdint>

#include "core/clips/records.h"
#include "core/db/library.h"

namespace larkspool {

// The range in flicks, or "A clip has to end after it starts." / "That's past the end of
// the video.". A VOD of unknown length neither refuses a start nor cuts the end.
FlickPair checked_vod_range(const Library& lib, int64_t vod, double start, double end);

}  // namespace larkspool
