#pragma once
// The bodies of the player's threads. Each takes a shared handle to the player's record and
// returns when it sees the closing flag.
#include <memory>

namespace larkspool {

struct PlayerShared;

void run_play_thread(std::shared_ptr<PlayerShared> shared);
void run_preview_thread(std::shared_ptr<PlayerShared> shared);
void run_sound_thread(std::shared_ptr<PlayerShared> shared);

}  // namespace larkspool
