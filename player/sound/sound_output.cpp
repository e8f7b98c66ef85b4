/*
 * Turns a device opener into a running stream whose callback drains the shared ring.
 * open_sound_output first takes a place in a process-wide count of open outputs, then chooses a
 * configuration, builds the callback for its sample format and starts the stream. From then on the
 * callback writes silence until `feeding` is raised, and afterwards mixes from the ring and tells
 * the sound clock what it took. Dropping the SoundOutput gives its place in the count back.
 */
#include "player/sound/sound_output.h"

#include <condition_variable>
#include <cstdio>

#include "core/error.h"
#include "core/log.h"
#include "core/text.h"
#include "player/sound/sound_config.h"
#include "player/sound/sound_samples.h"
#include "player/sound/sound_texts.h"

namespace larkspool {
namespace {

template <SampleFormat F>
SoundDataCallback data_callback(std::shared_ptr<SoundShared> shared, uint16_t channels, uint32_t rate) {
  return [shared = std::move(shared), channels, rate](void* samples, size_t count, uint64_t queued) {
    auto* out = static_cast<typename SampleTraits<F>::Type*>(samples);
    if (!shared->feeding.load()) {
      fill_silence<F>(out, count);
      return;
    }
    float volume = shared->volume->load();
    std::lock_guard held(shared->ring_mutex);
    size_t counted = mix_frames<F>(out, count / channels, channels, shared->ring, volume);
    // `queued` was measured before these frames, so they are added: with 480 queued and 480 taken,
    // 960 are still unheard. A callback that took nothing leaves the clock's last callback time
    // alone, so the clock uses up its allowance and stops.
    if (counted) record_played(*shared->clock, counted, rate, shared->time->now(), queued + counted);
  };
}

SoundDataCallback data_callback_for(const SoundConfig& config, std::shared_ptr<SoundShared> shared) {
  switch (config.format) {
    case SampleFormat::s16:
      return data_callback<SampleFormat::s16>(std::move(shared), config.channels, config.rate);
    case SampleFormat::s32:
      return data_callback<SampleFormat::s32>(std::move(shared), config.channels, config.rate);
    case SampleFormat::u16:
      return data_callback<SampleFormat::u16>(std::move(shared), config.channels, config.rate);
    case SampleFormat::f32:
      return data_callback<SampleFormat::f32>(std::move(shared), config.channels, config.rate);
    case SampleFormat::f64:
      return data_callback<SampleFormat::f64>(std::move(shared), config.channels, config.rate);
    case SampleFormat::other:
      break;
  }
  return nullptr;
}

// The outputs of this process that are open, for the next one to wait on.
struct InUse {
  std::mutex mutex;
  std::condition_variable changed;
  int open = 0;
};
InUse& in_use() {
  static InUse* u = new InUse;  // never destroyed: detached sound threads may outlive main
  return *u;
}

std::shared_ptr<void> hold_in_use(std::chrono::milliseconds release_wait, const std::function<bool()>& give_up) {
  InUse& u = in_use();
  std::unique_lock held(u.mutex);
  const auto until = std::chrono::steady_clock::now() + release_wait;
  // Waits in slices of 10 ms because nothing signals a change in `give_up`. That function runs
  // under the mutex, so it must not call open_sound_outputs(), which locks the same one. Running
  // out of time or giving up still takes a place below, so `open` can exceed 1.
  while (u.open != 0 && !(give_up && give_up()) && std::chrono::steady_clock::now() < until)
    u.changed.wait_for(held, std::chrono::milliseconds(10));
  ++u.open;
  // The pointer itself is null, yet the deleter runs when its last copy goes; a null test on it
  // says nothing.
  return std::shared_ptr<void>(nullptr, [](void*) {
    InUse& u = in_use();
    std::lock_guard held(u.mutex);
    --u.open;
    u.changed.notify_all();
  });
}

}  // namespace

int open_sound_outputs() {
  InUse& u = in_use();
  std::lock_guard held(u.mutex);
  return u.open;
}

void on_stream_error(SoundShared& shared, const StreamError& error) {
  if (error.kind == StreamError::Kind::xrun) {
    shared.underruns.fetch_add(1);
    return;
  }
  log_line(fill_text(sound_texts::stream_error, {error.description}));
}

std::optional<SoundOutput> open_sound_output(const SoundDeviceOpener& open, std::shared_ptr<const Clock> time,
                                             std::chrono::milliseconds release_wait,
                                             const std::function<bool()>& give_up) {
  std::shared_ptr<void> held = hold_in_use(release_wait, give_up);
  auto shared = std::make_shared<SoundShared>();
  shared->time = std::move(time);
  try {
    std::unique_ptr<SoundDevice> device = open();
    if (!device) return std::nullopt;
    std::optional<SoundConfig> config = choose_sound_config(device->output_ranges());
    // The data callback divides by both.
    if (!config || config->channels == 0 || config->rate == 0) return std::nullopt;
    SoundDataCallback data = data_callback_for(*config, shared);
    if (!data) return std::nullopt;
    SoundOutput out;
    out.in_use = std::move(held);
    out.rate = config->rate;
    out.channels = config->channels;
    out.stream = device->build_stream(*config, std::move(data),
                                      [weak = std::weak_ptr<SoundShared>(shared)](const StreamError& e) {
                                        if (auto s = weak.lock()) on_stream_error(*s, e);
                                      });
    if (!out.stream) return std::nullopt;
    // A callback may come before `shared` is moved into `out`; it holds its own reference and
    // writes silence while `feeding` is false.
    out.stream->play();
    out.shared = std::move(shared);
    return out;
  } catch (const std::exception&) {
    return std::nullopt;  // the player plays on without sound
  }
}

}  // namespace larkspool
