#include "core/clips/clip_range.h"

#include <string>

#include "core/clips/messages.h"
#include "core/clips/read.h"
#include "core/clips/renders.h"
#include "core/clips/revision.h"
#include "core/clips/vod_range.h"
#include "core/error.h"
#include "core/flicks.h"

namespace larkspool {

void resize_clip(Library& lib, int64_t clip, double start, double end) {
  auto found = get_clip(lib, clip);
  if (!found) throw Error(std::string(clips_texts::clip_gone));
  refuse_whole_clip(lib, clip);  // before the range is looked at, as for every whole-clip change
  auto [s, e] = checked_vod_range(lib, found->vod_id, start, end);
  // Flicks back to seconds and again give the same integers: the row gets exactly s and e.
  in_transaction(lib, [&](Library& l) {
    resize_clip_range(l, clip, std::nullopt, seconds_from_flicks(s), seconds_from_flicks(e));
  });
}

}  // namespace larkspool
