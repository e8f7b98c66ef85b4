#include "core/clips/clip_range.h"

#include <cmath>
#include <string>

#include "core/clips/messages.h"
#include "core/clips/read.h"
#include "core/clips/revision.h"
#include "core/error.h"
#include "core/rows/renders.h"

namespace larkspool {

double checked_range_end(std::optional<double> duration, double start, double end) {
  if (!(std::isfinite(start) && end > start && start >= 0 && std::isfinite(end)))
    throw Error(std::string(clips_texts::end_before_start));
  if (duration && start >= *duration) throw Error(std::string(clips_texts::past_video_end));
  if (duration && *duration < end) return *duration;
  return end;
}

void resize_clip(Library& lib, int64_t clip, double start, double end) {
  auto found = get_clip(lib, clip);
  if (!found) throw Error(std::string(clips_texts::clip_gone));
  refuse_whole_clip(lib, clip);
  end = checked_range_end(vod_duration(lib, found->vod_id), start, end);
  in_transaction(lib, [&](Library& l) { resize_clip_range(l, clip, std::nullopt, start, end); });
}

}  // namespace larkspool
