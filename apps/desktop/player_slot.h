#pragma once
// The program's one open player as the application state keeps it: what it shows and the
// engine's handle behind the slot's lock, the counters that let the newest open or close win,
// and the ticket of the newest edit plan applied to it. Background work asks what plays now
// through the state's `playing` closure (apps/desktop/start/playing_closure.h), which takes
// the slot's lock inside the `playing` lock, so nobody takes `playing` while holding the
// slot's lock (core/lock_order.h). The library's lock is never held with the slot's lock.
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>

#include "core/clips/doc.h"
#include "core/guarded.h"
#include "player/player.h"

namespace larkspool::desktop {

struct OpenPlayer {
  std::optional<larkspool::Doc> showing;  // some exactly while `player` is
  std::optional<larkspool::Player> player;
  OpenPlayer() = default;
  OpenPlayer(const OpenPlayer&) = delete;
  OpenPlayer& operator=(const OpenPlayer&) = delete;
  // The state going closes its player, so the player's threads do not outlive it.
  ~OpenPlayer() {
    if (player) larkspool::close_player(*player->shared);
  }
};

struct PlayerSlot {
  // What the open player plays now; none while it is closed or paused. Background work
  // that gives way to playback asks it.
  larkspool::Guarded<std::function<std::optional<larkspool::Doc>()>> playing;
  larkspool::Guarded<OpenPlayer> open;
  // Held while a picture goes to the screen, taken before the slot's lock: a close clears
  // the screen after any picture already on its way, and inline commands never wait behind
  // a present while they hold the slot.
  std::mutex presenting;
  // Raised by every open and close: an open finishes only while it holds the newest number.
  std::atomic<uint64_t> player_opens{0};
  // Raised by every edit plan; the newest applied one behind its own lock (taken before the
  // slot's).
  std::atomic<uint64_t> plan_tickets{0};
  larkspool::Guarded<uint64_t> plan_applied{0};
  // How players are started: tests give a manual clock or a silent sound thread.
  larkspool::PlayerSetup setup;
};

// What the open player plays now: what it shows while it plays, none while it is closed or
// paused. Takes the slot's lock, then the player's clock lock.
std::optional<larkspool::Doc> playing_now(larkspool::Guarded<OpenPlayer>& slot);

// A VOD's finished file: when the slot shows that VOD on its footage, the player plays the
// file instead (one piece of `seconds`) and leaves footage mode. Otherwise nothing.
void offer_footage_to_player(PlayerSlot& slot, int64_t vod, const std::filesystem::path& file, double seconds);

}  // namespace larkspool::desktop
