#pragma once
// A cancel flag is shared between the one who may ask to stop and the work that checks it.
// Waits poll it at least every 100 ms.
#include <atomic>
#include <chrono>
#include <memory>

#include "core/error.h"

namespace larkspool {

using CancelFlag = std::shared_ptr<std::atomic<bool>>;

inline CancelFlag new_cancel_flag() { return std::make_shared<std::atomic<bool>>(false); }
inline bool is_set(const CancelFlag& f) { return f && f->load(std::memory_order_acquire); }
inline void raise_flag(const CancelFlag& f) {
  if (f) f->store(true, std::memory_order_release);
}
// Throws Canceled when the flag is up.
inline void check_canceled(const CancelFlag& f) {
  if (is_set(f)) throw canceled_error();
}

constexpr std::chrono::milliseconds cancel_poll_interval{100};

}  // namespace larkspool
