#pragma once
// Putting an edit's render into the clip lane at once, and taking it out or stopping it. The
// row is changed under the library's lock and the lane's queue only after it is released.
#include <cstdint>

#include "apps/desktop/app_state.h"

namespace larkspool::desktop {

// Unless the id already waits: its row shows "cutting" and the id goes to the back of the
// clip lane's queue.
void cmd_render_edit_now(AppState& state, int64_t id);
// A waiting render leaves the queue and its row waits again; a running one is told to stop
// and sets its row back itself.
void cmd_stop_render(AppState& state, int64_t id);

}  // namespace larkspool::desktop
