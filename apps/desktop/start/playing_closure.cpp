/*
 * Stores a closure in the state that reads that same state's player slot.
 */
#include "apps/desktop/start/playing_closure.h"

#include "apps/desktop/app_state.h"

namespace larkspool::desktop {

void install_playing_closure(AppState& state) {
  // A shared pointer would make the state keep itself alive through its own closure.
  std::weak_ptr<AppState> weak = state.weak_from_this();
  *state.open_player.playing.lock() = [weak]() -> std::optional<larkspool::Doc> {
    auto held = weak.lock();
    if (!held) return std::nullopt;
    return playing_now(held->open_player.open);
  };
}

}  // namespace larkspool::desktop
