#pragma once
// Channels between threads. A channel closes when its last sender or its last receiver
// is gone: receivers then drain what is left and see the end; senders see a failed send.
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>

namespace larkspool {

namespace detail {
template <class T>
struct ChannelState {
  std::mutex m;
  std::condition_variable readable, writable;
  std::deque<T> items;
  size_t capacity = 0;  // 0: unbounded
  size_t senders = 0, receivers = 0;
};

// One end of a channel: shares the state and counts itself among its side's ends. When the
// last end of a side goes, the other side is woken to see it.
template <class T, bool IsSender>
class ChannelEnd {
public:
  void reset() {
    if (!s_) return;
    {
      std::lock_guard l(s_->m);
      if (--count() == 0) (IsSender ? s_->readable : s_->writable).notify_all();
    }
    s_.reset();
  }

protected:
  ChannelEnd() = default;
  explicit ChannelEnd(std::shared_ptr<ChannelState<T>> s) : s_(std::move(s)) { attach(); }
  ChannelEnd(const ChannelEnd& o) : s_(o.s_) { attach(); }
  ChannelEnd(ChannelEnd&& o) noexcept : s_(std::move(o.s_)) {}
  // The new state is joined before the old one is left, so no count drops to 0 on the way.
  ChannelEnd& operator=(const ChannelEnd& o) { return take_over(ChannelEnd(o)); }
  ChannelEnd& operator=(ChannelEnd&& o) noexcept { return take_over(std::move(o)); }
  ~ChannelEnd() { reset(); }

  std::shared_ptr<ChannelState<T>> s_;

private:
  ChannelEnd& take_over(ChannelEnd&& o) {
    ChannelEnd old(std::move(o));
    std::swap(s_, old.s_);
    return *this;
  }
  size_t& count() { return IsSender ? s_->senders : s_->receivers; }
  void attach() {
    if (!s_) return;
    std::lock_guard l(s_->m);
    ++count();
  }
};
}  // namespace detail

template <class T>
class Sender : public detail::ChannelEnd<T, true> {
  using detail::ChannelEnd<T, true>::s_;

public:
  Sender() = default;
  explicit Sender(std::shared_ptr<detail::ChannelState<T>> s) : detail::ChannelEnd<T, true>(std::move(s)) {}

  // False when every receiver is gone. Blocks while a bounded channel is full.
  bool send(T v) {
    if (!s_) return false;
    std::unique_lock l(s_->m);
    s_->writable.wait(l, [&] { return s_->receivers == 0 || s_->capacity == 0 || s_->items.size() < s_->capacity; });
    if (s_->receivers == 0) return false;
    s_->items.push_back(std::move(v));
    s_->readable.notify_one();
    return true;
  }
  // Never blocks: false when full or closed.
  bool try_send(T v) {
    if (!s_) return false;
    std::lock_guard l(s_->m);
    if (s_->receivers == 0 || (s_->capacity && s_->items.size() >= s_->capacity)) return false;
    s_->items.push_back(std::move(v));
    s_->readable.notify_one();
    return true;
  }
  bool closed() const {
    if (!s_) return true;
    std::lock_guard l(s_->m);
    return s_->receivers == 0;
  }
};

template <class T>
class Receiver : public detail::ChannelEnd<T, false> {
  using detail::ChannelEnd<T, false>::s_;

public:
  Receiver() = default;
  explicit Receiver(std::shared_ptr<detail::ChannelState<T>> s) : detail::ChannelEnd<T, false>(std::move(s)) {}

  // None once the channel is empty and every sender is gone.
  std::optional<T> recv() {
    if (!s_) return std::nullopt;
    std::unique_lock l(s_->m);
    s_->readable.wait(l, [&] { return !s_->items.empty() || s_->senders == 0; });
    return take();
  }
  // None on time-out as well; `timed_out` tells the two apart when given.
  template <class Rep, class Period>
  std::optional<T> recv_for(std::chrono::duration<Rep, Period> d, bool* timed_out = nullptr) {
    if (!s_) return std::nullopt;
    std::unique_lock l(s_->m);
    bool ready = s_->readable.wait_for(l, d, [&] { return !s_->items.empty() || s_->senders == 0; });
    if (timed_out) *timed_out = !ready;
    return take();
  }
  std::optional<T> try_recv() {
    if (!s_) return std::nullopt;
    std::lock_guard l(s_->m);
    return take();
  }

private:
  // Under the lock.
  std::optional<T> take() {
    if (s_->items.empty()) return std::nullopt;
    T v = std::move(s_->items.front());
    s_->items.pop_front();
    s_->writable.notify_one();
    return v;
  }
};

template <class T>
std::pair<Sender<T>, Receiver<T>> channel(size_t capacity = 0) {
  auto s = std::make_shared<detail::ChannelState<T>>();
  s->capacity = capacity;
  return {Sender<T>(s), Receiver<T>(s)};
}

}  // namespace larkspool
