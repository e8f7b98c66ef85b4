/*
 * Checks what the end of the program does to the processes it started, to the clips that were cut,
 * and to the library's other writers. Real `sleep` processes are started through `spawn` and must
 * die by SIGKILL, both when the loop ends and when a signal arrives. `quit_steps` is run on a
 * registry of the test's own, and the exit trace on a clock moved by hand.
 */
#include <gtest/gtest.h>
#include <signal.h>

#include <sstream>
#include <thread>

#include "apps/desktop/program.h"
#include "apps/desktop/quit/quit.h"
#include "apps/desktop/tests/app_state_fixture.h"
#include "apps/desktop/tests/fixtures.h"
#include "core/process/registry.h"
#include "core/process/spawn.h"

using namespace larkspool::desktop;
namespace shell = larkspool::shell;

TEST(Quit, TheLoopsEndKillsEveryStartedProcessGroup) {
  larkspool::Command cmd("/bin/sleep");
  cmd.arg("60");
  cmd.stdout_mode = larkspool::Stdio::Null;
  cmd.stderr_mode = larkspool::Stdio::Null;
  larkspool::Child child = larkspool::spawn(std::move(cmd));

  on_run_event(larkspool::desktop::testing::test_app(), {shell::RunEventKind::LoopEnded, "", 0});

  EXPECT_TRUE(larkspool::process_registry().closed());
  std::optional<larkspool::ExitStatus> status;
  // Polls for at most 3000 × 10 ms, about 30 seconds, well short of the child's 60, so a child
  // that simply ran out can't pass for a killed one.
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
  clock->advance(std::chrono::microseconds(1'000'051));
  // Times count from the first step and not from the one before: 12,349 + 1,000,051 = 1,012,400
  // µs, printed as 1012.4 ms.
  on.step("third");
  EXPECT_EQ(out.str(), "exit trace: 0.0 ms first\nexit trace: 12.3 ms second\nexit trace: 1012.4 ms third\n");

  std::ostringstream silent;
  ExitTrace off(clock, false, silent);
  off.step("first");
  EXPECT_EQ(silent.str(), "");
}

struct QuitSteps : larkspool::desktop::testing::AppStateTest {};

TEST_F(QuitSteps, DeleteTheCutClipsAndShutOutOtherWriters) {
  int64_t vod = add_listed_vod();
  int64_t cut = add_bar_clip(whole_clip(vod));
  lib.prepare("UPDATE clips SET shown = 0 WHERE id = ?1").bind_all(cut).run();
  // The clip gets an item and a finished render, so its deletion is tried with other rows that
  // belong to it.
  lib.prepare("INSERT INTO items (clip_id, position, kind, vod_id, start, end) VALUES (?1, 0, 'piece', ?2, 0, 100)")
      .bind_all(cut, vod)
      .run();
  lib.prepare("INSERT INTO renders (clip_id, status, file_ext, make) VALUES (?1, 'ready', 'mp4', 0)")
      .bind_all(cut)
      .run();
  ClipboardContent content;
  content.cut = {cut};
  *state->app_clipboard.lock() = content;
  larkspool::ProcessGroupRegistry registry;  // the test's own: the process's stays open
  std::ostringstream trace_lines;
  ExitTrace trace(larkspool::system_clock(), false, trace_lines);

  quit_steps(app, registry, trace);
  EXPECT_EQ(one("SELECT count(*) FROM clips WHERE id = ?1", cut), 0);
  // Without a busy timeout the refused write fails at once instead of waiting for the lock.
  lib.exec("PRAGMA busy_timeout = 0");
  // The lock outlasts `quit_steps`: a write through the test's own connection is still refused
  // after it has returned.
  EXPECT_EQ(larkspool::testing::error_of([&] { lib.exec("DELETE FROM clips"); }), "database is locked");
}

// The signal closes the process's registry for good, so this runs in a child of the test.
TEST(QuitDeathTest, TermIntAndHupKillEveryStartedGroup) {
  // EXPECT_EXIT runs its block in a process of its own, so each signal meets a registry that is
  // still open.
  for (int sig : {SIGTERM, SIGINT, SIGHUP}) {
    // The handlers are set before the child starts. The code 0 needs both a child killed by
    // SIGKILL and a closed registry; dying of the signal itself would not count as an exit with a
    // code.
    EXPECT_EXIT(
        {
          quit_on_signals(larkspool::desktop::testing::test_app(), larkspool::process_registry());
          larkspool::Command cmd("/bin/sleep");
          cmd.arg("60");
          larkspool::Child child = larkspool::spawn(std::move(cmd));
          ::kill(::getpid(), sig);
          std::optional<larkspool::ExitStatus> status;
          larkspool::poll_until(*larkspool::system_clock(), std::chrono::seconds(30), std::chrono::milliseconds(10),
                                [&] { return (status = child.try_wait()).has_value(); });
          std::_Exit(status && status->signal == SIGKILL && larkspool::process_registry().closed() ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "")
        << "signal " << sig;
  }
}
