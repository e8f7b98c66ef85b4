#include "core/process/registry.h"

#include <signal.h>
#include <sys/wait.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <thread>
#include <utility>

namespace larkspool {

bool ProcessGroupRegistry::add(int32_t group) {
  auto s = state_.lock();
  if (!s->closed) s->groups.push_back(group);
  return s->closed;
}

void ProcessGroupRegistry::remove(int32_t group) {
  auto s = state_.lock();
  std::erase(s->groups, group);
}

std::vector<int32_t> ProcessGroupRegistry::close() {
  auto s = state_.lock();
  s->closed = true;
  return std::exchange(s->groups, {});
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
  if (r_) std::exchange(r_, nullptr)->remove(group_);
}

TrackedGroup track_process_group(ProcessGroupRegistry& registry, int32_t group) {
  if (registry.add(group)) {
    int32_t one[] = {group};
    kill_process_groups(one);
  }
  return TrackedGroup(registry, group);
}

TrackedGroup track_process_group(int32_t group) {
  return track_process_group(process_registry(), group);
}

void untrack_process_group(ProcessGroupRegistry& registry, int32_t group) {
  registry.remove(group);
}

namespace {

bool group_gone(int32_t group) {
  if (::kill(-group, 0) != 0) return true;
  // A leader that is our exited child still holds the group until it is reaped; look at it
  // without reaping, the owner of the child reaps it.
  siginfo_t info{};
  info.si_pid = 0;
  if (::waitid(P_PID, static_cast<id_t>(group), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
      info.si_pid == group)
    return true;
  return false;
}

void sleep_full(std::chrono::nanoseconds d) {
  // sleep_for continues after interruptions for the time left.
  std::this_thread::sleep_for(d);
}

}  // namespace

// Ids of 1 or less are skipped: -1 would signal every process, 0 our own group.
void kill_process_groups(std::span<const int32_t> groups) {
  if (groups.empty()) return;
  for (int32_t g : groups)
    if (g > 1) ::kill(-g, SIGKILL);
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
  for (;;) {
    bool all_gone = true;
    for (int32_t g : groups)
      if (g > 1 && !group_gone(g)) {
        all_gone = false;
        break;
      }
    if (all_gone) return;
    if (std::chrono::steady_clock::now() >= deadline) return;
    sleep_full(std::chrono::milliseconds(20));
  }
}

void kill_all_process_groups(ProcessGroupRegistry& registry) {
  auto groups = registry.close();
  kill_process_groups(groups);
}

void kill_all_process_groups() { kill_all_process_groups(process_registry()); }

}  // namespace larkspool
