#pragma once
// The player's one sound output: a stream on the sound device that takes interleaved stereo
// 16-bit samples from a ring, at the player's volume, and counts what it took into a sound
// clock. The sound thread fills the ring and raises `feeding`; until then, and whenever the
// ring runs dry, the device plays silence and the clock stands still. The data callback
// never allocates, prints or waits on anything but the ring's and the clock's locks.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

#include "player/sound/sound_clock.h"
#include "player/sound/sound_layer.h"

namespace larkspool {

// What the sound thread shares with the data callback. Lock order: the ring's mutex, then
// the clock's (the callback records what it played while it holds the ring).
struct SoundShared {
  std::mutex ring_mutex;
  std::deque<int16_t> ring;  // left, right, left, right… at the stream's rate
  std::shared_ptr<SoundClock> clock = std::make_shared<SoundClock>();
  std::shared_ptr<const Clock> time;  // when a callback came, for the sound clock
  std::atomic<bool> feeding{false};
  // The player's volume, loaded once per callback; the sound thread hands this cell to the
  // player so the volume commands write straight into it.
  std::shared_ptr<std::atomic<float>> volume = std::make_shared<std::atomic<float>>(1.0f);
  std::atomic<uint64_t> underruns{0};  // underruns and overruns since the sound thread last looked
};

struct SoundOutput {
  std::shared_ptr<void> in_use;  // first: let go only after the stream closed the device
  std::shared_ptr<SoundShared> shared;
  uint32_t rate = 0;
  uint16_t channels = 0;
  std::unique_ptr<SoundStream> stream;  // last: dropped first, so the callback never outlives `shared`
};

// The ALSA "default" device.
std::unique_ptr<SoundDevice> open_default_sound_device();

// Opens the device, picks its configuration and starts the stream (playing silence). None
// when there is no device, no configuration we can write, or the stream will not build or
// start; nothing is printed then: the player plays on without sound. `time` times the
// sound clock. While another output of this process is still open (a closed player's, on
// its way out) it first waits up to `release_wait` for it to go, or until `give_up` holds:
// on a device only one stream may hold, opening beside it would leave the new player silent.
std::optional<SoundOutput> open_sound_output(const SoundDeviceOpener& open = open_default_sound_device,
                                             std::shared_ptr<const Clock> time = system_clock(),
                                             std::chrono::milliseconds release_wait = std::chrono::seconds(2),
                                             const std::function<bool()>& give_up = {});

// How many outputs of this process are open.
int open_sound_outputs();

// The stream's error callback: counts underruns and overruns, prints any other error.
void on_stream_error(SoundShared& shared, const StreamError& error);

}  // namespace larkspool
