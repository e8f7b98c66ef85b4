/*
 * Looks up the VOD's length, throws on a range it refuses, and turns the rest into flicks.
 */
#include "core/clips/vod_range.h"

#include <cmath>
#include <string>

#include "core/clips/messages.h"
#include "core/clips/read.h"
#include "core/error.h"
#include "core/flicks.h"

namespace larkspool {

FlickPair checked_vod_range(const Library& lib, int64_t vod, double start, double end) {
  auto duration = vod_duration(lib, vod);
  if (!(std::isfinite(start) && std::isfinite(end) && start >= 0 && end > start))
    throw Error(std::string(clips_texts::end_before_start));
  // Checked before the cut, so the end stays above the start: with length 100, 90 to 120 becomes
  // 90 to 100.
  if (duration && start >= *duration) throw Error(std::string(clips_texts::past_video_end));
  if (duration && *duration < end) end = *duration;  // a NaN length cuts nothing
  return {flicks_from_seconds(start), flicks_from_seconds(end)};
}

}  // namespace larkspool
