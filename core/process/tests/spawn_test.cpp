/*
 * Starts real shells to check how children are started, waited for, killed and registered. A child
 * leads its own group, so that a kill reaches its helpers too, and a tracked one stays in the
 * registry until it is reaped. Time limits run on a ManualClock that TimeOnceStarted moves once
 * the child has made its file; other waits poll with eventually. Closing a registry is final, so
 * tests that close one use their own or run in a separate process.
 */
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>

#include "core/clock.h"
#include "core/error.h"
#include "core/files.h"
#include "core/process/group_state.h"
#include "core/process/line_reader.h"
#include "core/process/registry.h"
#include "core/process/spawn.h"
#include "core/process/tests/child_test_util.h"
#include "core/thread.h"
#include "tests/support/temp_dir.h"

using namespace larkspool;
using namespace larkspool::testing;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

namespace {

// Counts instead of looking for presence, so a group listed twice would show.
size_t times_listed(pid_t group) {
  auto g = process_registry().groups();
  return static_cast<size_t>(std::count(g.begin(), g.end(), group));
}

// A shell leading its group with a background sleep; answers once both run.
Child start_sleeping_pair() {
  // The shell starts the background sleep before it echoes, so a line on stdout proves that the
  // group has both members.
  Command c = sh("sleep 60 & echo started; sleep 60");
  Child child = spawn(std::move(c));
  // The pipe closes when this function returns. That does not disturb the shell, which writes
  // nothing after its one line.
  Fd out = child.take_stdout();
  char buf[16];
  EXPECT_GT(::read(out.get(), buf, sizeof buf), 0);
  return child;
}

}  // namespace

TEST(Spawn, PassesArgumentsEnvironmentAndFolder) {
  larkspool::testing::TempDir dir;
  // Both are set in this process: the first must reach the child unchanged, the second must give
  // way to the command's own value.
  setenv("LARKSPOOL_TEST_KEPT", "kept", 1);
  setenv("LARKSPOOL_TEST_REPLACED", "old", 1);
  Command c =
      sh("printf '%s|%s|%s|%s|' \"$1\" \"$LARKSPOOL_TEST_KEPT\" \"$LARKSPOOL_TEST_REPLACED\" "
         "\"$LARKSPOOL_TEST_ADDED\"; pwd");
  // After sh -c the first word becomes $0, so "sh" fills that place and the tested text lands in
  // $1. Passed on through a shell, its $(...) would be run and lost from the output.
  c.arg("sh").arg("one arg; $(not run)");
  c.set_env("LARKSPOOL_TEST_REPLACED", "new").set_env("LARKSPOOL_TEST_ADDED", "added");
  c.cwd = dir.path();
  Child child = spawn(std::move(c));
  std::string out = read_to_end(child.take_stdout());
  EXPECT_TRUE(child.wait().success());
  // The temp folder may be reached through a symlink, while the child may print the resolved path.
  EXPECT_EQ(out, "one arg; $(not run)|kept|new|added|" + fs::canonical(dir.path()).string() + "\n");
}

// $$ is the shell's own pid, so its group id must equal child.pid(). The second check shows that
// the tests are in another group, which a group kill must not reach.
TEST(Spawn, ChildLeadsItsOwnGroup) {
  Child child = spawn(sh("ps -o pgid= -p $$"));
  std::string out = read_to_end(child.take_stdout());
  child.wait();
  EXPECT_EQ(std::stoi(out), child.pid());
  EXPECT_NE(getpgrp(), child.pid());
}

TEST(Spawn, ReportsExitCodesAndSignals) {
  Child a = spawn(sh("exit 3"));
  ExitStatus s = a.wait();
  EXPECT_EQ(s.code, 3);
  EXPECT_FALSE(s.success());
  Child b = spawn(sh("kill -9 $$"));
  // The script ends itself with a signal, so the status carries that signal and not an exit code.
  EXPECT_EQ(b.wait().signal, SIGKILL);
  // A second wait gives the same status without touching the reaped pid.
  EXPECT_EQ(b.wait().signal, SIGKILL);
}

