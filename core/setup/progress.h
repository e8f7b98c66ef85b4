#pragma once
// The progress of the long maintenance jobs (tool setup, GPU add-on, yt-dlp update): one
// record shape, kept whole in the job's slot for status questions and sent as an event at
// most once per 250 ms while its step text stays the same. A new step is always sent.
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "core/clock.h"
#include "core/events.h"
#include "core/guarded.h"
#include "core/json.h"

namespace larkspool {

struct SetupProgress {
  std::string step;
  uint64_t done = 0;
  std::optional<uint64_t> total;
  uint64_t file_done = 0;
  std::optional<uint64_t> file_size;
  uint64_t part = 1, parts = 1;
};

// Keys in alphabetical order; `item` only when given.
Json progress_json(const SetupProgress& p, const std::optional<std::string>& item = std::nullopt);

using ProgressSlot = Guarded<std::optional<Json>>;
inline constexpr std::chrono::milliseconds progress_throttle{250};

class ProgressEmitter {
public:
  ProgressEmitter(EventSink sink, std::string event, std::shared_ptr<ProgressSlot> slot,
                  std::shared_ptr<const Clock> clock);
  // Stores the record in the slot; sends it unless the last sent one had this step and
  // went out less than 250 ms ago. Never throws.
  void report(const SetupProgress& p, const std::optional<std::string>& item = std::nullopt);

private:
  EventSink sink_;
  std::string event_;
  std::shared_ptr<ProgressSlot> slot_;
  std::shared_ptr<const Clock> clock_;
  std::mutex throttle_;
  std::optional<Clock::Mono> last_time_;
  std::string last_step_;
};

}  // namespace larkspool
