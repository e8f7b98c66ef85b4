#pragma once
// Time comes from here so tests can run timeouts without waiting for them. Code that needs
// time takes a `const Clock&`; only the program's edges name the real one.
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>

namespace larkspool {

class Clock {
public:
  using Mono = std::chrono::steady_clock::time_point;
  using Wall = std::chrono::system_clock::time_point;
  virtual ~Clock() = default;
  virtual Mono now() const = 0;
  virtual Wall wall_now() const = 0;
  virtual void sleep_for(std::chrono::nanoseconds d) const = 0;
  // Waits on `cv` (its `lock` held) until it is woken or `deadline` has passed on this clock;
  // answers timeout once the deadline has passed. It may also return early: callers look at
  // their own condition again, as with every condition variable.
  virtual std::cv_status wait_until(std::condition_variable& cv, std::unique_lock<std::mutex>& lock,
                                    Mono deadline) const;
  std::cv_status wait_for(std::condition_variable& cv, std::unique_lock<std::mutex>& lock,
                          std::chrono::nanoseconds d) const {
    return wait_until(cv, lock, now() + std::chrono::duration_cast<Mono::duration>(d));
  }
};

// The real clock, shared by the whole program.
std::shared_ptr<Clock> system_clock();

// A clock that moves only when told (or when something sleeps on it).
class ManualClock : public Clock {
public:
  ManualClock();
  Mono now() const override;
  Wall wall_now() const override;
  void sleep_for(std::chrono::nanoseconds d) const override;  // advances at once
  // Returns once `advance` has moved the time (or after a moment of real time, so a wake
  // that came between the caller's look and its wait is never lost for long).
  std::cv_status wait_until(std::condition_variable& cv, std::unique_lock<std::mutex>& lock,
                            Mono deadline) const override;
  void advance(std::chrono::nanoseconds d) const;
  void set_wall(Wall w);

private:
  struct State;
  std::shared_ptr<State> s_;
};

// Whole seconds since the Unix epoch.
int64_t unix_seconds(const Clock& c);

// Looks at `done` every `every` until it holds or `limit` has passed on the clock; answers
// whether it held. On a ManualClock the sleeps pass at once.
template <class Done>
bool poll_until(const Clock& clock, std::chrono::nanoseconds limit, std::chrono::nanoseconds every, Done&& done) {
  const Clock::Mono deadline = clock.now() + limit;
  for (;;) {
    if (done()) return true;
    if (clock.now() >= deadline) return false;
    clock.sleep_for(every);
  }
}

}  // namespace larkspool
