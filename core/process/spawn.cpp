#include "core/process/spawn.h"

#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <optional>
#include <string_view>

#include "core/error.h"
#include "core/process/group_record.h"
#include "core/process/group_state.h"
#include "core/thread.h"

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

// What the child does between the clone and the exec, all prepared beforehand: the child shares
// the parent's memory until it execs, so it only makes system calls on what is here.
struct ChildPlan {
  const char* program = nullptr;
  char** argv = nullptr;
  char** envp = nullptr;
  const char* cwd = nullptr;
  int stdio[3] = {-1, -1, -1};  // what becomes 0-2; -1: inherited
  bool die_with_parent = true;
  // The starting thread's nice value: the clone is made on another thread, so the child
  // would not inherit it (a peaks decode yields to the transcription this way).
  std::optional<int> nice;
  pid_t parent = 0;
  volatile int failed_errno = 0;  // set by the child when it could not exec
};

int run_child(void* arg) {
  auto& plan = *static_cast<ChildPlan*>(arg);
  if (plan.die_with_parent) {
    // Killed when the thread that cloned it ends (the spawn thread, which ends with the
    // program); a parent that died before this line is caught by the check after it.
    if (::prctl(PR_SET_PDEATHSIG, SIGKILL) != 0) {
      plan.failed_errno = errno;
      _exit(127);
    }
    if (::getppid() != plan.parent) _exit(127);
  }
  if (::setpgid(0, 0) != 0) {
    plan.failed_errno = errno;
    _exit(127);
  }
  if (plan.nice) ::setpriority(PRIO_PROCESS, 0, *plan.nice);  // best effort, as inheriting was
  for (int target = 0; target < 3; ++target)
    if (plan.stdio[target] >= 0 && ::dup2(plan.stdio[target], target) < 0) {
      plan.failed_errno = errno;
      _exit(127);
    }
  if (plan.cwd && ::chdir(plan.cwd) != 0) {
    plan.failed_errno = errno;
    _exit(127);
  }
  // Signals this program handles or ignores (SIGPIPE) must not stay so in the child.
  struct sigaction dfl {};
  dfl.sa_handler = SIG_DFL;
  for (int sig = 1; sig < NSIG; ++sig)
    if (sig != SIGKILL && sig != SIGSTOP) ::sigaction(sig, &dfl, nullptr);
  sigset_t none;
  sigemptyset(&none);
  ::sigprocmask(SIG_SETMASK, &none, nullptr);
  ::execve(plan.program, plan.argv, plan.envp);
  plan.failed_errno = errno;
  _exit(127);
}

// Clones the child as posix_spawn does (shared memory, the caller held until the exec) and
// answers its pid, or the errno of what failed.
std::pair<pid_t, int> clone_child(ChildPlan& plan) {
  constexpr size_t stack_size = 64 * 1024;
  void* stack = ::mmap(nullptr, stack_size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_STACK, -1, 0);
  if (stack == MAP_FAILED) return {-1, errno};
  sigset_t all, old;
  sigfillset(&all);
  pthread_sigmask(SIG_SETMASK, &all, &old);  // no handler of ours runs in the child
  plan.parent = ::getpid();
  pid_t pid = ::clone(run_child, static_cast<char*>(stack) + stack_size, CLONE_VM | CLONE_VFORK | SIGCHLD, &plan);
  int err = pid < 0 ? errno : plan.failed_errno;
  pthread_sigmask(SIG_SETMASK, &old, nullptr);
  ::munmap(stack, stack_size);
  if (pid > 0 && err != 0) {
    int st;
    while (::waitpid(pid, &st, 0) < 0 && errno == EINTR) {
    }
  }
  return {pid, err};
}

// The parent-death signal belongs to the thread that cloned the child, so every child is
// cloned by one thread that lasts as long as the program: a child started from a short-lived
// thread outlives that thread.
class SpawnThread {
public:
  static std::pair<pid_t, int> clone(ChildPlan& plan) {
    static std::atomic<SpawnThread*> current{nullptr};
    SpawnThread* t = current.load();
    // A forked copy of the program (a test's death test) has no spawn thread of its own.
    if (!t || t->owner_ != ::getpid()) {
      static std::mutex making;
      std::lock_guard lock(making);
      t = current.load();
      if (!t || t->owner_ != ::getpid()) {
        t = new SpawnThread;  // never freed: it lasts as long as the program
        current.store(t);
      }
    }
    return t->run(plan);
  }

private:
  SpawnThread() : owner_(::getpid()) {
    start_detached_thread("spawn", [this] { serve(); });
  }

  std::pair<pid_t, int> run(ChildPlan& plan) {
    Job job{&plan};
    std::unique_lock lock(mutex_);
    queue_.push_back(&job);
    wake_.notify_all();
    wake_.wait(lock, [&] { return job.done; });
    return job.result;
  }

