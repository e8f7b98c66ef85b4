#pragma once
// Adding clips to a VOD's bar and changing one clip. Each is one undoable change of the
// clip's document, made under the library's lock: the before-snapshot, the change in one
// transaction, the undo entry, the aftermath for the clip's render, then the events. The
// clip lane's queue is touched only once the library's lock is released. A refused or
// failed change rolls back and records, sends and queues nothing.
//
// A range the bar already holds (within 1 ms) makes no second clip: that clip stands in,
// shown when asked, and is cut again only when its file failed or no longer fits the
// current encoding. The piece commands take only a plain clip as the one standing in.
#include <cstdint>
#include <string>
#include <vector>

#include "apps/desktop/app_state.h"
#include "apps/desktop/command.h"

namespace larkspool::desktop {

larkspool::Json cmd_add_clip(AppState& state, int64_t vod_id, double start, double end, bool shown);
larkspool::Json cmd_add_piece_clip(AppState& state, int64_t vod_id, double start, double end, bool shown);
larkspool::Json cmd_add_clips(AppState& state, int64_t vod_id, std::vector<TimeRange> ranges);
larkspool::Json cmd_add_piece_clips(AppState& state, int64_t vod_id, std::vector<TimeRange> ranges);

larkspool::Json cmd_keep_clip(AppState& state, int64_t id);
larkspool::Json cmd_rename_clip(AppState& state, int64_t id, std::string title);
// The clip is cut again from its new range: a cut of it that runs is stopped, and it is
// queued at the back unless it already waits.
larkspool::Json cmd_set_clip_range(AppState& state, int64_t id, double start, double end);

}  // namespace larkspool::desktop