TEST(Spawn, AnIgnoredSigpipeIsNotPassedOn) {
  // An ignored signal stays ignored across fork and exec unless it is reset. If it were passed on,
  // the shell would survive its own kill and exit with 7.
  auto old = signal(SIGPIPE, SIG_IGN);
  Child child = spawn(sh("kill -s PIPE $$; exit 7"));
  ExitStatus s = child.wait();
  signal(SIGPIPE, old);
  EXPECT_EQ(s.signal, SIGPIPE);
}

TEST(Spawn, RefusesMissingAndRelativePrograms) {
  try {
    // A failed exec must reach the caller as an Error with the errno, not as a child that exits at
    // once.
    spawn(Command("/nonexistent/ffmpeg"));
    FAIL() << "started a missing program";
  } catch (const Error& e) {
    ASSERT_TRUE(e.has<OsErrno>());
    EXPECT_EQ(e.find<OsErrno>()->value, ENOENT);
  }
  // A bare name throws too instead of being looked up on PATH.
  EXPECT_THROW(spawn(Command("ffmpeg")), Error);
}

TEST(Spawn, NoChildInheritsAnotherChildsStdin) {
  Command c("/bin/cat");
  c.stdin_mode = Stdio::Pipe;
  c.stdout_mode = Stdio::Null;
  Child cat = spawn(std::move(c));
  // Started while the write end of cat's stdin is open here, the moment at which a leaked
  // descriptor would be inherited.
  Child other = spawn(sh("sleep 60"));
  cat.stdin_pipe().reset();
  // cat ends only if nobody else holds the write end of its stdin.
  std::optional<ExitStatus> s;
  // The call that reaps also yields the status, so it is kept in s. Polling gives up after 30 s,
  // before the 60 s sleep ends, so a leaked write end fails the test and does not just slow it.
  EXPECT_TRUE(eventually([&] { return (s = cat.try_wait()).has_value(); }));
  ASSERT_TRUE(s.has_value());
  EXPECT_TRUE(s->success());
}

TEST(Spawn, EveryChildIsRegisteredUntilReapedUnlessItSaysWhy) {
  Child tracked = spawn(sh("exit 0"));
  // The shell may have exited by now, but it stays listed: the reap ends the registration, not the
  // exit.
  EXPECT_EQ(times_listed(tracked.pid()), 1u);
  tracked.wait();
  EXPECT_EQ(times_listed(tracked.pid()), 0u);

  Command c = sh("exit 0");
  c.untracked("it is meant to outlive the program");
  Child untracked = spawn(std::move(c));
  EXPECT_EQ(times_listed(untracked.pid()), 0u);
  EXPECT_TRUE(untracked.wait().success());
}

// The quit step closes the process-wide registry for good, so this runs in a child process.
TEST(SpawnDeathTest, TheQuitStepKillsARunCapturedChild) {
  larkspool::testing::TempDir dir;
  fs::path started = dir / "started";
  EXPECT_EXIT(check_the_quit_step_ends(started,
                                       [&] {
                                         // This runs in the separate process, on the runner
                                         // thread, and returns once the quit step has killed the
                                         // group.
                                         CapturedRun run =
                                             run_captured(sh(": > '" + started.string() + "'; sleep 60; echo late"));
                                         // "late" would be printed if only the sleep died and the
                                         // shell went on. Exit code 2 tells that apart from the
                                         // failures of check_the_quit_step_ends, which exit with
                                         // 1.
                                         if (run.status.signal != SIGKILL || !run.out.empty()) std::_Exit(2);
                                       }),
              ::testing::ExitedWithCode(0), "");
}

TEST(Spawn, WaitOrCancelKillsTheGroupAndThrowsCanceled) {
  Child child = start_sleeping_pair();
  pid_t group = child.pid();
  CancelFlag flag = new_cancel_flag();
  std::thread raiser = start_thread("raiser", [&] {
    // Gives wait_or_cancel time to begin waiting before the flag goes up.
    system_clock()->sleep_for(150ms);
    raise_flag(flag);
  });
  try {
    child.wait_or_cancel(flag);
    ADD_FAILURE() << "not canceled";
  } catch (const Error& e) {
    EXPECT_TRUE(is_canceled(e));
  }
  raiser.join();
  // By the time the exception arrives the child has been reaped and its helper is dead as well, so
  // the caller has nothing left to end.
  EXPECT_FALSE(child.running());
  EXPECT_EQ(live_group_members(group), 0);
}

