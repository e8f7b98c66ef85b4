#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>

#include "core/error.h"
#include "core/process/line_reader.h"
#include "core/process/registry.h"
#include "core/process/spawn.h"
#include "tests/support/temp_dir.h"

using namespace larkspool;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

namespace {

Command sh(std::string script) {
  Command c("/bin/sh");
  c.arg("-c").arg(std::move(script));
  return c;
}

// Processes of the group that are still alive (zombies waiting for a parent are dead).
int live_members(pid_t group) {
  int count = 0;
  for (const auto& entry : fs::directory_iterator("/proc")) {
    std::string name = entry.path().filename().string();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    std::ifstream stat(entry.path() / "stat");
    std::string text((std::istreambuf_iterator<char>(stat)), {});
    auto close = text.rfind(')');
    if (close == std::string::npos) continue;
    std::istringstream rest(text.substr(close + 2));
    char state;
    long ppid, pgrp;
    if (!(rest >> state >> ppid >> pgrp)) continue;
    if (pgrp == group && state != 'Z' && state != 'X') ++count;
  }
  return count;
}

// SIGKILL is sent; a member that got it may take a moment to finish dying.
int live_members_after_kill(pid_t group) {
  auto start = std::chrono::steady_clock::now();
  int n;
  while ((n = live_members(group)) > 0 && std::chrono::steady_clock::now() - start < 2s)
    std::this_thread::sleep_for(10ms);
  return n;
}

// A shell leading its group with a background sleep; answers once both run.
Child start_sleeping_pair() {
  Command c = sh("sleep 60 & echo started; sleep 60");
  Child child = spawn(std::move(c));
  Fd out = child.take_stdout();
  char buf[16];
  EXPECT_GT(::read(out.get(), buf, sizeof buf), 0);
  return child;
}

double seconds_since(std::chrono::steady_clock::time_point t) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t).count();
}

}  // namespace

TEST(Spawn, PassesArgumentsEnvironmentAndFolder) {
  larkspool::testing::TempDir dir;
  setenv("LARKSPOOL_TEST_KEPT", "kept", 1);
  setenv("LARKSPOOL_TEST_REPLACED", "old", 1);
  Command c = sh("printf '%s|%s|%s|%s|' \"$1\" \"$LARKSPOOL_TEST_KEPT\" \"$LARKSPOOL_TEST_REPLACED\" "
                 "\"$LARKSPOOL_TEST_ADDED\"; pwd");
  c.arg("sh").arg("one arg; $(not run)");
  c.set_env("LARKSPOOL_TEST_REPLACED", "new").set_env("LARKSPOOL_TEST_ADDED", "added");
  c.cwd = dir.path();
  Child child = spawn(std::move(c));
  std::string out = read_to_end(child.take_stdout());
  EXPECT_TRUE(child.wait().success());
  EXPECT_EQ(out, "one arg; $(not run)|kept|new|added|" + fs::canonical(dir.path()).string() + "\n");
}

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
  EXPECT_EQ(b.wait().signal, SIGKILL);
  // A second wait gives the same status without touching the reaped pid.
  EXPECT_EQ(b.wait().signal, SIGKILL);
}

TEST(Spawn, AnIgnoredSigpipeIsNotPassedOn) {
  auto old = signal(SIGPIPE, SIG_IGN);
  Child child = spawn(sh("kill -s PIPE $$; exit 7"));
  ExitStatus s = child.wait();
  signal(SIGPIPE, old);
  EXPECT_EQ(s.signal, SIGPIPE);
}

TEST(Spawn, RefusesMissingAndRelativePrograms) {
  try {
    spawn(Command("/nonexistent/ffmpeg"));
    FAIL() << "started a missing program";
  } catch (const Error& e) {
    ASSERT_TRUE(e.has<OsErrno>());
    EXPECT_EQ(e.find<OsErrno>()->value, ENOENT);
  }
  EXPECT_THROW(spawn(Command("ffmpeg")), Error);
}

TEST(Spawn, NoChildInheritsAnotherChildsStdin) {
  Command c("/bin/cat");
  c.stdin_mode = Stdio::Pipe;
  c.stdout_mode = Stdio::Null;
  Child cat = spawn(std::move(c));
  Child other = spawn(sh("sleep 60"));
  cat.stdin_pipe().reset();
  // cat ends only if nobody else holds the write end of its stdin.
  auto start = std::chrono::steady_clock::now();
  std::optional<ExitStatus> s;
  while (!(s = cat.try_wait()) && seconds_since(start) < 5) std::this_thread::sleep_for(10ms);
  ASSERT_TRUE(s.has_value());
  EXPECT_TRUE(s->success());
}

