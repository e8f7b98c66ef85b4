/*
 * Tracks started process groups so that quitting can kill them without hitting a reused id. A
 * TrackedGroup pairs each add with one remove, and the caller reaps after that. close() hands out
 * the ids and holds removals back until signalled(), so each close() needs its signalled() or
 * remove() waits forever.
 */
#include "core/process/registry.h"

#include <signal.h>

#include <algorithm>
#include <chrono>
#include <utility>

#include "core/process/group_state.h"

namespace larkspool {

bool ProcessGroupRegistry::add(int32_t group) {
  auto s = state_.lock();
  // Checked and stored under one lock, so a group is either in the list close() takes or its
  // caller learns it must kill.
  if (!s->closed) s->groups.push_back(group);
  return s->closed;
}

void ProcessGroupRegistry::remove(int32_t group) {
  auto s = state_.lock();
  std::erase(s->groups, group);
  signalled_.wait(s.lock(), [&] { return s->signalling == 0; });
}

std::vector<int32_t> ProcessGroupRegistry::close() {
  auto s = state_.lock();
  s->closed = true;
  ++s->signalling;
  return std::exchange(s->groups, {});
}

void ProcessGroupRegistry::signalled() {
  // The temporary lock is released at the end of this statement, before the waiters are woken.
  --state_.lock()->signalling;
  signalled_.notify_all();
}

std::vector<int32_t> ProcessGroupRegistry::groups() const { return state_.lock()->groups; }

bool ProcessGroupRegistry::closed() const { return state_.lock()->closed; }

ProcessGroupRegistry& process_registry() {
  static auto* registry = new ProcessGroupRegistry;  // never freed: children may outlive main
  return *registry;
}

TrackedGroup& TrackedGroup::operator=(TrackedGroup&& o) noexcept {
  if (this != &o) {
    release();
    r_ = std::exchange(o.r_, nullptr);
    group_ = o.group_;
  }
  return *this;
}

void TrackedGroup::release() {
  // r_ is cleared first, so a second release or the destructor does nothing.
  if (r_) std::exchange(r_, nullptr)->remove(group_);
}

TrackedGroup track_process_group(ProcessGroupRegistry& registry, int32_t group) {
  // A refused id was never stored, so the later remove erases nothing for it.
  if (registry.add(group)) {
    int32_t one[] = {group};
    kill_process_groups(one);
  }
  return TrackedGroup(registry, group);
}

TrackedGroup track_process_group(int32_t group) { return track_process_group(process_registry(), group); }

void untrack_process_group(ProcessGroupRegistry& registry, int32_t group) { registry.remove(group); }

// Ids of 1 or less are skipped: -1 would signal every process, 0 our own group.
void kill_process_groups(std::span<const int32_t> groups, const Clock& clock) {
  if (groups.empty()) return;
  for (int32_t g : groups)
    if (g > 1) ::kill(-g, SIGKILL);
  wait_until_groups_gone(groups, std::chrono::seconds(2), clock);
}

void kill_all_process_groups(ProcessGroupRegistry& registry, const Clock& clock) {
  auto groups = registry.close();
  // No child of these ids is reaped before its kill is sent (remove waits for this).
  for (int32_t g : groups)
    if (g > 1) ::kill(-g, SIGKILL);
  // Comes before the wait, or removals would be held up for as long as the groups take to die.
  registry.signalled();
  wait_until_groups_gone(groups, std::chrono::seconds(2), clock);
}

void kill_all_process_groups() { kill_all_process_groups(process_registry()); }

}  // namespace larkspool
