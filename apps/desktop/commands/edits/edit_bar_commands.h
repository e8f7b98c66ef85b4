#pragma once
// An edit's own clip bar: clips made from stretches of the edit's played time line, one
// clip for one stretch however often it is asked for (the clip already there is answered,
// and queued again only when its render failed or its file no longer fits the encoding
// wanted now), and the listing of the bar.
#include <cstdint>
#include <optional>
#include <vector>

#include "apps/desktop/app_state.h"
#include "apps/desktop/arguments.h"
#include "apps/desktop/command.h"
#include "core/clips/records.h"

namespace larkspool::desktop {

// The clips of the ranges, in range order, in one undoable step. Shown clips are queued at
// the back of the clip lane; unshown ones go to its front, the first range's first.
std::vector<larkspool::Clip> add_edit_range_clips(AppState& state, int64_t edit, const std::vector<TimeRange>& ranges,
                                                  bool shown);

JsonText cmd_add_edit_clips(AppState& state, int64_t edit_id, std::vector<TimeRange> ranges);
JsonText cmd_add_edit_clip(AppState& state, int64_t edit_id, double from, double to, bool shown);

}  // namespace larkspool::desktop
