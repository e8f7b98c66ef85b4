#pragma once
// The thread "sound": keeps the sound output supplied while the player plays. It opens the
// output once, hands its volume cell to the player, then repeats sound runs: from a snapshot
// of the timeline it decodes the piece under the playhead into the output's ring, keeps the
// ring between a tenth and half a second full, fills gaps and soundless pieces with silence
// of their length, opens the next piece's decoder a second early, and attaches the output's
// sound clock to the play clock once enough is queued and the clock runs. A seek, speed
// change, re-anchor, pause or close ends the run within one turn. It never decides where the
// playhead is or when playback ends: it only follows the clock.
#include <cstdint>
#include <memory>

#include "player/sound/sound_layer.h"
#include "player/sound/sound_output.h"

namespace larkspool {

struct PlayerShared;

// The body of the thread "sound" on the device `open` gives; it returns when the player
// closes or when no output can be opened (the player then plays on the monotonic clock).
void run_sound_thread(std::shared_ptr<PlayerShared> shared, const SoundDeviceOpener& open);

}  // namespace larkspool
