#pragma once
// What the drag source's tests share: providers whose state a test sets, and a session bus
// of the test's own.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "dragndrop-source/drag_source.h"
#include "tests/support/main_loop.h"

extern char** environ;

namespace larkspool::dragndrop::testing {

// A file whose status the test sets; counts `making` calls.
class SetProvider : public FileProvider {
public:
  explicit SetProvider(FileStatus s) : status_(std::move(s)) {}
  std::filesystem::path path() const override { return "x"; }
  FileStatus status() const override {
    std::lock_guard held(mutex_);
    return status_;
  }
  std::string type_identifier() const override { return "public.data"; }
  void copy(const std::filesystem::path&, const std::filesystem::path&) const override {}
  void making() const override { ++makings; }
  void set(FileStatus s) {
    std::lock_guard held(mutex_);
    status_ = std::move(s);
  }
  mutable std::atomic<int> makings{0};

private:
  mutable std::mutex mutex_;
  FileStatus status_;
};

inline SharedFiles files_of(const std::vector<std::shared_ptr<SetProvider>>& providers) {
  std::vector<std::shared_ptr<const FileProvider>> all(providers.begin(), providers.end());
  return std::make_shared<const DragFiles>(std::move(all));
}

// The events a drag sent, in order.
struct Events {
  std::mutex mutex;
  std::vector<DragSourceEvent> seen;
  EventCallback callback() {
    return std::make_shared<const std::function<void(const DragSourceEvent&)>>([this](const DragSourceEvent& e) {
      std::lock_guard held(mutex);
      seen.push_back(e);
    });
  }
  std::optional<Outcome> ended() {
    std::lock_guard held(mutex);
    for (const auto& e : seen)
      if (auto* end = std::get_if<Ended>(&e)) return end->outcome;
    return std::nullopt;
  }
  int drops() {
    std::lock_guard held(mutex);
    int n = 0;
    for (const auto& e : seen) n += std::holds_alternative<DropPerformed>(e);
    return n;
  }
};

using larkspool::testing::pump_until;

// A program of the test's own, ended with the test.
class Child {
public:
  bool start(std::vector<std::string> argv, int out_fd = -1, bool quiet = false) {
    std::vector<char*> args;
    for (auto& a : argv) args.push_back(a.data());
    args.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (out_fd >= 0) posix_spawn_file_actions_adddup2(&actions, out_fd, 1);
    if (quiet) posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    int rc = posix_spawn(&pid_, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    return rc == 0;
  }
  ~Child() {
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      waitpid(pid_, nullptr, 0);
    }
  }
  pid_t pid() const { return pid_; }

private:
  pid_t pid_ = -1;
};

// Reads one line a program printed on the pipe (the read end), or "" at its end.
inline std::string read_line(int fd) {
  std::string line;
  char c;
  while (::read(fd, &c, 1) == 1 && c != '\n') line.push_back(c);
  return line;
}

// A session bus of the test's own, set as the session bus for the process.
class OwnBus {
public:
  bool start() {
    int fds[2];
    if (pipe(fds) != 0) return false;
    if (!daemon_.start({"/usr/bin/dbus-daemon", "--session", "--nofork", "--print-address=1"}, fds[1], true))
      return false;
    close(fds[1]);
    address_ = read_line(fds[0]);
    close(fds[0]);
    if (address_.empty()) return false;
    setenv("DBUS_SESSION_BUS_ADDRESS", address_.c_str(), 1);
    return true;
  }
  const std::string& address() const { return address_; }

private:
  Child daemon_;
  std::string address_;
};

}  // namespace larkspool::dragndrop::testing
