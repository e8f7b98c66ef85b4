/*
 * Stands in for a sound device, with callbacks paced by a given clock and a record of what
 * happened. The opener, device and stream share one counted state: building a stream stores the
 * callbacks there, play sets the start time, and pump runs the callbacks that have come due, from
 * its own thread or the caller's. Where both locks are needed, callback_mutex is taken before
 * mutex.
 */
#include "player/sound/fake/fake_sound.h"

#include "core/error.h"
#include "core/thread.h"

namespace larkspool::testing {
namespace {

// Tested before a buffer is added, so the record can pass this by part of one buffer.
constexpr size_t most_heard = size_t(1) << 24;

// When the next callback is due: counted from the play, so odd periods do not drift.
Clock::Mono due(const FakeSound::State& s) {
  // Multiplied before dividing: period 1024 at 48000 makes the third count 3072 frames, exactly
  // 64,000,000 ns, where adding a rounded 21,333,333 three times would fall 1 ns short.
  uint64_t ns = s.due_count * uint64_t(s.options.period_frames) * 1'000'000'000u / s.seen.config.rate;
  return *s.play_start + std::chrono::duration_cast<Clock::Mono::duration>(std::chrono::nanoseconds(ns));
}

// Zero marks a format that build_stream refuses.
size_t sample_bytes(SampleFormat f) {
  switch (f) {
    case SampleFormat::s16:
    case SampleFormat::u16:
      return 2;
    case SampleFormat::s32:
    case SampleFormat::f32:
      return 4;
    case SampleFormat::f64:
      return 8;
    case SampleFormat::other:
      break;
  }
  return 0;
}

class FakeStream final : public SoundStream {
public:
  explicit FakeStream(std::shared_ptr<FakeSound::State> s) : s_(std::move(s)) {}
  ~FakeStream() override {
    {
      // Waits for a running callback to return, since pump calls data with only this lock held.
      std::lock_guard in_callback(s_->callback_mutex);
      std::lock_guard held(s_->mutex);
      s_->stream = false;
      s_->seen.playing = false;
      s_->data = nullptr;
      s_->error = nullptr;
    }
    // Slept without a lock and with open still set, so an exclusive device keeps refusing a new
    // opening as busy for this long.
    if (s_->options.close_time.count()) std::this_thread::sleep_for(s_->options.close_time);
    std::lock_guard held(s_->mutex);
    s_->seen.open = false;
    s_->changed.notify_all();
  }
  void play() override {
    std::lock_guard held(s_->mutex);
    // A second play without a pause is counted but keeps the schedule; after a pause the count
    // starts again from the new time.
    if (!s_->seen.playing) {
      s_->play_start = s_->clock->now();
      s_->due_count = 0;
    }
    s_->seen.playing = true;
    ++s_->seen.plays;
    s_->changed.notify_all();
  }
  void pause() override {
    std::lock_guard held(s_->mutex);
    if (!s_->options.can_pause) throw Error("the sound device cannot pause");
    s_->seen.playing = false;
    s_->play_start.reset();
    ++s_->seen.pauses;
    s_->changed.notify_all();
  }

private:
  std::shared_ptr<FakeSound::State> s_;
};

class FakeDevice final : public SoundDevice {
public:
  explicit FakeDevice(std::shared_ptr<FakeSound::State> s) : s_(std::move(s)) {}
  ~FakeDevice() override {
    // The stream's destructor then clears the open flag, so dropping the device after building
    // does not free it for another opening.
    if (built_) return;  // the stream holds the device now
    std::lock_guard held(s_->mutex);
    s_->seen.open = false;
    s_->changed.notify_all();
  }
  std::vector<SoundRange> output_ranges() override { return s_->options.ranges; }
  std::unique_ptr<SoundStream> build_stream(const SoundConfig& config, SoundDataCallback data,
                                            SoundErrorCallback error) override {
    size_t bytes = sample_bytes(config.format);
    if (!bytes) throw Error("the fake sound device cannot take that format");
    std::lock_guard held(s_->mutex);
    s_->stream = true;
    s_->seen.config = config;
    s_->seen.callbacks = 0;
    s_->data = std::move(data);
    s_->error = std::move(error);
    s_->buffer.assign(size_t(s_->options.period_frames) * config.channels * bytes, 0);
    built_ = true;
    return std::make_unique<FakeStream>(s_);
  }

private:
  std::shared_ptr<FakeSound::State> s_;
  bool built_ = false;
};

}  // namespace

FakeSound::FakeSound(std::shared_ptr<const Clock> clock, FakeSoundOptions options) : state_(std::make_shared<State>()) {
  state_->clock = std::move(clock);
  state_->options = std::move(options);
  if (state_->options.own_thread) {
    pumper_ = start_thread("fake sound", [this] {
      for (;;) {
        {
          // Released before pump, which takes callback_mutex first.
          std::lock_guard held(state_->mutex);
          if (state_->stop) return;
        }
        pump();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      }
    });
  }
}

FakeSound::~FakeSound() {
  {
    std::lock_guard held(state_->mutex);
    state_->stop = true;
  }
  if (pumper_.joinable()) pumper_.join();
}

SoundDeviceOpener FakeSound::opener() {
  // Captures the state, not this object, so the opener and what it opens can outlive the
  // FakeSound.
  return [s = state_]() -> std::unique_ptr<SoundDevice> {
    std::lock_guard held(s->mutex);
    if (s->options.exclusive && s->seen.open) throw Error("the sound device is busy");
    s->seen.open = true;
    ++s->seen.opens;
    s->changed.notify_all();
    return std::make_unique<FakeDevice>(s);
  };
}

// Catches up on all that is due and returns how many callbacks ran. The first is due at the play
// itself: with a 10 ms period and the clock 25 ms on, those at 0, 10 and 20 ms run and the result
// is 3.
size_t FakeSound::pump() {
  State& s = *state_;
  size_t ran = 0;
  std::lock_guard in_callback(s.callback_mutex);
  for (;;) {
    SoundConfig config;
    {
      std::lock_guard held(s.mutex);
      if (!s.stream || !s.seen.playing || !s.play_start || s.clock->now() < due(s)) break;
      config = s.seen.config;
      ++s.due_count;
    }
    // Called without the state's mutex, so the callback may use seen(); the delay it is told is 0.
    s.data(s.buffer.data(), size_t(s.options.period_frames) * config.channels, 0);
    ++ran;
    std::lock_guard held(s.mutex);
    ++s.seen.callbacks;
    if (config.format == SampleFormat::s16 && s.seen.heard.size() < most_heard) {
      auto* p = reinterpret_cast<const int16_t*>(s.buffer.data());
      s.seen.heard.insert(s.seen.heard.end(), p, p + s.buffer.size() / 2);
    }
    s.changed.notify_all();
  }
  return ran;
}

bool FakeSound::caught_up() const {
  std::lock_guard in_callback(state_->callback_mutex);  // a callback under way is not done
  std::lock_guard held(state_->mutex);
  const State& s = *state_;
  // The test that ends pump's loop, so a stream that is missing or paused counts as caught up.
  return !s.stream || !s.seen.playing || !s.play_start || s.clock->now() < due(s);
}

void FakeSound::report(const StreamError& error) {
  std::lock_guard in_callback(state_->callback_mutex);
  if (state_->error) state_->error(error);
}

FakeSound::Seen FakeSound::seen() const {
  std::lock_guard held(state_->mutex);
  return state_->seen;
}

}  // namespace larkspool::testing
