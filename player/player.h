#pragma once
// The player engine's handle. A player is one shared record (player/shared.h) and three
// threads: "play" decodes the piece under the playhead and hands pictures to the sink on
// time, "sound" plays the sound and gives the clock its sound clock, "preview" reads
// pictures ahead into the preview slot. Opening starts them; closing only sets the closing
// flag and wakes them, and they end on their own, dropping their handles: nothing is joined,
// and the record goes with its last handle.
//
// Nothing here links GTK: the screen reaches the player through its PictureSink.
#include <filesystem>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

#include "core/clock.h"
#include "player/play_clock.h"
#include "player/shared.h"
#include "player/timeline.h"

namespace larkspool {

// What tests replace: the clock (a ManualClock makes pacing exact) and the sound thread's
// body (a fake paced output instead of the device).
// The opener gives the probes it made, so no file is probed twice.
struct PlayerSetup {
  std::shared_ptr<const Clock> clock = system_clock();
  std::function<void(std::shared_ptr<PlayerShared>)> sound;  // empty: run_sound_thread
  MediaCache media{};
};

class Player {
public:
  Player(std::shared_ptr<PlayerShared> shared, std::thread play);
  Player(Player&&) noexcept = default;
  Player& operator=(Player&&) noexcept;
  ~Player();  // detaches the "play" thread

  std::shared_ptr<PlayerShared> shared;

private:
  std::thread play_;
};

// Starts "play", "sound" and "preview" on a fresh record (speed 1, volume 1, paused at 0).
// Throws std::system_error when a thread cannot be started (those started go on, holding
// the record, until it is closed).
Player open_player(const std::filesystem::path& ffmpeg, std::vector<PlayPiece> timeline, PlayerSetup setup = {});

// Sets closing under the clock lock and wakes the clock and preview conditions.
void close_player(PlayerShared& shared);

PictureRef current_picture(PlayerShared& shared);
std::optional<double> shown_time(PlayerShared& shared);
// Drops the installed sink and installs this one.
void set_picture_sink(PlayerShared& shared, std::unique_ptr<PictureSink> sink);

}  // namespace larkspool
