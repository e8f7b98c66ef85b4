#pragma once
// Starting external programs. This folder is the one way the program runs another: by absolute
// path, cloned the way posix_spawn does it, and what it guarantees for every child:
// - the child leads a process group of its own, so killing the group takes its helpers too;
// - every pipe is close-on-exec, so no child inherits another child's ends;
// - the group is in the process-wide registry (core/process/registry.h) from the start until
//   the child is reaped, so the quit step kills it; a child that must outlive the program says
//   why (Command::untracked);
// - a registered child dies with the program (a parent-death signal, SIGKILL), even when the
//   program is killed; an untracked one does not;
// - a Child never leaves a running or unreaped process behind when it is dropped;
// - waits with a time limit take a `const Clock&`, so tests run them on a manual clock.
#include <sys/types.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/cancel.h"
#include "core/clock.h"
#include "core/process/fd.h"
#include "core/process/registry.h"

namespace larkspool {

// What a child's standard stream is connected to.
enum class Stdio {
  Null,     // the null device
  Inherit,  // the same stream as this program's
  Pipe,     // a close-on-exec pipe whose other end the Child hands out
};

struct Command {
  std::filesystem::path program;  // absolute path; argv[0] is this path
  std::vector<std::string> args;  // arguments after argv[0]
  // Added to (or replacing the same names in) the inherited environment.
  std::vector<std::pair<std::string, std::string>> env;
  std::optional<std::filesystem::path> cwd;  // none: the working folder is inherited
  // Why the child's group stays out of the process-wide registry; none (the rule): it is
  // registered from spawn until the child is reaped (untracked before reaping, so a reused pid
  // is never killed at quit).
  std::optional<std::string> untracked_reason;
  Stdio stdin_mode = Stdio::Null;
  Stdio stdout_mode = Stdio::Pipe;
  Stdio stderr_mode = Stdio::Pipe;

  Command() = default;
  explicit Command(std::filesystem::path p) : program(std::move(p)) {}
  Command& arg(std::string a) {
    args.push_back(std::move(a));
    return *this;
  }
  Command& set_env(std::string name, std::string value) {
    env.emplace_back(std::move(name), std::move(value));
    return *this;
  }
  // Leaves the child out of the registry, so the quit step does not kill it; `reason` says why.
  Command& untracked(std::string reason) {
    untracked_reason = std::move(reason);
    return *this;
  }
};

// The program is the path, its parent folder the working folder when that is an existing
// folder (links followed). The rest is the caller's.
Command tool_command(const std::filesystem::path& program);

struct ExitStatus {
  int code = -1;   // exit code when the child exited normally, else -1
  int signal = 0;  // the signal that ended it, else 0
  bool success() const { return signal == 0 && code == 0; }
};

// One started child. Not shared between threads: the thread that waits is the one that
// kills (wait_or_cancel polls a cancel flag for that).
class Child {
public:
  Child() = default;
  Child(Child&& other) noexcept;
  Child& operator=(Child&& other) noexcept;
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;
  // A child still running is killed with its group and reaped; nothing is left behind.
  ~Child();

  pid_t pid() const { return pid_; }
  bool running() const { return pid_ > 0 && !reaped_; }

  // The parent's ends of the pipes asked for (invalid otherwise). Taking moves them out.
  Fd& stdin_pipe() { return in_; }
  Fd take_stdin() { return std::move(in_); }
  Fd take_stdout() { return std::move(out_); }
  Fd take_stderr() { return std::move(err_); }

  // Waits for the child to exit and reaps it (the registry entry goes first).
  ExitStatus wait();
  // The status once the child has exited (then reaped), none while it runs.
  std::optional<ExitStatus> try_wait();
  // Polls every `interval` for exit and for the flag; when the flag goes up the child's
  // group is killed (kill_child_group) and Canceled is thrown.
  ExitStatus wait_or_cancel(const CancelFlag& cancel, std::chrono::milliseconds interval = cancel_poll_interval,
                            const Clock& clock = *system_clock());
  // Polls every `interval` for exit until `limit` has passed on `clock`; then the child's
  // group is killed (kill_child_group) and none is answered.
  std::optional<ExitStatus> wait_for(std::chrono::nanoseconds limit,
                                     std::chrono::milliseconds interval = cancel_poll_interval,
                                     const Clock& clock = *system_clock());

private:
  friend Child spawn(Command cmd);
  friend void kill_child_group(Child& child, const Clock& clock);
  void reap(int wait_status);
  void release_group();
  // Waits for the exit while `go_on()` holds, looking every `interval`; none once it fails.
  template <class GoOn>
  std::optional<ExitStatus> wait_while(GoOn&& go_on, std::chrono::milliseconds interval, const Clock& clock);

  pid_t pid_ = -1;
  bool reaped_ = false;
  ExitStatus status_;
  Fd in_, out_, err_;
  std::optional<TrackedGroup> tracked_;
};

// Starts the command. Throws Error (with the OS errno as cause) when it cannot be started,
// a missing or non-executable program included; callers add their context ("run ffmpeg").
Child spawn(Command cmd);

// SIGKILL to the child's group, its stdin pipe closed, the child reaped, then up to 5 s
// (checked every 20 ms) for the rest of the group to die (zombies count as dead). Never fails.
void kill_child_group(Child& child, const Clock& clock = *system_clock());

// A short run whose output is taken whole, with a time limit and a cap on what is kept.
struct CaptureLimits {
  std::chrono::milliseconds time_limit{60'000};
  size_t max_output = 4 << 20;  // per stream; bytes beyond it are read and dropped
};
struct CapturedRun {
  ExitStatus status;
  std::string out, err;    // raw bytes, at most max_output each
  bool timed_out = false;  // the child was killed at the time limit
  bool truncated = false;  // some output was dropped at the cap
};
// Starts `cmd` with its stdout and stderr as pipes (its stdin as given) and reads both to the
// end. At the time limit (on `clock`, looked at every 100 ms at least) what the child has
// written so far is kept, its group is killed and `timed_out` is set.
// Throws only when the program cannot be started.
CapturedRun run_captured(Command cmd, const CaptureLimits& limits = {}, const Clock& clock = *system_clock());

}  // namespace larkspool
