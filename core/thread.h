#pragma once
// Starting threads: every thread of the program has a name (15 bytes at most, as the kernel
// keeps them) so that ps, gdb and crash reports tell them apart. Nothing else starts one.
#include <pthread.h>
#include <signal.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <utility>

namespace larkspool {

// Sets the calling thread's name, cut to the kernel's 15 bytes.
inline void set_thread_name(std::string_view name) {
  std::string n(name.substr(0, 15));
  pthread_setname_np(pthread_self(), n.c_str());
}

// For threads that write to sockets a peer may have closed: the write fails with EPIPE
// instead of ending the program through SIGPIPE (sendfile has no flag to ask for that).
inline void block_sigpipe_on_this_thread() {
  sigset_t pipe;
  sigemptyset(&pipe);
  sigaddset(&pipe, SIGPIPE);
  pthread_sigmask(SIG_BLOCK, &pipe, nullptr);
}

// A joinable thread named `name` running `body`. Throws std::system_error when the system
// has no thread to give; the caller decides what that failure means.
template <class F>
std::thread start_thread(std::string name, F&& body) {
  return std::thread([name = std::move(name), body = std::forward<F>(body)]() mutable {
    set_thread_name(name);
    body();
  });
}

// The same, detached: for threads that live as long as the program.
template <class F>
void start_detached_thread(std::string name, F&& body) {
  start_thread(std::move(name), std::forward<F>(body)).detach();
}

// Lets a long-lived thread go on alone; a thread that was not started (a lane whose thread
// runs already) is passed over.
inline void detach_started(std::thread t) {
  if (t.joinable()) t.detach();
}

// Short tasks that may outlive the call that started them (a picture fetch after an add).
// Each runs on a detached thread of its own; `wait_idle` lets whoever must outlast them (a
// test tearing down the fakes they reach) wait until none runs. A task that keeps what it
// uses alive must keep this object alive too, since the count is touched as it ends.
class BackgroundTasks {
public:
  template <class F>
  void start(std::string name, F&& body) {
    {
      std::lock_guard held(mutex_);
      ++running_;
    }
    try {
      start_detached_thread(std::move(name), [this, body = std::forward<F>(body)]() mutable {
        try {
          body();
        } catch (...) {
        }
        finish();
      });
    } catch (...) {
      finish();
      throw;
    }
  }
  // Whether every task ended within `limit`.
  bool wait_idle(std::chrono::milliseconds limit) {
    std::unique_lock held(mutex_);
    return idle_.wait_for(held, limit, [&] { return running_ == 0; });
  }

private:
  void finish() {
    std::lock_guard held(mutex_);
    --running_;
    idle_.notify_all();
  }
  std::mutex mutex_;
  std::condition_variable idle_;
  int running_ = 0;
};

}  // namespace larkspool
