/*
 * Checks that the end of the loop closes the process's registry and kills a real `sleep` started
 * through `spawn`, and that the exit trace prints times measured from its first step, or nothing
 * when it is off.
 */
#include <gtest/gtest.h>
#include <signal.h>

#include <sstream>
#include <thread>

#include "apps/desktop/lib.h"
#include "apps/desktop/quit.h"
#include "apps/desktop/tests/fixtures.h"
#include "core/process/registry.h"
#include "core/process/spawn.h"

using namespace larkspool_lib;
namespace shell = larkspool::shell;

TEST(Quit, TheLoopsEndKillsEveryStartedProcessGroup) {
  larkspool::Command cmd("/bin/sleep");
  cmd.arg("60");
  cmd.stdout_mode = larkspool::Stdio::Null;
  cmd.stderr_mode = larkspool::Stdio::Null;
  larkspool::Child child = larkspool::spawn(std::move(cmd));

  on_run_event(larkspool_lib::testing::test_app(), {shell::RunEventKind::LoopEnded, "", 0});

  EXPECT_TRUE(larkspool::process_registry().closed());
  std::optional<larkspool::ExitStatus> status;
  // The kill is seen only once the child has been reaped, so its state is polled, for about 30
  // seconds at most; the child would end by itself only after 60.
  for (int i = 0; i < 3000 && !status; ++i) {
    status = child.try_wait();
    if (!status) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ASSERT_TRUE(status) << "the child still runs after the quit";
  EXPECT_EQ(status->signal, SIGKILL);
}

TEST(Quit, TraceCountsMillisecondsFromTheFirstStep) {
  auto clock = std::make_shared<larkspool::ManualClock>();
  std::ostringstream out;
  ExitTrace on(clock, true, out);
  clock->advance(std::chrono::seconds(3));  // before the first step: not counted
  on.step("first");
  clock->advance(std::chrono::microseconds(12'349));
  on.step("second");
  // Added to the 12,349 µs before it, this makes 1,012,400 µs since the first step, hence 1012.4
  // ms.
  clock->advance(std::chrono::microseconds(1'000'051));
  on.step("third");
  EXPECT_EQ(out.str(),
            "exit trace: 0.0 ms first\nexit trace: 12.3 ms second\nexit trace: 1012.4 ms third\n");

  std::ostringstream silent;
  ExitTrace off(clock, false, silent);
  off.step("first");
  EXPECT_EQ(silent.str(), "");
}
