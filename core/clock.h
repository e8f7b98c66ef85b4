#pragma once
// Time comes from here so tests can run timeouts without waiting for them.
#include <chrono>
#include <memory>

namespace larkspool {

class Clock {
public:
  using Mono = std::chrono::steady_clock::time_point;
  using Wall = std::chrono::system_clock::time_point;
  virtual ~Clock() = default;
  virtual Mono now() const = 0;
  virtual Wall wall_now() const = 0;
  virtual void sleep_for(std::chrono::nanoseconds d) const = 0;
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
  void advance(std::chrono::nanoseconds d) const;
  void set_wall(Wall w);

private:
  struct State;
  std::shared_ptr<State> s_;
};

// Whole seconds since the Unix epoch.
int64_t unix_seconds(const Clock& c);

}  // namespace larkspool
