#pragma once
// The audio output layer: what the player needs of a sound device, small enough that ALSA
// sits behind it in one file and a paced fake behind it in another. A device lists the
// configurations it can play and builds one output stream; the stream calls its data
// callback on a thread of its own whenever the device wants samples, reports stream errors
// through its error callback, and closes the device when it is dropped.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace larkspool {

// Sample formats a device may list. Only the first five can be written; `other` stands for
// every format we do not write (8-bit, 24-bit, 32-bit unsigned, …).
enum class SampleFormat { s16, s32, u16, f32, f64, other };

// One range of configurations a device supports, in the order the device lists them.
struct SoundRange {
  uint16_t channels = 0;
  uint32_t min_rate = 0, max_rate = 0;
  SampleFormat format = SampleFormat::other;
  bool operator==(const SoundRange&) const = default;
};

struct SoundConfig {
  uint16_t channels = 0;
  uint32_t rate = 0;
  SampleFormat format = SampleFormat::other;
  bool operator==(const SoundConfig&) const = default;
};

// A stream error. `xrun` is a buffer underrun or overrun: the stream recovered by itself.
struct StreamError {
  enum class Kind { xrun, other };
  Kind kind = Kind::other;
  std::string description;
};

// Fills `count` interleaved samples of the stream's format at `samples` (a whole number of
// frames). `queued` is how many frames the device still held unheard when it asked: the
// sound clock subtracts them so that pictures follow what is heard, not what was handed
// over. Runs on the stream's thread; it must not block for long.
using SoundDataCallback = std::function<void(void* samples, size_t count, uint64_t queued)>;
using SoundErrorCallback = std::function<void(const StreamError&)>;

class SoundStream {
public:
  virtual ~SoundStream() = default;  // stops the stream and closes the device
  // Both throw Error when the device refuses; a stream that cannot pause keeps running.
  virtual void play() = 0;
  virtual void pause() = 0;
};

class SoundDevice {
public:
  virtual ~SoundDevice() = default;
  // Throws Error when the device cannot say.
  virtual std::vector<SoundRange> output_ranges() = 0;
  // A stream that waits for play(). Throws Error when the device refuses the configuration.
  virtual std::unique_ptr<SoundStream> build_stream(const SoundConfig& config, SoundDataCallback data,
                                                    SoundErrorCallback error) = 0;
};

// Opens the device sound goes to; throws Error when there is none.
using SoundDeviceOpener = std::function<std::unique_ptr<SoundDevice>()>;

}  // namespace larkspool
