#pragma once
// A sound device for tests: it plays in time with an injected clock (a ManualClock for exact
// tests), one period per callback, and keeps what it was given so a test can listen. It can
// refuse to pause, be exclusive (a second open fails while one is open) and report stream
// errors on demand.
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "core/clock.h"
#include "player/sound/sound_layer.h"

namespace larkspool::testing {

struct FakeSoundOptions {
  std::vector<SoundRange> ranges{{2, 8000, 192000, SampleFormat::s16}};
  uint32_t period_frames = 480;  // frames per callback
  bool can_pause = true;
  bool exclusive = false;
  // Real time a closing stream takes to let the device go, as a real one does when it drains.
  std::chrono::milliseconds close_time{0};
  // Pump on a thread of its own (polling the clock) instead of only when the test calls pump().
  bool own_thread = false;
};

class FakeSound {
public:
  FakeSound(std::shared_ptr<const Clock> clock, FakeSoundOptions options = {});
  ~FakeSound();
  FakeSound(const FakeSound&) = delete;

  // Opens this fake; throws Error when it is exclusive and already open.
  SoundDeviceOpener opener();

  // Runs every callback due by the clock's now; answers how many ran.
  size_t pump();
  // Whether every callback due by the clock's now has run (always, while not playing).
  bool caught_up() const;
  // Calls the stream's error callback as the device would.
  void report(const StreamError& error);

  struct Seen {
    int opens = 0;      // devices opened
    bool open = false;  // a device or stream holds the fake now
    bool playing = false;
    int pauses = 0;  // pause() calls the stream took
    int plays = 0;
    size_t callbacks = 0;  // since the stream was built
    SoundConfig config{};
    std::vector<int16_t> heard;  // everything an s16 stream was given, interleaved
  };
  Seen seen() const;
  // Waits (in real time) until `done(seen)` holds or `limit` passes; answers whether it held.
  template <class Done>
  bool wait_for(std::chrono::milliseconds limit, Done&& done) {
    std::unique_lock held(state_->mutex);
    return state_->changed.wait_for(held, limit, [&] { return done(state_->seen); });
  }

  struct State {
    std::shared_ptr<const Clock> clock;
    FakeSoundOptions options;
    mutable std::mutex mutex;
    std::condition_variable changed;
    Seen seen;
    bool stream = false;
    std::optional<Clock::Mono> play_start;  // while playing
    uint64_t due_count = 0;                 // callbacks since then
    bool stop = false;
    // Held while a callback runs and while the stream goes, so the two never meet.
    std::mutex callback_mutex;
    SoundDataCallback data;
    SoundErrorCallback error;
    std::vector<unsigned char> buffer;
  };

private:
  std::shared_ptr<State> state_;
  std::thread pumper_;
};

}  // namespace larkspool::testing
