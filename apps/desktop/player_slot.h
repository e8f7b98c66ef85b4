#pragma once
// The open player as the program's state keeps it: what it shows and the engine's handle,
// and what it plays now, which background work (the storyboard lane) asks through the
// state's `playing` closure (apps/desktop/start/playing_closure.h). That closure takes the
// slot's lock inside the `playing` lock, so nobody may take `playing` while holding the
// slot's lock (core/lock_order.h).
#include <optional>

#include "core/clips/doc.h"
#include "player/player.h"

namespace larkspool_lib {

struct OpenPlayer {
  std::optional<larkspool::Doc> shows;
  std::optional<larkspool::Player> player;
  OpenPlayer() = default;
  OpenPlayer(const OpenPlayer&) = delete;
  OpenPlayer& operator=(const OpenPlayer&) = delete;
  // The state going closes its player, so the player's threads do not outlive it.
  ~OpenPlayer() {
    if (player) larkspool::close_player(*player->shared);
  }
};

// What the open player plays now: what it shows while it plays, none while it is closed or
// paused. Takes the slot's lock, then the player's clock lock.
std::optional<larkspool::Doc> playing_now(larkspool::Guarded<OpenPlayer>& slot);

}  // namespace larkspool_lib
