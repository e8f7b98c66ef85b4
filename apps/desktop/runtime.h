#pragma once
// The task runtime of the commands: one pool runs command tasks, another the blocking work
// (database, files, processes) they hand off. Built once on first use; never shut down.
#include <condition_variable>
#include <deque>
#include <functional>
#include <future>
#include <mutex>
#include <optional>
#include <string>
#include <type_traits>

namespace larkspool::desktop {

class ThreadPool {
public:
  // Threads are started when work waits and none is idle, up to `max_threads`.
  ThreadPool(std::string name, size_t max_threads);
  ThreadPool(const ThreadPool&) = delete;
  // `handover`, when given, runs after `work` once its thread counts itself idle again: a
  // caller woken by it and handing in its next work finds that thread free rather than
  // starting another, whose memory would be cold.
  void submit(std::function<void()> work, std::function<void()> handover = {});
  size_t threads() const;

private:
  struct Work {
    std::function<void()> run, handover;
  };
  void worker();
  std::string name_;
  size_t max_;
  mutable std::mutex mutex_;
  std::condition_variable ready_;
  std::deque<Work> queue_;
  size_t threads_ = 0, idle_ = 0;
};

class TaskRuntime {
public:
  static TaskRuntime& get();  // built at the first call; a second caller waits for it

  void spawn(std::function<void()> task) { commands_.submit(std::move(task)); }
  // A task that is all blocking work, started on the blocking pool and not waited for.
  void spawn_blocking(std::function<void()> task) { blocking_.submit(std::move(task)); }

  // Runs `f` on the blocking pool and waits for it; its exception comes back here.
  template <class F>
  auto blocking(F&& f) -> std::invoke_result_t<F> {
    using R = std::invoke_result_t<F>;
    struct Call {
      F f;
      std::promise<R> promise;
      std::conditional_t<std::is_void_v<R>, bool, std::optional<R>> value{};
      std::exception_ptr error;
    };
    auto call = std::make_shared<Call>(Call{std::forward<F>(f), {}, {}, {}});
    auto result = call->promise.get_future();
    blocking_.submit(
        [call] {
          try {
            if constexpr (std::is_void_v<R>) {
              call->f();
              call->value = true;
            } else {
              call->value.emplace(call->f());
            }
          } catch (...) {
            call->error = std::current_exception();
          }
        },
        [call] {
          if (call->error) call->promise.set_exception(call->error);
          else if constexpr (std::is_void_v<R>) call->promise.set_value();
          else call->promise.set_value(std::move(*call->value));
        });
    return result.get();
  }

  ThreadPool& command_pool() { return commands_; }
  ThreadPool& blocking_pool() { return blocking_; }

private:
  TaskRuntime();
  ThreadPool commands_;
  ThreadPool blocking_;
};

}  // namespace larkspool::desktop
