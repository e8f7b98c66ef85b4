#pragma once
// Ranges of a VOD taken into other clips, with the VOD's own marks that lie in them.
#include <cstdint>

#include "core/clock.h"
#include "core/db/library.h"

namespace larkspool {

// Copies the marks of the VOD's whole clip other than cuts that lie in [start, end) flicks
// into the clip, at their own VOD times.
void copy_vod_marks(Library& lib, int64_t clip, int64_t vod, int64_t start, int64_t end, const Clock& clock);

}  // namespace larkspool
