/*
 * Opens and closes a player as one counted record used by several threads. Opening fills the
 * record, starts the threads on it, then asks for the timeline's probes; closing leaves a flag and
 * wakes the waiters. The accessors at the end each take one lock.
 */
#include "player/player.h"

#include "core/thread.h"
#include "player/threads.h"

namespace larkspool {

Player::Player(std::shared_ptr<PlayerShared> s, std::thread play) : shared(std::move(s)), play_(std::move(play)) {}

Player& Player::operator=(Player&& other) noexcept {
  if (this != &other) {
    detach_started(std::move(play_));
    shared = std::move(other.shared);
    play_ = std::move(other.play_);
  }
  return *this;
}

Player::~Player() { detach_started(std::move(play_)); }

Player open_player(const std::filesystem::path& ffmpeg, std::vector<PlayPiece> timeline, PlayerSetup setup) {
  auto shared = std::make_shared<PlayerShared>(ffmpeg, std::move(timeline), setup.clock);
  *shared->media.lock() = std::move(setup.media);
  std::thread play = start_thread("play", [shared] { run_play_thread(shared); });
  // Built before the other threads start: should one fail, unwinding goes through ~Player, while a
  // bare joinable std::thread would end the program.
  Player player(shared, std::move(play));
  auto sound =
      setup.sound ? std::move(setup.sound) : std::function<void(std::shared_ptr<PlayerShared>)>(run_sound_thread);
  try {
    start_detached_thread("sound", [shared, sound = std::move(sound)] { sound(shared); });
    start_detached_thread("preview", [shared] { run_preview_thread(shared); });
  } catch (...) {
    // The threads already running must not keep the record alive for ever.
    close_player(*shared);
    throw;
  }
  probe_timeline_later(shared);
  return player;
}

void close_player(PlayerShared& shared) {
  {
    auto c = shared.clock.lock();
    shared.closing = true;
    wake_clock(shared, *c);
  }
  // Closing is set by now, so the preview thread, which tests it under this lock, either sees it
  // on its next test or is already waiting and finds the counter changed.
  auto slot = shared.preview.lock();
  ++slot->wakes;
  shared.preview_wake.notify_all();
}

PictureRef current_picture(PlayerShared& shared) { return *shared.picture.lock(); }

std::optional<double> shown_time(PlayerShared& shared) { return *shared.shown.lock(); }

void set_picture_sink(PlayerShared& shared, std::unique_ptr<PictureSink> sink) {
  auto held = shared.sink.lock();
  held->reset();
  *held = std::move(sink);
}

}  // namespace larkspool
