/*
 * Runs queued work on detached threads that are started on demand up to a limit and then kept.
 * submit queues an entry and decides under the mutex whether another thread is needed; worker
 * takes entries in order, runs each unlocked and calls its handover at the start of its next
 * round.
 */
#include "apps/desktop/runtime.h"

#include <algorithm>
#include <thread>
#include <utility>

#include "core/thread.h"

namespace larkspool::desktop {

ThreadPool::ThreadPool(std::string name, size_t max_threads)
    : name_(std::move(name)), max_(std::max<size_t>(1, max_threads)) {}

size_t ThreadPool::threads() const {
  std::lock_guard lock(mutex_);
  return threads_;
}

void ThreadPool::submit(std::function<void()> work, std::function<void()> handover) {
  bool start = false;
  {
    std::lock_guard lock(mutex_);
    queue_.push_back({std::move(work), std::move(handover)});
    // With one idle thread, a second queued entry starts another thread and a first does not.
    // Counting the thread before it exists keeps simultaneous submits within max_.
    if (idle_ < queue_.size() && threads_ < max_) {
      ++threads_;
      start = true;
    }
  }
  if (start) larkspool::start_detached_thread(name_, [this] { worker(); });
  ready_.notify_one();
}

void ThreadPool::worker() {
  std::unique_lock lock(mutex_);
  std::function<void()> handover;
  for (;;) {
    ++idle_;
    if (handover) {
      lock.unlock();
      std::exchange(handover, nullptr)();
      lock.lock();
    }
    // Work queued while the handover ran unlocked isn't missed: the queue is checked before
    // sleeping.
    ready_.wait(lock, [&] { return !queue_.empty(); });
    --idle_;
    Work work = std::move(queue_.front());
    queue_.pop_front();
    lock.unlock();
    try {
      work.run();
    } catch (...) {
      // A task answers its own failures; nothing may end the pool's thread.
    }
    handover = std::move(work.handover);
    lock.lock();
  }
}

TaskRuntime::TaskRuntime()
    : commands_("commands", std::max(4u, std::thread::hardware_concurrency())), blocking_("blocking", 512) {}

TaskRuntime& TaskRuntime::get() {
  // Never destroyed: tasks may still run while the process ends.
  static TaskRuntime* runtime = new TaskRuntime();
  return *runtime;
}

}  // namespace larkspool::desktop
