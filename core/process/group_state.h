#pragma once
// Whether a process group still has a living member, seen from outside. A zombie is dead: it
// holds no memory, files or locks, only its exit status for a parent that may reap it late (an
// orphan waits for init, which takes its time on a busy machine). So a group of zombies is gone,
// whoever reaps them and whenever.
#include <chrono>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "core/clock.h"

namespace larkspool {

// A process as /proc shows it: its state letter, group and start time (clock ticks since boot).
struct ProcessStat {
  char state = 0;
  int64_t group = 0;
  uint64_t start = 0;
};
std::optional<ProcessStat> process_stat(int32_t pid);
// The members of the group that are not zombies and started at `start` or later.
std::vector<int32_t> live_members_started_since(int32_t group, uint64_t start);

// Members of the group that are not zombies, from the process states in /proc.
int live_group_members(int32_t group);
// No member left (signal 0 to the group fails), or only zombies.
bool process_group_gone(int32_t group);
// Looks every 20 ms until every group is gone or `limit` has passed; answers whether all went.
// Ids of 1 or less count as gone: they name no group of ours.
bool wait_until_groups_gone(std::span<const int32_t> groups, std::chrono::nanoseconds limit, const Clock& clock);

}  // namespace larkspool
