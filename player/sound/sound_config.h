#pragma once
// Which configuration the player opens a device with, decided from the ranges the device
// lists and nothing else, so every device shape can be tried in a table. Stereo is what
// the player's sound is; a device that cannot take it gets its own preferred layout and the
// data callback mixes down or spreads out.
#include <optional>
#include <vector>

#include "player/sound/sound_layer.h"

namespace larkspool {

// The device's default configuration: its preferred (first listed) range's format and
// channels at 48000 Hz when the range allows it, else 44100 Hz, else the range's highest
// rate. None for a device that lists no range.
std::optional<SoundConfig> default_sound_config(const std::vector<SoundRange>& ranges);

// The configuration to open: the default when it is stereo; otherwise the first stereo range
// with the default rate clamped into it; otherwise the default as it is.
std::optional<SoundConfig> choose_sound_config(const std::vector<SoundRange>& ranges);

}  // namespace larkspool