TEST(Spawn, WaitOrCancelAnswersTheExit) {
  Child child = spawn(sh("exit 4"));
  EXPECT_EQ(child.wait_or_cancel(new_cancel_flag()).code, 4);
}

TEST(Spawn, WaitForKillsTheGroupAtItsLimit) {
  TempDir t;
  fs::path started = t / "started";
  // The file is made after the background sleep starts, and wait keeps the shell alive as leader.
  // So both are running when the clock begins to move.
  Child child = spawn(sh("sleep 60 & : > '" + started.string() + "'; wait"));
  pid_t group = child.pid();
  ManualClock clock;
  // Declared after the clock, so its thread is joined before the clock it moves is destroyed. At a
  // second every 10 ms, the 10 s limit comes after about 0.1 s.
  TimeOnceStarted time(clock, started);
  EXPECT_EQ(child.wait_for(10s, 5ms, clock), std::nullopt);
  EXPECT_FALSE(child.running());
  EXPECT_EQ(live_group_members(group), 0) << "the background sleep went with its group";

  Child quick = spawn(sh("exit 3"));
  auto status = quick.wait_for(10s);
  ASSERT_TRUE(status);
  EXPECT_EQ(status->code, 3);
}

TEST(KillChildGroup, LeavesNoProcessOfTheGroup) {
  Child child = start_sleeping_pair();
  pid_t group = child.pid();
  ASSERT_GE(live_group_members(group), 2);
  EXPECT_FALSE(process_group_gone(group));
  kill_child_group(child);
  EXPECT_FALSE(child.running());
  EXPECT_EQ(live_group_members(group), 0);
  EXPECT_TRUE(process_group_gone(group));
}

// waitpid would answer 0 for a child still running and the pid for a zombie. ECHILD means that the
// destructor has done both the kill and the reap.
TEST(KillChildGroup, DroppingARunningChildKillsAndReapsIt) {
  pid_t pid;
  {
    Child child = spawn(sh("sleep 60"));
    pid = child.pid();
  }
  errno = 0;
  EXPECT_EQ(::waitpid(pid, nullptr, WNOHANG), -1);  // already reaped
  EXPECT_EQ(errno, ECHILD);
}

// A ManualClock that has not moved shows that nothing slept on it.
TEST(KillProcessGroups, AnEmptyListIsNoWait) {
  ManualClock clock;
  const Clock::Mono start = clock.now();
  kill_process_groups({}, clock);
  EXPECT_EQ(clock.now(), start);
}

TEST(KillProcessGroups, KillsAWholeGroup) {
  Child child = start_sleeping_pair();
  pid_t group = child.pid();
  int32_t groups[] = {group};
  kill_process_groups(groups);
  EXPECT_EQ(live_group_members(group), 0);
  // The groups are killed but not reaped: the status is still there for the Child that owns the
  // process.
  EXPECT_EQ(child.wait().signal, SIGKILL);
}

TEST(KillProcessGroups, AGroupOfUnreapedZombiesIsGoneAtTheFirstLook) {
  Child child = start_sleeping_pair();
  pid_t group = child.pid();
  // Signalled by hand, so that the function under test meets a group whose members are already
  // dead.
  ASSERT_EQ(::kill(-group, SIGKILL), 0);
  siginfo_t info{};
  // WNOWAIT waits for the exit but leaves the zombie in place for the later wait.
  ASSERT_EQ(::waitid(P_PID, child.pid(), &info, WEXITED | WNOWAIT), 0);  // a zombie now
  // The helper gets the same signal but may end later than the shell.
  ASSERT_TRUE(eventually([&] { return live_group_members(group) == 0; }));
  ASSERT_EQ(::kill(-group, 0), 0);  // the zombie still holds its group
  ManualClock clock;
  const Clock::Mono start = clock.now();
  int32_t groups[] = {group};
  kill_process_groups(groups, clock);
  EXPECT_EQ(clock.now(), start);  // no wait for anyone to reap
  EXPECT_TRUE(child.running());   // not reaped behind its owner's back
  EXPECT_EQ(child.wait().signal, SIGKILL);
}

