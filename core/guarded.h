#pragma once
// Shared state behind a mutex. A holder that leaves by an exception poisons the lock:
// whatever it was changing may be half done, so the next taker ends the program.
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <mutex>
#include <optional>
#include <type_traits>
#include <utility>

namespace larkspool {

template <class T>
class Guarded {
public:
  class Handle {
  public:
    Handle(Guarded& g) : g_(&g), lock_(g.mutex_), exceptions_(std::uncaught_exceptions()) {
      if (g_->poisoned_) {
        std::fputs("a lock was taken after its holder failed while holding it\n", stderr);
        std::abort();
      }
    }
    Handle(Handle&& other) noexcept = default;
    ~Handle() {
      if (lock_.owns_lock() && std::uncaught_exceptions() > exceptions_) g_->poisoned_ = true;
    }
    T& operator*() { return g_->value_; }
    T* operator->() { return &g_->value_; }
    // For condition variables.
    std::unique_lock<std::mutex>& lock() { return lock_; }

  private:
    Guarded* g_;
    std::unique_lock<std::mutex> lock_;
    int exceptions_;
  };

  Guarded() = default;
  template <class... A>
  explicit Guarded(std::in_place_t, A&&... a) : value_(std::forward<A>(a)...) {}
  explicit Guarded(T v) : value_(std::move(v)) {}

  Handle lock() { return Handle(*this); }
  // Takes the lock and never gives it back, even when a failed holder poisoned it: for the
  // quit, after which nobody may change the value.
  T& hold_forever() {
    mutex_.lock();
    return value_;
  }

private:
  std::mutex mutex_;
  bool poisoned_ = false;
  T value_{};
};

// Runs `f` holding the lock and throws its failure only once the lock is released: a
// failed write (the next may well succeed) must not poison the lock. Answers what `f` answers.
template <class T, class F>
auto run_unpoisoned(Guarded<T>& guarded, F&& f) -> decltype(f(std::declval<T&>())) {
  using R = decltype(f(std::declval<T&>()));
  std::exception_ptr failed;
  std::optional<std::conditional_t<std::is_void_v<R>, bool, R>> out;
  {
    auto held = guarded.lock();
    try {
      if constexpr (std::is_void_v<R>) {
        f(*held);
      } else {
        out.emplace(f(*held));
      }
    } catch (...) {
      failed = std::current_exception();
    }
  }
  if (failed) std::rethrow_exception(failed);
  if constexpr (!std::is_void_v<R>) return std::move(*out);
}

}  // namespace larkspool
