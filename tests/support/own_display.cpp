#include "tests/support/own_display.h"

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <vector>

extern char** environ;

namespace larkspool::testing {

namespace {

// Starts `argv` with its standard output (or the descriptor `out_fd`) on a pipe and reads
// its first line, which it writes once it is up.
pid_t start_reading_line(std::vector<std::string> argv, int out_fd, std::string& line) {
  int fds[2];
  if (::pipe(fds) != 0) return -1;
  for (std::string& a : argv)
    if (a == "{fd}") a = std::to_string(out_fd);
  std::vector<char*> args;
  for (std::string& a : argv) args.push_back(a.data());
  args.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addclose(&actions, fds[0]);
  posix_spawn_file_actions_adddup2(&actions, fds[1], out_fd);
  // A group of its own: what it starts (a bus's activated services) is stopped with it, and
  // none is left holding the test runner's output open.
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP);
  posix_spawnattr_setpgroup(&attr, 0);
  pid_t pid = -1;
  int rc = ::posix_spawn(&pid, args[0], &actions, &attr, args.data(), environ);
  posix_spawnattr_destroy(&attr);
  posix_spawn_file_actions_destroy(&actions);
  ::close(fds[1]);
  if (rc != 0) {
    ::close(fds[0]);
    return -1;
  }
  char c;
  while (::read(fds[0], &c, 1) == 1 && c != '\n') line.push_back(c);
  ::close(fds[0]);
  return pid;
}

void stop(pid_t pid) {
  if (pid <= 0) return;
  ::kill(-pid, SIGTERM);
  ::waitpid(pid, nullptr, 0);
}

}  // namespace

OwnDisplay::~OwnDisplay() { stop(pid_); }

bool OwnDisplay::start(const std::string& screen) {
  if (::access("/usr/bin/Xvfb", X_OK) != 0) return false;
  std::string number;
  // The server writes its display number on that descriptor once it is up.
  pid_ = start_reading_line({"/usr/bin/Xvfb", "-displayfd", "{fd}", "-screen", "0", screen, "-nolisten", "tcp"}, 3,
                            number);
  if (pid_ <= 0 || number.empty()) return false;
  name_ = ":" + number;
  return true;
}

void OwnDisplay::use() const { ::setenv("DISPLAY", name_.c_str(), 1); }

OwnBus::~OwnBus() { stop(pid_); }

bool OwnBus::start() {
  if (::access("/usr/bin/dbus-daemon", X_OK) != 0) return false;
  pid_ = start_reading_line({"/usr/bin/dbus-daemon", "--session", "--nofork", "--print-address=1"}, 1, address_);
  return pid_ > 0 && !address_.empty();
}

void OwnBus::use() const { ::setenv("DBUS_SESSION_BUS_ADDRESS", address_.c_str(), 1); }

}  // namespace larkspool::testing
