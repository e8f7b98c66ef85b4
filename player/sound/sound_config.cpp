/*
 * Settles on one channel count, rate and format from the listed ranges without opening anything;
 * the search for stereo starts only when the default has another layout.
 */
#include "player/sound/sound_config.h"

#include <algorithm>

namespace larkspool {

std::optional<SoundConfig> default_sound_config(const std::vector<SoundRange>& ranges) {
  if (ranges.empty()) return std::nullopt;
  const SoundRange& r = ranges.front();
  auto allows = [&](uint32_t rate) { return r.min_rate <= rate && rate <= r.max_rate; };
  uint32_t rate = allows(48000) ? 48000 : allows(44100) ? 44100 : r.max_rate;
  return SoundConfig{r.channels, rate, r.format};
}

std::optional<SoundConfig> choose_sound_config(const std::vector<SoundRange>& ranges) {
  std::optional<SoundConfig> def = default_sound_config(ranges);
  if (!def || def->channels == 2) return def;
  for (const SoundRange& r : ranges) {
    if (r.channels != 2) continue;
    auto [low, high] = std::minmax(r.min_rate, r.max_rate);  // a range listed upside down is still a range
    // A mono default at 48000 beside a stereo range of 8000 to 44100 gives stereo at 44100.
    return SoundConfig{2, std::clamp(def->rate, low, high), r.format};
  }
  return def;
}

}  // namespace larkspool
