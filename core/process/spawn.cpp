#include "core/process/spawn.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <thread>

#include "core/error.h"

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
  cmd.new_process_group = true;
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

bool group_has_processes(pid_t group) { return ::kill(-group, 0) == 0; }

}  // namespace

Child::Child(Child&& o) noexcept
    : pid_(std::exchange(o.pid_, -1)),
      own_group_(o.own_group_),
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
  if (own_group_) ::kill(-pid_, SIGKILL);
  else ::kill(pid_, SIGKILL);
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

ExitStatus Child::wait_or_cancel(const CancelFlag& cancel, std::chrono::milliseconds interval) {
  // A pidfd wakes us at the exit itself; without one, sleep between the looks.
  Fd pidfd(static_cast<int>(::syscall(SYS_pidfd_open, pid_, 0)));
  for (;;) {
    if (auto s = try_wait()) return *s;
    if (is_set(cancel)) {
      kill_child_group(*this);
      throw canceled_error();
    }
    if (pidfd.valid()) {
      pollfd p{pidfd.get(), POLLIN, 0};
      ::poll(&p, 1, static_cast<int>(interval.count()));
    } else {
      std::this_thread::sleep_for(interval);
    }
  }
}

Child spawn(Command cmd) {
  if (!cmd.program.is_absolute())
    throw Error(cmd.program.string() + " is not an absolute path");

  SpawnSetup s;
  Child child;
  Fd child_ends[3];
  const Stdio modes[3] = {cmd.stdin_mode, cmd.stdout_mode, cmd.stderr_mode};
  Fd* parent_ends[3] = {&child.in_, &child.out_, &child.err_};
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
  if (cmd.cwd)
    check(posix_spawn_file_actions_addchdir_np(&s.fa, cmd.cwd->c_str()), "set the working folder");

  short flags = POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF;
  if (cmd.new_process_group) {
    flags |= POSIX_SPAWN_SETPGROUP;
    posix_spawnattr_setpgroup(&s.attr, 0);
  }
  sigset_t none, all;
  sigemptyset(&none);
  sigfillset(&all);
  sigdelset(&all, SIGKILL);
  sigdelset(&all, SIGSTOP);
  // Signals this program ignores (SIGPIPE) must not stay ignored in the child.
  posix_spawnattr_setsigmask(&s.attr, &none);
  posix_spawnattr_setsigdefault(&s.attr, &all);
  posix_spawnattr_setflags(&s.attr, flags);

  std::vector<std::string> env_text;
  for (char** e = environ; e && *e; ++e) {
    std::string_view entry(*e);
    auto eq = entry.find('=');
    std::string_view name = entry.substr(0, eq);
    bool replaced = false;
    for (const auto& [k, v] : cmd.env)
      if (k == name) replaced = true;
    if (!replaced) env_text.emplace_back(entry);
  }
  for (const auto& [k, v] : cmd.env) {
    bool later = false;  // the last addition of a name wins
    for (const auto& [k2, v2] : cmd.env)
      if (&k2 > &k && k2 == k) later = true;
    if (!later) env_text.push_back(k + "=" + v);
  }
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
  child.own_group_ = cmd.new_process_group;
  if (cmd.track && cmd.new_process_group) child.tracked_.emplace(track_process_group(pid));
  return child;
}

void kill_child_group(Child& child) {
  if (!child.running()) {
    child.release_group();
    return;
  }
  pid_t group = child.pid_;
  if (child.own_group_) ::kill(-group, SIGKILL);
  else ::kill(group, SIGKILL);
  child.in_.reset();
  child.wait();
  if (!child.own_group_) return;
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (group_has_processes(group) && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
}

CapturedRun run_captured(Command cmd, const CaptureLimits& limits) {
  cmd.stdout_mode = Stdio::Pipe;
  cmd.stderr_mode = Stdio::Pipe;
  Child child = spawn(std::move(cmd));
  CapturedRun run;
  Fd fds[2] = {child.take_stdout(), child.take_stderr()};
  std::string* sinks[2] = {&run.out, &run.err};
  auto deadline = std::chrono::steady_clock::now() + limits.time_limit;
  char buf[8192];
  while (fds[0].valid() || fds[1].valid()) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) {
      run.timed_out = true;
      break;
    }
    pollfd p[2];
    int n = 0, which[2];
    for (int i = 0; i < 2; ++i)
      if (fds[i].valid()) {
        p[n] = {fds[i].get(), POLLIN, 0};
        which[n++] = i;
      }
    int rc = ::poll(p, n, static_cast<int>(std::min<int64_t>(left.count() + 1, 1000)));
    if (rc < 0 && errno != EINTR) break;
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
      size_t room = limits.max_output > sink.size() ? limits.max_output - sink.size() : 0;
      size_t keep = std::min(room, static_cast<size_t>(got));
      sink.append(buf, keep);
      if (keep < static_cast<size_t>(got)) run.truncated = true;
    }
  }
  if (run.timed_out) kill_child_group(child);
  run.status = child.wait();
  return run;
}

}  // namespace larkspool
