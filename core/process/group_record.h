#pragma once
// The started groups on disk, so that a program that was killed (and so never ran its quit)
// leaves nothing running into the next start: one empty file per registered group, named
// "{group}-{start time}", from spawn until the child is reaped.
#include <sys/types.h>

#include <filesystem>

#include "core/clock.h"

namespace larkspool {

// From now on the registered groups are recorded in `folder` (made when missing); an empty
// path stops the recording.
void record_started_groups_in(const std::filesystem::path& folder);
// Called by spawn and the reap; nothing happens until a folder is set.
void note_started_group(pid_t group);
void forget_started_group(pid_t group);

// At start, before anything is spawned: every recorded group that is still ours is killed
// (its leader the same process, by its start time; with the leader gone, the members that
// started after it), and the record emptied. Answers how many groups were killed.
int kill_recorded_groups(const std::filesystem::path& folder, const Clock& clock = *system_clock());

}  // namespace larkspool
