#pragma once
// Shared state behind a mutex. A holder that leaves by an exception may have left the value
// half changed: the lock is then poisoned, and every later taker gets an error (which a
// command answers as its rejection) instead of the value. A type whose failures undo
// themselves says so by specialising GuardedFailure; its lock is never poisoned. A lock with
// a place in the program's order has its LockRank (core/lock_order.h), checked in test builds.
#include <exception>
#include <mutex>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>

#include "core/error.h"
#include "core/lock_order.h"
#include "core/messages.h"

namespace larkspool {

// What a holder that failed leaves behind. `recovers` false: possibly half-changed state, so
// the lock is poisoned. true: `recover` puts the value right under the lock, and the next
// taker gets it as usual.
template <class T>
struct GuardedFailure {
  static constexpr bool recovers = false;
  static void recover(T&) noexcept {}
};

template <class T>
class Guarded {
public:
  class Handle {
  public:
    explicit Handle(Guarded& g) : g_(&g), lock_(g.checked_mutex()), exceptions_(std::uncaught_exceptions()) {
      if (g_->poisoned_) throw Error(std::string(core_texts::poisoned_lock));
      note();
    }
    // Takes the lock only when it is free; owns_lock() tells.
    Handle(Guarded& g, std::try_to_lock_t)
        : g_(&g), lock_(g.mutex_, std::try_to_lock), exceptions_(std::uncaught_exceptions()) {
      if (!lock_.owns_lock()) return;
      if (g_->poisoned_) throw Error(std::string(core_texts::poisoned_lock));
      note();
    }
    Handle(Handle&& other) noexcept
        : g_(other.g_),
          lock_(std::move(other.lock_)),
          exceptions_(other.exceptions_),
          noted_(std::exchange(other.noted_, false)) {}
    ~Handle() {
      if (noted_) lock_order::released(g_->rank_);
      if (!lock_.owns_lock() || std::uncaught_exceptions() <= exceptions_) return;
      if constexpr (GuardedFailure<T>::recovers) GuardedFailure<T>::recover(g_->value_);
      else g_->poisoned_ = true;
    }
    T& operator*() { return g_->value_; }
    T* operator->() { return &g_->value_; }
    // For condition variables.
    std::unique_lock<std::mutex>& lock() { return lock_; }

  private:
    void note() {
      if (g_->rank_ == LockRank::none) return;
      lock_order::took(g_->rank_);
      noted_ = true;
    }

    Guarded* g_;
    std::unique_lock<std::mutex> lock_;
    int exceptions_;
    bool noted_ = false;
  };

  Guarded() = default;
  template <class... A>
  explicit Guarded(std::in_place_t, A&&... a) : value_(std::forward<A>(a)...) {}
  explicit Guarded(T v) : value_(std::move(v)) {}
  // A lock whose type does not give its rank.
  explicit Guarded(LockRank rank) : rank_(rank) {}
  Guarded(LockRank rank, T v) : rank_(rank), value_(std::move(v)) {}

  Handle lock() { return Handle(*this); }
  // The lock when it is free right now, else none: for work with a time budget (the
  // drag-out's) and threads that must not wait behind a slow holder.
  std::optional<Handle> try_lock() {
    Handle h(*this, std::try_to_lock);
    if (!h.lock().owns_lock()) return std::nullopt;
    return std::optional<Handle>(std::move(h));
  }
  // Takes the lock and never gives it back, even when a failed holder poisoned it: for the
  // quit, after which nobody may change the value.
  T& hold_forever() {
    mutex_.lock();
    return value_;
  }

private:
  std::mutex& checked_mutex() {
    if (rank_ != LockRank::none) lock_order::taking(rank_);
    return mutex_;
  }

  std::mutex mutex_;
  bool poisoned_ = false;
  LockRank rank_ = lock_rank<T>;
  T value_{};
};

// Runs `f` holding the lock and throws its failure only once the lock is released: for a
// failure that leaves the value whole (a failed file write; the next may well succeed), so
// it must not poison the lock. Answers what `f` answers.
template <class T, class F>
auto run_unpoisoned(Guarded<T>& guarded, F&& f) -> std::invoke_result_t<F, T&> {
  using R = std::invoke_result_t<F, T&>;
  std::exception_ptr failed;
  std::conditional_t<std::is_void_v<R>, bool, std::optional<R>> out{};
  {
    auto held = guarded.lock();
    try {
      if constexpr (std::is_void_v<R>) f(*held);
      else out.emplace(f(*held));
    } catch (...) {
      failed = std::current_exception();
    }
  }
  if (failed) std::rethrow_exception(failed);
  if constexpr (!std::is_void_v<R>) return std::move(*out);
}

}  // namespace larkspool
