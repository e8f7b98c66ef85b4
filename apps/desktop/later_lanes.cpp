#include "apps/desktop/later_lanes.h"

#include "apps/desktop/footage/footage.h"
#include "apps/desktop/storyboards/storyboards.h"
#include "apps/desktop/commands/videos/thumbnails.h"
#include "apps/desktop/jobs/video_lane.h"

namespace larkspool_lib {

void start_later_lanes(AppState& state) {
  start_video_lane(state);
  start_footage_threads(state.shared_from_this());
  start_storyboard_work(state);
  // One pass over the VODs whose picture is missing; it holds the state while it runs.
  state.background.start("thumbnails", [held = state.shared_from_this()] { fetch_missing_thumbnails(*held); });
}

}  // namespace larkspool_lib