// Closing must leave no gap for a child that is started just before the close and registered after
// it. Tracking then kills the group itself, and has waited for its end, since a single try_wait
// finds the status.
TEST(Registry, TrackingAfterCloseKillsAtOnce) {
  ProcessGroupRegistry registry;
  kill_all_process_groups(registry);
  Child child = spawn(sh("sleep 60"));
  {
    TrackedGroup tracked = track_process_group(registry, child.pid());
    EXPECT_TRUE(registry.groups().empty());
    auto s = child.try_wait();
    ASSERT_TRUE(s.has_value()) << "the group outlived its registration";
    EXPECT_EQ(s->signal, SIGKILL);
  }
  // Dropping the handle of a group that was never listed changes nothing.
  EXPECT_TRUE(registry.groups().empty());
}

TEST(Registry, KillAllClosesAndKillsEveryGroup) {
  ProcessGroupRegistry registry;
  Child a = start_sleeping_pair();
  Child b = spawn(sh("sleep 60"));
  TrackedGroup ta = track_process_group(registry, a.pid());
  TrackedGroup tb = track_process_group(registry, b.pid());
  // Groups come back in the order they were registered.
  EXPECT_EQ(registry.groups(), (std::vector<int32_t>{a.pid(), b.pid()}));
  kill_all_process_groups(registry);
  EXPECT_TRUE(registry.closed());
  EXPECT_TRUE(registry.groups().empty());
  EXPECT_EQ(a.wait().signal, SIGKILL);
  EXPECT_EQ(b.wait().signal, SIGKILL);
  // The first child has a helper, so this shows that whole groups were killed and not just their
  // leaders.
  EXPECT_EQ(live_group_members(a.pid()), 0);
}

// Removal goes by id, not by handle: the first release takes out both entries of 424242, and the
// second finds none. The ids are only list entries here, since the registry is never closed and
// nothing is signalled.
TEST(Registry, ReleasingOneOfTwoRegistrationsRemovesBoth) {
  ProcessGroupRegistry registry;
  TrackedGroup first = track_process_group(registry, 424242);
  TrackedGroup second = track_process_group(registry, 424242);
  TrackedGroup other = track_process_group(registry, 434343);
  first.release();
  EXPECT_EQ(registry.groups(), std::vector<int32_t>{434343});
  second.release();  // nothing left to remove
  EXPECT_EQ(registry.groups(), std::vector<int32_t>{434343});
}

TEST(RunCaptured, CapsTheOutput) {
  // The limit is 60 s and the cap 1000 bytes. The other 99000 bytes must still be read and
  // dropped: a Linux pipe holds 64 KiB by default, so head would block if reading stopped at the
  // cap.
  CapturedRun big = run_captured(sh("head -c 100000 /dev/zero; echo oops >&2"), {60s, 1000});
  EXPECT_EQ(big.out.size(), 1000u);
  EXPECT_EQ(big.err, "oops\n");
  EXPECT_TRUE(big.truncated);
  EXPECT_FALSE(big.timed_out);
  EXPECT_TRUE(big.status.success());
}

TEST(RunCaptured, StopsAtTheTimeLimitKeepingWhatWasWritten) {
  larkspool::testing::TempDir dir;
  fs::path started = dir / "started";
  ManualClock clock;
  CapturedRun slow;
  {
    TimeOnceStarted time(clock, started);
    // Both lines are written before the file appears, so they are in the pipes before the clock
    // can reach the 1 s limit.
    slow = run_captured(sh("echo begun; echo said >&2; : > '" + started.string() + "'; sleep 60"), {1s, 1000}, clock);
  }
  EXPECT_TRUE(slow.timed_out);
  EXPECT_EQ(slow.out, "begun\n");
  EXPECT_EQ(slow.err, "said\n");
  EXPECT_EQ(slow.status.signal, SIGKILL);
}

namespace {

// A zombie still has a stat entry until its parent reaps it, so state Z counts as dead, and so
// does X.
bool alive(pid_t pid) {
  auto s = process_stat(pid);
  return s && s->state != 'Z' && s->state != 'X';
}

}  // namespace

