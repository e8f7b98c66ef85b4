#pragma once
// Tests that run real children: waiting for what they do, and moving a manual clock once
// they run. Shared by the process, media and worker tests.
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "core/clock.h"
#include "core/process/group_state.h"
#include "core/process/registry.h"
#include "core/process/spawn.h"
#include "core/thread.h"

namespace larkspool::testing {

// A shell running `script`.
inline Command sh(std::string script) {
  Command c("/bin/sh");
  c.arg("-c").arg(std::move(script));
  return c;
}

// Waits on the real clock for what real children do: looks every 10 ms, gives up after 30 s.
template <class Done>
bool eventually(Done&& done) {
  using namespace std::chrono_literals;
  return poll_until(*system_clock(), 30s, 10ms, std::forward<Done>(done));
}

// Moves a ManualClock a second every 10 ms once the file `started` exists (the child made it
// when it began), until dropped: a time limit is reached without waiting for it, and never
// before the child runs.
class TimeOnceStarted {
public:
  TimeOnceStarted(ManualClock& clock, std::filesystem::path started)
      : thread_(start_thread("test-time", [this, &clock, started = std::move(started)] {
          if (!eventually([&] { return stop_.load() || std::filesystem::exists(started); })) return;
          while (!stop_) {
            clock.advance(std::chrono::seconds(1));
            system_clock()->sleep_for(std::chrono::milliseconds(10));
          }
        })) {}
  ~TimeOnceStarted() {
    stop_ = true;
    thread_.join();
  }

private:
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

// The quit step ends a run: `run` starts a program that makes the file `started`, then sleeps.
// Once it runs, its group must be the one registered, and kill_all_process_groups must kill it
// and so end the run. The registry stays closed afterwards, so call this in a child process
// of the test (EXPECT_EXIT): it exits 0 when all holds, else 1 with the reason on stderr.
[[noreturn]] inline void check_the_quit_step_ends(const std::filesystem::path& started,
                                                  const std::function<void()>& run) {
  auto require = [](bool ok, const char* what) {
    if (ok) return;
    std::fprintf(stderr, "%s\n", what);
    kill_all_process_groups();
    std::_Exit(1);
  };
  std::atomic<bool> returned{false};
  std::thread runner = start_thread("runner", [&] {
    run();
    returned = true;
  });
  require(eventually([&] { return std::filesystem::exists(started); }), "the program never started");
  // The child may run before the thread that started it has registered it.
  require(eventually([&] { return !process_registry().groups().empty(); }), "the running program is not registered");
  std::vector<int32_t> groups = process_registry().groups();
  require(groups.size() == 1, "more than the running program is registered");
  kill_all_process_groups();
  require(eventually([&] { return returned.load(); }), "the run outlived the quit step");
  runner.join();
  require(process_group_gone(groups[0]), "a member of its group is still alive");
  std::_Exit(0);
}

}  // namespace larkspool::testing
