/*
 * Builds the progress record and hands it on by two routes: the slot, if there is one, takes every
 * record, while the sink takes those that pass the time and step check. Sends happen one at a time
 * under throttle_, so a sink must not call report on the same emitter.
 */
#include "core/setup/progress.h"

namespace larkspool {

Json progress_json(const SetupProgress& p, const std::optional<std::string>& item) {
  Json j = Json::object();
  j["done"] = p.done;
  j["file_done"] = p.file_done;
  j["file_size"] = p.file_size ? Json(*p.file_size) : Json(nullptr);
  if (item) j["item"] = *item;
  j["part"] = p.part;
  j["parts"] = p.parts;
  j["step"] = p.step;
  j["total"] = p.total ? Json(*p.total) : Json(nullptr);
  return j;
}

ProgressEmitter::ProgressEmitter(EventSink sink, std::string event, std::shared_ptr<ProgressSlot> slot,
                                 std::shared_ptr<const Clock> clock)
    : sink_(std::move(sink)), event_(std::move(event)), slot_(std::move(slot)), clock_(std::move(clock)) {}

void ProgressEmitter::report(const SetupProgress& p, const std::optional<std::string>& item) {
  Json record = progress_json(p, item);
  if (slot_) *slot_->lock() = record;
  std::lock_guard held(throttle_);
  auto now = clock_->now();
  // Only a sent record moves last_time_: reports of one step at 0, 100, 200 and 260 ms send the
  // first and the last.
  if (last_time_ && last_step_ == p.step && now - *last_time_ < progress_throttle) return;
  last_time_ = now;
  last_step_ = p.step;
  if (sink_) sink_(event_, record);
}

}  // namespace larkspool
