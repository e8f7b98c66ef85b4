/*
 * Anchors a new record's clock at the present, and carries wakes to clock waiters and events to
 * the picture sink.
 */
#include "player/shared.h"

namespace larkspool {

PlayerShared::PlayerShared(std::filesystem::path ffmpeg_path, std::vector<PlayPiece> pieces,
                           std::shared_ptr<const Clock> clock_source)
    : ffmpeg(std::move(ffmpeg_path)),
      time(std::move(clock_source)),
      timeline(std::move(pieces)),
      volume(std::make_shared<std::atomic<float>>(1.0f)) {
  clock.lock()->anchor = time->now();
}

void wake_clock(PlayerShared& shared, PlayClock& clock) {
  ++clock.wakes;
  shared.clock_wake.notify_all();
}

void notify_sink(PlayerShared& shared, SinkEvent event) {
  // Held through the call, so set_picture_sink cannot destroy the sink while it is being notified.
  auto sink = shared.sink.lock();
  if (*sink) (*sink)->notify(event);
}

}  // namespace larkspool
