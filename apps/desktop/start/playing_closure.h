#pragma once
// Start-up fills the state's `playing` closure once: background work that gives way to
// playback asks it what the open player plays now.
namespace larkspool::desktop {

struct AppState;

// The closure holds the state weakly (it answers none once the state is gone) and reads the
// player slot with playing_now (apps/desktop/player_slot.h).
void install_playing_closure(AppState& state);

}  // namespace larkspool::desktop
