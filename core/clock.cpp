/*
 * Provides the real clock, a thin layer over the standard clocks and thread sleep, and a manual
 * one whose time is shared state behind a mutex. On the manual clock, advance moves both times and
 * wakes the condition variables that wait_until has registered; sleeping is just an advance.
 */
#include "core/clock.h"

#include <algorithm>
#include <mutex>
#include <thread>
#include <vector>

namespace larkspool {
namespace {
class SystemClock final : public Clock {
public:
  Mono now() const override { return std::chrono::steady_clock::now(); }
  Wall wall_now() const override { return std::chrono::system_clock::now(); }
  void sleep_for(std::chrono::nanoseconds d) const override { std::this_thread::sleep_for(d); }
};
}  // namespace

std::shared_ptr<Clock> system_clock() {
  static auto clock = std::make_shared<SystemClock>();
  return clock;
}

std::cv_status Clock::wait_until(std::condition_variable& cv, std::unique_lock<std::mutex>& lock, Mono deadline) const {
  const auto left = deadline - now();
  // A passed deadline answers at once, without releasing the caller's lock.
  if (left <= Mono::duration::zero()) return std::cv_status::timeout;
  cv.wait_for(lock, left);
  return now() >= deadline ? std::cv_status::timeout : std::cv_status::no_timeout;
}

struct ManualClock::State {
  mutable std::mutex m;
  Mono mono{};
  Wall wall{std::chrono::seconds(1'700'000'000)};
  std::vector<std::condition_variable*> waiters;  // woken by every advance
};

ManualClock::ManualClock() : s_(std::make_shared<State>()) {}
Clock::Mono ManualClock::now() const {
  std::lock_guard l(s_->m);
  return s_->mono;
}
Clock::Wall ManualClock::wall_now() const {
  std::lock_guard l(s_->m);
  return s_->wall;
}
void ManualClock::sleep_for(std::chrono::nanoseconds d) const { advance(d); }
void ManualClock::advance(std::chrono::nanoseconds d) const {
  std::lock_guard l(s_->m);
  s_->mono += std::chrono::duration_cast<Mono::duration>(d);
  s_->wall += std::chrono::duration_cast<Wall::duration>(d);
  for (auto* cv : s_->waiters) cv->notify_all();
}

std::cv_status ManualClock::wait_until(std::condition_variable& cv, std::unique_lock<std::mutex>& lock,
                                       Mono deadline) const {
  // now() takes the state's mutex, which isn't recursive, so it is called outside the locked
  // blocks here.
  if (now() >= deadline) return std::cv_status::timeout;
  {
    std::lock_guard l(s_->m);
    s_->waiters.push_back(&cv);
  }
  cv.wait_for(lock, std::chrono::milliseconds(2));
  {
    std::lock_guard l(s_->m);
    // Removes one entry only: several threads may wait on the same cv, each with its own entry.
    auto at = std::find(s_->waiters.begin(), s_->waiters.end(), &cv);
    if (at != s_->waiters.end()) s_->waiters.erase(at);
  }
  return now() >= deadline ? std::cv_status::timeout : std::cv_status::no_timeout;
}
// Leaves the monotonic time alone and wakes no waiter, so deadlines aren't affected.
void ManualClock::set_wall(Wall w) {
  std::lock_guard l(s_->m);
  s_->wall = w;
}

int64_t unix_seconds(const Clock& c) {
  // The cast truncates toward zero, so 1.5 seconds before the epoch gives -1.
  return std::chrono::duration_cast<std::chrono::seconds>(c.wall_now().time_since_epoch()).count();
}

}  // namespace larkspool
