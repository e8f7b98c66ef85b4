#pragma once
// An event sink for tests: keeps every event sent to it, from any thread, in order.
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "core/events.h"

namespace larkspool::testing {

struct RecordedEvent {
  std::string name;
  Json payload;
};

class RecordedEvents {
public:
  EventSink sink() {
    return [this](std::string_view name, const Json& payload) {
      {
        std::lock_guard held(mutex_);
        events_.push_back({std::string(name), payload});
      }
      changed_.notify_all();
    };
  }

  std::vector<RecordedEvent> all() const {
    std::lock_guard held(mutex_);
    return events_;
  }

  // The payloads of the events called `name`, in order.
  std::vector<Json> named(std::string_view name) const {
    std::vector<Json> out;
    std::lock_guard held(mutex_);
    for (const auto& e : events_)
      if (e.name == name) out.push_back(e.payload);
    return out;
  }

  // Waits (30 s at most) until `done` holds over the events so far; returns whether it did.
  bool wait_for(const std::function<bool(const std::vector<RecordedEvent>&)>& done) const {
    std::unique_lock held(mutex_);
    return changed_.wait_for(held, std::chrono::seconds(30), [&] { return done(events_); });
  }

private:
  mutable std::mutex mutex_;
  mutable std::condition_variable changed_;
  std::vector<RecordedEvent> events_;
};

}  // namespace larkspool::testing
