#include "core/process/spawn.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string_view>

#include "core/error.h"
#include "core/process/group_state.h"

extern char** environ;

namespace larkspool {

std::pair<Fd, Fd> make_pipe() {
  int p[2];
  if (::pipe2(p, O_CLOEXEC) != 0) throw os_error(errno, "make a pipe");
  return {Fd(p[0]), Fd(p[1])};
}

Command tool_command(const std::filesystem::path& program) {
  Command cmd(program);
  auto parent = program.parent_path();
  std::error_code ec;
  if (!parent.empty() && std::filesystem::is_directory(parent, ec)) cmd.cwd = parent;
  return cmd;
}

namespace {

ExitStatus decode_status(int st) {
  ExitStatus s;
  if (WIFEXITED(st)) s.code = WEXITSTATUS(st);
  else if (WIFSIGNALED(st)) s.signal = WTERMSIG(st);
  return s;
}

// posix_spawn's file actions and attributes, released whatever happens.
struct SpawnSetup {
  posix_spawn_file_actions_t fa;
  posix_spawnattr_t attr;
  SpawnSetup() {
    posix_spawn_file_actions_init(&fa);
    posix_spawnattr_init(&attr);
  }
  ~SpawnSetup() {
    posix_spawn_file_actions_destroy(&fa);
    posix_spawnattr_destroy(&attr);
  }
};

void check(int rc, const char* what) {
  if (rc != 0) throw os_error(rc, what);
}

// The child's end of a pipe must not sit on 0-2 already, or dup2 onto itself would keep
// its close-on-exec flag.
Fd above_stdio(Fd fd) {
  if (fd.get() > 2) return fd;
  int moved = ::fcntl(fd.get(), F_DUPFD_CLOEXEC, 3);
  if (moved < 0) throw os_error(errno, "make a pipe");
  return Fd(moved);
}

// What the child's standard streams are connected to, as file actions; the parent's pipe ends
// go to `parent_ends`, the child's to `child_ends` (the caller closes them once it has started).
void set_up_stdio(SpawnSetup& s, const Command& cmd, Fd* parent_ends[3], Fd child_ends[3]) {
  const Stdio modes[3] = {cmd.stdin_mode, cmd.stdout_mode, cmd.stderr_mode};
  for (int target = 0; target < 3; ++target) {
    switch (modes[target]) {
      case Stdio::Inherit:
        break;
      case Stdio::Null:
        check(posix_spawn_file_actions_addopen(&s.fa, target, "/dev/null",
                                               target == 0 ? O_RDONLY : O_WRONLY, 0),
              "set up the null device");
        break;
      case Stdio::Pipe: {
        auto [r, w] = make_pipe();
        Fd mine = target == 0 ? std::move(w) : std::move(r);
        Fd theirs = above_stdio(target == 0 ? std::move(r) : std::move(w));
        check(posix_spawn_file_actions_adddup2(&s.fa, theirs.get(), target), "set up a pipe");
        *parent_ends[target] = std::move(mine);
        child_ends[target] = std::move(theirs);
        break;
      }
    }
  }
}

// The inherited environment with the command's additions; the last addition of a name wins.
std::vector<std::string> child_environment(const Command& cmd) {
  std::vector<std::string> env_text;
  for (char** e = environ; e && *e; ++e) {
    std::string_view entry(*e);
    std::string_view name = entry.substr(0, entry.find('='));
    bool replaced = false;
    for (const auto& [k, v] : cmd.env)
      if (k == name) replaced = true;
    if (!replaced) env_text.emplace_back(entry);
  }
  for (const auto& [k, v] : cmd.env) {
    bool later = false;
    for (const auto& [k2, v2] : cmd.env)
      if (&k2 > &k && k2 == k) later = true;
    if (!later) env_text.push_back(k + "=" + v);
  }
  return env_text;
}

}  // namespace

Child::Child(Child&& o) noexcept
    : pid_(std::exchange(o.pid_, -1)),
      reaped_(o.reaped_),
      status_(o.status_),
      in_(std::move(o.in_)),
      out_(std::move(o.out_)),
      err_(std::move(o.err_)),
      tracked_(std::move(o.tracked_)) {
  o.tracked_.reset();
}

Child& Child::operator=(Child&& o) noexcept {
  if (this != &o) {
    this->~Child();
    new (this) Child(std::move(o));
  }
  return *this;
}

Child::~Child() {
  if (!running()) {
    release_group();
    return;
  }
  ::kill(-pid_, SIGKILL);
  in_.reset();
  try {
    wait();
  } catch (...) {
  }
}

void Child::release_group() {
  if (tracked_) {
    tracked_->release();
    tracked_.reset();
  }
}

void Child::reap(int wait_status) {
  reaped_ = true;
  status_ = decode_status(wait_status);
}

ExitStatus Child::wait() {
  if (pid_ <= 0 || reaped_) return status_;
  // See the exit without consuming it, drop the registration, then reap: until the reap the
  // pid cannot be reused, so the registry never holds an id that names someone else.
  siginfo_t info{};
  while (::waitid(P_PID, pid_, &info, WEXITED | WNOWAIT) != 0 && errno == EINTR) {
  }
  release_group();
  int st = 0;
  pid_t r;
  do r = ::waitpid(pid_, &st, 0);
  while (r < 0 && errno == EINTR);
  if (r == pid_) reap(st);
  else reaped_ = true;  // somebody else reaped it; the status is unknown
  return status_;
}

std::optional<ExitStatus> Child::try_wait() {
  if (pid_ <= 0 || reaped_) return status_;
  siginfo_t info{};
  int rc;
  do rc = ::waitid(P_PID, pid_, &info, WEXITED | WNOHANG | WNOWAIT);
  while (rc != 0 && errno == EINTR);
  if (rc == 0 && info.si_pid == 0) return std::nullopt;
  return wait();
}

template <class GoOn>
std::optional<ExitStatus> Child::wait_while(GoOn&& go_on, std::chrono::milliseconds interval,
                                            const Clock& clock) {
  // A pidfd wakes us at the exit itself; without one, sleep between the looks.
  Fd pidfd(static_cast<int>(::syscall(SYS_pidfd_open, pid_, 0)));
  for (;;) {
    if (auto s = try_wait()) return *s;
    if (!go_on()) return std::nullopt;
    if (pidfd.valid()) {
      pollfd p{pidfd.get(), POLLIN, 0};
      ::poll(&p, 1, static_cast<int>(interval.count()));
    } else {
      clock.sleep_for(interval);
    }
  }
}

ExitStatus Child::wait_or_cancel(const CancelFlag& cancel, std::chrono::milliseconds interval,
                                 const Clock& clock) {
  if (auto s = wait_while([&] { return !is_set(cancel); }, interval, clock)) return *s;
  kill_child_group(*this, clock);
  throw canceled_error();
}

std::optional<ExitStatus> Child::wait_for(std::chrono::nanoseconds limit,
                                          std::chrono::milliseconds interval, const Clock& clock) {
  const Clock::Mono deadline = clock.now() + limit;
  if (auto s = wait_while([&] { return clock.now() < deadline; }, interval, clock)) return s;
  kill_child_group(*this, clock);
  return std::nullopt;
}

Child spawn(Command cmd) {
  if (!cmd.program.is_absolute())
    throw Error(cmd.program.string() + " is not an absolute path");

  SpawnSetup s;
  Child child;
  Fd child_ends[3];
  Fd* parent_ends[3] = {&child.in_, &child.out_, &child.err_};
  set_up_stdio(s, cmd, parent_ends, child_ends);
  if (cmd.cwd)
    check(posix_spawn_file_actions_addchdir_np(&s.fa, cmd.cwd->c_str()), "set the working folder");

  posix_spawnattr_setpgroup(&s.attr, 0);
  sigset_t none, all;
  sigemptyset(&none);
  sigfillset(&all);
  sigdelset(&all, SIGKILL);
  sigdelset(&all, SIGSTOP);
  // Signals this program ignores (SIGPIPE) must not stay ignored in the child.
  posix_spawnattr_setsigmask(&s.attr, &none);
  posix_spawnattr_setsigdefault(&s.attr, &all);
  posix_spawnattr_setflags(&s.attr, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

  std::vector<std::string> env_text = child_environment(cmd);
  std::vector<char*> envp;
  for (auto& e : env_text) envp.push_back(e.data());
  envp.push_back(nullptr);

  std::string program = cmd.program.string();
  std::vector<char*> argv;
  argv.push_back(program.data());
  for (auto& a : cmd.args) argv.push_back(a.data());
  argv.push_back(nullptr);

  pid_t pid = -1;
  int rc = ::posix_spawn(&pid, program.c_str(), &s.fa, &s.attr, argv.data(), envp.data());
  if (rc != 0) throw os_error(rc);
  child.pid_ = pid;
  if (!cmd.untracked_reason) child.tracked_.emplace(track_process_group(pid));
  return child;
}

void kill_child_group(Child& child, const Clock& clock) {
  if (!child.running()) {
    child.release_group();
    return;
  }
  int32_t group[] = {child.pid_};
  ::kill(-child.pid_, SIGKILL);
  child.in_.reset();
  child.wait();
  wait_until_groups_gone(group, std::chrono::seconds(5), clock);
}

namespace {

// The open ends of a captured run's two pipes and where their bytes go.
struct CaptureSinks {
  Fd fds[2];
  std::string* sinks[2];
  size_t max_output;
  bool* truncated;

  bool open() const { return fds[0].valid() || fds[1].valid(); }

  // Waits up to `wait` for bytes and reads one block from each pipe that has some; a pipe at
  // its end is closed. Answers poll's count, negative on a failure other than EINTR.
  int read_ready(std::chrono::milliseconds wait) {
    pollfd p[2];
    int n = 0, which[2];
    for (int i = 0; i < 2; ++i)
      if (fds[i].valid()) {
        p[n] = {fds[i].get(), POLLIN, 0};
        which[n++] = i;
      }
    int rc = ::poll(p, n, static_cast<int>(wait.count()));
    if (rc < 0) return errno == EINTR ? 0 : -1;
    char buf[8192];
    for (int k = 0; k < n && rc > 0; ++k) {
      if (!(p[k].revents & (POLLIN | POLLHUP | POLLERR))) continue;
      int i = which[k];
      ssize_t got = ::read(fds[i].get(), buf, sizeof buf);
      if (got < 0 && errno == EINTR) continue;
      if (got <= 0) {
        fds[i].reset();
        continue;
      }
      std::string& sink = *sinks[i];
      size_t room = max_output > sink.size() ? max_output - sink.size() : 0;
      size_t keep = std::min(room, static_cast<size_t>(got));
      sink.append(buf, keep);
      if (keep < static_cast<size_t>(got)) *truncated = true;
    }
    return rc;
  }
};

}  // namespace

CapturedRun run_captured(Command cmd, const CaptureLimits& limits, const Clock& clock) {
  cmd.stdout_mode = Stdio::Pipe;
  cmd.stderr_mode = Stdio::Pipe;
  Child child = spawn(std::move(cmd));
  CapturedRun run;
  CaptureSinks pipes{{child.take_stdout(), child.take_stderr()}, {&run.out, &run.err},
                     limits.max_output, &run.truncated};
  const auto deadline = clock.now() + limits.time_limit;
  while (pipes.open()) {
    auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - clock.now());
    if (left.count() <= 0) {
      run.timed_out = true;
      break;
    }
    if (pipes.read_ready(std::min(left, cancel_poll_interval)) < 0) break;
  }
  if (run.timed_out) {
    kill_child_group(child, clock);
    // What the group wrote before it died is still in the pipes: a pipe buffer's worth or two.
    for (int round = 0; round < 16 && pipes.open() && pipes.read_ready({}) > 0; ++round) {
    }
  }
  run.status = child.wait();
  return run;
}

}  // namespace larkspool