// SIGKILL lets the copy run no destructor and no quit step, so whatever ends the tracked child
// must have been arranged when it was spawned.
TEST(Spawn, ARegisteredChildDiesWithTheProgramAnUntrackedOneDoesNot) {
  TempDir dir;
  fs::path pids = dir / "pids";
  // A copy of this program starts both and is killed; nothing of it runs its own end.
  pid_t program = ::fork();
  if (program == 0) {
    Child tracked = spawn(sh("sleep 60"));
    Command c = sh("sleep 60");
    c.untracked("it is meant to outlive the program");
    Child untracked = spawn(std::move(c));
    FILE* f = std::fopen(pids.c_str(), "w");
    std::fprintf(f, "%d %d\n", tracked.pid(), untracked.pid());
    std::fclose(f);
    // Keeps the copy from returning into the test runner, and both Child objects from being
    // dropped, until it is killed.
    for (;;) ::pause();
  }
  // The file exists from fopen on, but its line is buffered until fclose, so the size must be
  // checked too.
  ASSERT_TRUE(eventually([&] { return fs::exists(pids) && fs::file_size(pids) > 0; }));
  int tracked = 0, untracked = 0;
  FILE* f = std::fopen(pids.c_str(), "r");
  ASSERT_EQ(std::fscanf(f, "%d %d", &tracked, &untracked), 2);
  std::fclose(f);
  ::kill(program, SIGKILL);
  ::waitpid(program, nullptr, 0);
  EXPECT_TRUE(eventually([&] { return !alive(tracked); })) << "the registered child outlived the program";
  // Checked after the tracked child is dead, so the untracked one has had at least as long to end.
  EXPECT_TRUE(alive(untracked));
  ::kill(-untracked, SIGKILL);
}

// Linux sends a parent-death signal when the thread that forked ends, not the whole process. A
// child bound to the program that way must therefore not be forked from a thread that may end
// first.
TEST(Spawn, AChildOutlivesTheThreadThatStartedIt) {
  Child child;
  pid_t thread_id = 0;
  std::thread starter = start_thread("starter", [&] {
    // The kernel's id for this thread, which is also its folder name under /proc/self/task.
    thread_id = static_cast<pid_t>(::gettid());
    child = spawn(sh("sleep 60"));
  });
  starter.join();
  // The thread is gone from the kernel too, so whatever its end sends has been sent.
  fs::path task = fs::path("/proc/self/task") / std::to_string(thread_id);
  ASSERT_TRUE(eventually([&] { return !fs::exists(task); }));
  EXPECT_FALSE(child.try_wait().has_value()) << "the child ended with the thread that started it";
  kill_child_group(child);
}

TEST(Registry, ARemovalWaitsWhileTheClosedOutIdsAreSignalled) {
  // A removal is followed by the reap, after which the id may name another process: it must
  // not happen between the close and the kill of the ids it took out.
  ProcessGroupRegistry registry;
  TrackedGroup tracked = track_process_group(registry, 424242);
  // Hands out the ids and leaves the killing to the caller, who must then call signalled(). The
  // test stands between those two steps.
  std::vector<int32_t> taken = registry.close();
  ASSERT_EQ(taken, std::vector<int32_t>{424242});
  std::atomic<pid_t> reaper_id{0};
  std::atomic<bool> removed{false};
  std::thread reaper = start_thread("reaper", [&] {
    // Stored before the release, because the release is expected to block and the main thread
    // needs the id to look at this one.
    reaper_id = static_cast<pid_t>(::gettid());
    tracked.release();
    removed = true;
  });
  auto asleep = [&] {
    pid_t tid = reaper_id.load();
    if (tid == 0) return false;
    // In /proc stat the state follows the thread name in parentheses, so "reaper" blocked on a
    // lock or condition reads "(reaper) S ".
    auto text = read_file_if_exists(fs::path("/proc/self/task") / std::to_string(tid) / "stat");
    return text && text->find(") S ") != std::string::npos;
  };
  // Either outcome ends the wait: a removal that went ahead fails the next check, and a sleeping
  // thread shows that release is blocked.
  ASSERT_TRUE(eventually([&] { return removed.load() || asleep(); }));
  EXPECT_FALSE(removed.load()) << "the id was let go while its kill was pending";
  // Reports the kill as done, which lets the waiting removal go on.
  registry.signalled();
  EXPECT_TRUE(eventually([&] { return removed.load(); }));
  reaper.join();
}
