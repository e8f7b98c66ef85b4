#pragma once
// A yt-dlp run's guard: whatever ends the run early (a reader thread that cannot start, a
// cancel, a failure), the child's group is dead before the run's readers are joined.
#include "core/clock.h"
#include "core/process/spawn.h"

namespace larkspool {

// Kills the child's group when it is still running at the end of the scope. Declared after a
// run's reader threads, it is destroyed before them, so they see their pipes close.
struct StopChildOnExit {
  Child& child;
  const Clock& clock;
  ~StopChildOnExit() {
    if (child.running()) kill_child_group(child, clock);
  }
};

}  // namespace larkspool
