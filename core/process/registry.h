#pragma once
// The process-wide list of started process groups, closed and killed when the program quits.
// Its lock is a leaf of core/lock_order.h: nothing is signalled or slept on under it either.
#include <condition_variable>
#include <cstdint>
#include <span>
#include <vector>

#include "core/clock.h"
#include "core/guarded.h"

namespace larkspool {

class ProcessGroupRegistry {
public:
  // Adds the id unless closed; answers whether the registry was closed (the caller kills).
  bool add(int32_t group);
  // Removes every entry equal to the id; the others keep their order. Waits while the ids
  // closed out are being signalled: the caller reaps next, and a reaped id may name someone
  // else's process.
  void remove(int32_t group);
  // Sets closed and takes every id out, in registration order; removals wait until
  // signalled() says the kills have been sent.
  std::vector<int32_t> close();
  void signalled();
  std::vector<int32_t> groups() const;
  bool closed() const;

private:
  struct State {
    std::vector<int32_t> groups;  // registration order; an id may repeat
    bool closed = false;
    int signalling = 0;  // closes whose ids are being killed
  };
  mutable Guarded<State> state_{LockRank::process_registry};
  std::condition_variable signalled_;
};

// The one registry of this process, never freed.
ProcessGroupRegistry& process_registry();

// Registration of one group; releasing it (destruction or release()) unregisters the id.
class TrackedGroup {
public:
  TrackedGroup(ProcessGroupRegistry& registry, int32_t group) : r_(&registry), group_(group) {}
  TrackedGroup(TrackedGroup&& o) noexcept : r_(o.r_), group_(o.group_) { o.r_ = nullptr; }
  TrackedGroup& operator=(TrackedGroup&& o) noexcept;
  TrackedGroup(const TrackedGroup&) = delete;
  TrackedGroup& operator=(const TrackedGroup&) = delete;
  ~TrackedGroup() { release(); }
  void release();
  int32_t group() const { return group_; }

private:
  ProcessGroupRegistry* r_;
  int32_t group_;
};

// Registers the group; when the registry is already closed the group is killed first.
TrackedGroup track_process_group(ProcessGroupRegistry& registry, int32_t group);
TrackedGroup track_process_group(int32_t group);
void untrack_process_group(ProcessGroupRegistry& registry, int32_t group);

// SIGKILL to every group, then waits until all are gone, checking every 20 ms, at most 2 s.
// A group is gone when no member is left but zombies (process_group_gone).
void kill_process_groups(std::span<const int32_t> groups, const Clock& clock = *system_clock());

// The quit step: closes the registry and kills every group it held.
void kill_all_process_groups(ProcessGroupRegistry& registry, const Clock& clock = *system_clock());
void kill_all_process_groups();

}  // namespace larkspool
