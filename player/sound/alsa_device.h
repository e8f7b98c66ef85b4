#pragma once
// The sound layer over ALSA: the one place that talks to libasound. A device is one PCM
// opened for playback; its stream writes from a thread of its own, treats EPIPE as an
// underrun and recovers, and paces itself against the monotonic clock when the device does
// not (ALSA's null device takes anything at once).
#include <memory>
#include <string>

#include "player/sound/sound_layer.h"

namespace larkspool {

// Opens the playback PCM `name` ("default" for the user's own). Throws Error when ALSA
// cannot open it.
std::unique_ptr<SoundDevice> open_alsa_device(const std::string& name);

}  // namespace larkspool