  void serve() {
    std::unique_lock lock(mutex_);
    for (;;) {
      wake_.wait(lock, [&] { return !queue_.empty(); });
      Job* job = queue_.front();
      queue_.pop_front();
      lock.unlock();
      auto result = clone_child(*job->plan);
      lock.lock();
      job->result = result;
      job->done = true;
      wake_.notify_all();
    }
  }

  struct Job {
    ChildPlan* plan;
    std::pair<pid_t, int> result{-1, 0};
    bool done = false;
  };
  const pid_t owner_;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<Job*> queue_;
};

void check_open(int fd, const char* what) {
  if (fd < 0) throw os_error(errno, what);
}

// The child's end of a pipe must not sit on 0-2 already, or dup2 onto itself would keep
// its close-on-exec flag.
Fd above_stdio(Fd fd) {
  if (fd.get() > 2) return fd;
  int moved = ::fcntl(fd.get(), F_DUPFD_CLOEXEC, 3);
  if (moved < 0) throw os_error(errno, "make a pipe");
  return Fd(moved);
}

// What the child's standard streams are connected to; the parent's pipe ends go to
// `parent_ends`, the child's to `child_ends` (all close-on-exec; the caller closes the
// child's once it has started).
void set_up_stdio(const Command& cmd, Fd* parent_ends[3], Fd child_ends[3]) {
  const Stdio modes[3] = {cmd.stdin_mode, cmd.stdout_mode, cmd.stderr_mode};
  for (int target = 0; target < 3; ++target) {
    switch (modes[target]) {
      case Stdio::Inherit:
        break;
      case Stdio::Null: {
        int fd = ::open("/dev/null", (target == 0 ? O_RDONLY : O_WRONLY) | O_CLOEXEC);
        check_open(fd, "set up the null device");
        child_ends[target] = above_stdio(Fd(fd));
        break;
      }
      case Stdio::Pipe: {
        auto [r, w] = make_pipe();
        Fd mine = target == 0 ? std::move(w) : std::move(r);
        Fd theirs = above_stdio(target == 0 ? std::move(r) : std::move(w));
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
    forget_started_group(pid_);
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
std::optional<ExitStatus> Child::wait_while(GoOn&& go_on, std::chrono::milliseconds interval, const Clock& clock) {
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

ExitStatus Child::wait_or_cancel(const CancelFlag& cancel, std::chrono::milliseconds interval, const Clock& clock) {
  if (auto s = wait_while([&] { return !is_set(cancel); }, interval, clock)) return *s;
  kill_child_group(*this, clock);
  throw canceled_error();
}

std::optional<ExitStatus> Child::wait_for(std::chrono::nanoseconds limit, std::chrono::milliseconds interval,
                                          const Clock& clock) {
  const Clock::Mono deadline = clock.now() + limit;
  if (auto s = wait_while([&] { return clock.now() < deadline; }, interval, clock)) return s;
  kill_child_group(*this, clock);
  return std::nullopt;
}

Child spawn(Command cmd) {
  if (!cmd.program.is_absolute()) throw Error(cmd.program.string() + " is not an absolute path");

  Child child;
  Fd child_ends[3];
  Fd* parent_ends[3] = {&child.in_, &child.out_, &child.err_};
  set_up_stdio(cmd, parent_ends, child_ends);

  std::vector<std::string> env_text = child_environment(cmd);
  std::vector<char*> envp;
  for (auto& e : env_text) envp.push_back(e.data());
  envp.push_back(nullptr);

  std::string program = cmd.program.string();
  std::vector<char*> argv;
  argv.push_back(program.data());
  for (auto& a : cmd.args) argv.push_back(a.data());
  argv.push_back(nullptr);

  ChildPlan plan;
  plan.program = program.c_str();
  plan.argv = argv.data();
  plan.envp = envp.data();
  plan.cwd = cmd.cwd ? cmd.cwd->c_str() : nullptr;
  for (int i = 0; i < 3; ++i) plan.stdio[i] = child_ends[i].get();
  // A child meant to outlive the program must not die with it either.
  plan.die_with_parent = !cmd.untracked_reason;
  errno = 0;
  const int nice = ::getpriority(PRIO_PROCESS, pid_t(::syscall(SYS_gettid)));
  if (errno == 0) plan.nice = nice;
  auto [pid, err] = SpawnThread::clone(plan);
  if (err != 0) throw os_error(err);
  child.pid_ = pid;
  if (!cmd.untracked_reason) {
    child.tracked_.emplace(track_process_group(pid));
    note_started_group(pid);
  }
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
  CaptureSinks pipes{
      {child.take_stdout(), child.take_stderr()}, {&run.out, &run.err}, limits.max_output, &run.truncated};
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