TEST(Spawn, TrackedChildIsUntrackedOnceWaitedFor) {
  Command c = sh("exit 0");
  c.track = true;
  Child child = spawn(std::move(c));
  auto listed = [&] {
    auto g = process_registry().groups();
    return std::count(g.begin(), g.end(), child.pid());
  };
  EXPECT_EQ(listed(), 1);
  child.wait();
  EXPECT_EQ(listed(), 0);
}

TEST(Spawn, WaitOrCancelKillsTheGroupAndThrowsCanceled) {
  Child child = start_sleeping_pair();
  pid_t group = child.pid();
  CancelFlag flag = new_cancel_flag();
  std::thread raiser([&] {
    std::this_thread::sleep_for(150ms);
    raise_flag(flag);
  });
  try {
    child.wait_or_cancel(flag);
    ADD_FAILURE() << "not canceled";
  } catch (const Error& e) {
    EXPECT_TRUE(is_canceled(e));
  }
  raiser.join();
  EXPECT_FALSE(child.running());
  EXPECT_EQ(live_members(group), 0);
}

TEST(Spawn, WaitOrCancelAnswersTheExit) {
  Child child = spawn(sh("exit 4"));
  EXPECT_EQ(child.wait_or_cancel(new_cancel_flag()).code, 4);
}

TEST(KillChildGroup, LeavesNoProcessOfTheGroup) {
  Child child = start_sleeping_pair();
  pid_t group = child.pid();
  ASSERT_GE(live_members(group), 2);
  auto start = std::chrono::steady_clock::now();
  kill_child_group(child);
  EXPECT_LT(seconds_since(start), 5.5);  // 5 s at most after the reap
  EXPECT_FALSE(child.running());
  EXPECT_EQ(live_members(group), 0);
}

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

TEST(KillProcessGroups, EmptyListReturnsAtOnce) {
  auto start = std::chrono::steady_clock::now();
  kill_process_groups({});
  EXPECT_LT(seconds_since(start), 0.05);
}

TEST(KillProcessGroups, KillsAWholeGroupWellWithinTheLimit) {
  Child child = start_sleeping_pair();
  pid_t group = child.pid();
  int32_t groups[] = {group};
  auto start = std::chrono::steady_clock::now();
  kill_process_groups(groups);
  EXPECT_LT(seconds_since(start), 1.5);
  EXPECT_EQ(live_members_after_kill(group), 0);
  EXPECT_EQ(child.wait().signal, SIGKILL);
}

TEST(KillProcessGroups, AnExitedUnreapedLeaderCountsAsGone) {
  Child child = spawn(sh("exit 0"));
  siginfo_t info{};
  ASSERT_EQ(::waitid(P_PID, child.pid(), &info, WEXITED | WNOWAIT), 0);  // a zombie now
  ASSERT_EQ(::kill(-child.pid(), 0), 0);  // the zombie still holds its group
  int32_t groups[] = {child.pid()};
  auto start = std::chrono::steady_clock::now();
  kill_process_groups(groups);
  EXPECT_LT(seconds_since(start), 1.0);
  EXPECT_TRUE(child.running());  // not reaped behind its owner's back
  EXPECT_TRUE(child.wait().success());
}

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
  EXPECT_TRUE(registry.groups().empty());
}

TEST(Registry, KillAllClosesAndKillsEveryGroup) {
  ProcessGroupRegistry registry;
  Child a = start_sleeping_pair();
  Child b = spawn(sh("sleep 60"));
  TrackedGroup ta = track_process_group(registry, a.pid());
  TrackedGroup tb = track_process_group(registry, b.pid());
  EXPECT_EQ(registry.groups(), (std::vector<int32_t>{a.pid(), b.pid()}));
  kill_all_process_groups(registry);
  EXPECT_TRUE(registry.closed());
  EXPECT_TRUE(registry.groups().empty());
  EXPECT_EQ(a.wait().signal, SIGKILL);
  EXPECT_EQ(b.wait().signal, SIGKILL);
  EXPECT_EQ(live_members_after_kill(a.pid()), 0);
}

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

TEST(RunCaptured, CapsOutputAndStopsAtTheTimeLimit) {
  CapturedRun big = run_captured(sh("head -c 100000 /dev/zero; echo oops >&2"), {5s, 1000});
  EXPECT_EQ(big.out.size(), 1000u);
  EXPECT_EQ(big.err, "oops\n");
  EXPECT_TRUE(big.truncated);
  EXPECT_TRUE(big.status.success());

  auto start = std::chrono::steady_clock::now();
  CapturedRun slow = run_captured(sh("echo begun; sleep 60"), {300ms, 1000});
  EXPECT_LT(seconds_since(start), 3.0);
  EXPECT_TRUE(slow.timed_out);
  EXPECT_EQ(slow.out, "begun\n");
  EXPECT_EQ(slow.status.signal, SIGKILL);
}
