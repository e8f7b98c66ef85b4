// The thread "sound" on the player's clock, with a paced fake device on a manual clock: runs
// start and end with the clock's changes, the device pauses only after a long pause, and a
// closed player's device is free for the next one.
#include "player/sound_thread.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "player/play_clock.h"
#include "player/player.h"
#include "player/sound/fake/fake_sound.h"
#include "player/tests/player_test_util.h"
#include "tests/support/temp_dir.h"

namespace larkspool {
namespace {

using namespace std::chrono_literals;
using testing::eventually;
using testing::FakeSound;
using testing::FakeSoundOptions;
using testing::make_fixture;
using testing::real_ffmpeg;
using testing::RecordingSink;
using testing::SinkLog;
using testing::TempDir;

PlayPiece gap(double start, double length) {
  PlayPiece p;
  p.start = start;
  p.length = length;
  return p;
}

PlayPiece sounding(const std::filesystem::path& file, double start, double length, double in_point) {
  PlayPiece p = gap(start, length);
  p.source = file;
  p.in_point = in_point;
  return p;
}

FakeSoundOptions paced(FakeSoundOptions o = {}) {
  o.own_thread = true;
  return o;
}

struct SoundPlayer {
  std::shared_ptr<ManualClock> time;
  FakeSound& fake;
  std::shared_ptr<SinkLog> log = std::make_shared<SinkLog>();
  std::optional<Player> player;

  SoundPlayer(std::shared_ptr<ManualClock> t, FakeSound& f, std::vector<PlayPiece> pieces,
              const std::filesystem::path& ffmpeg = "/nowhere/ffmpeg")
      : time(std::move(t)), fake(f) {
    PlayerSetup setup;
    setup.clock = time;
    setup.sound = [open = fake.opener()](std::shared_ptr<PlayerShared> s) { run_sound_thread(std::move(s), open); };
    player.emplace(open_player(ffmpeg, std::move(pieces), std::move(setup)));
    set_picture_sink(shared(), std::make_unique<RecordingSink>(log, &shared()));
  }
  ~SoundPlayer() { close_player(shared()); }

  PlayerShared& shared() { return *player->shared; }
  PlayClock clock() { return *shared().clock.lock(); }
  bool live() { return clock().sound_state == SoundClockState::live; }
  uint32_t rate() { return fake.seen().config.rate; }
  // The frames the device took from the output's ring since the clock followed it: the
  // device's own time, which a busy machine cannot stretch as it stretches the test's steps
  // (a ring run dry plays silence that no clock counts).
  uint64_t frames_taken() {
    PlayClock c = clock();
    if (c.sound_state == SoundClockState::live) output_clock = c.sound;
    if (!output_clock) return 0;
    std::lock_guard held(output_clock->m);
    return output_clock->frames_played;
  }
  std::shared_ptr<SoundClock> output_clock;  // kept once seen: the play clock drops it at the end
  // How many times the sink heard the clock start, once the count has reached at least `n`:
  // the sink is told just after the clock goes live, on the thread that attached it.
  size_t clock_starts(size_t n) {
    eventually([&] { return log->count(SinkEvent::ClockStarted) >= n; });
    return log->count(SinkEvent::ClockStarted);
  }

  // Moves the manual time on in steps of one device period, letting the device take each,
  // until `done` holds.
  bool drive(const std::function<bool()>& done, std::chrono::milliseconds step = 10ms) {
    return eventually([&] {
      if (done()) return true;
      if (fake.caught_up()) time->advance(step);
      return false;
    });
  }
  // Plays once the sound output is open, and waits until the sound clock drives the clock.
  void play_with_sound() {
    ASSERT_TRUE(eventually([&] { return clock().has_sound; }));
    play(shared());
    ASSERT_TRUE(drive([&] { return live(); }));
  }
};

TEST(SoundThread, APauseEndsTheRunAndOnlyALongOnePausesTheDevice) {
  auto time = std::make_shared<ManualClock>();
  FakeSound fake(time, paced());
  SoundPlayer p(time, fake, {gap(0, 600)});
  p.play_with_sound();
  EXPECT_EQ(p.clock_starts(1), 1u);

  pause(p.shared());
  const Clock::Mono paused = time->now();
  ASSERT_TRUE(p.drive([&] { return time->now() - paused >= 100ms; }));
  play(p.shared());
  ASSERT_TRUE(p.drive([&] { return p.live(); }));
  EXPECT_EQ(p.clock_starts(2), 2u);  // a new run attached its clock again
  EXPECT_EQ(fake.seen().pauses, 0);

  pause(p.shared());
  ASSERT_TRUE(p.drive([&] { return fake.seen().pauses == 1; }));
  EXPECT_GE(time->now() - paused, 300ms);
  play(p.shared());
  ASSERT_TRUE(p.drive([&] { return p.live(); }));
  EXPECT_TRUE(fake.seen().playing);
  EXPECT_EQ(p.clock_starts(3), 3u);
}

TEST(SoundThread, ADeviceThatCannotPauseKeepsPlayingThroughAPause) {
  auto time = std::make_shared<ManualClock>();
  FakeSoundOptions o;
  o.can_pause = false;
  FakeSound fake(time, paced(o));
  SoundPlayer p(time, fake, {gap(0, 600)});
  p.play_with_sound();
  pause(p.shared());
  const Clock::Mono paused = time->now();
  const size_t callbacks = fake.seen().callbacks;
  ASSERT_TRUE(p.drive([&] { return time->now() - paused >= 500ms; }));
  EXPECT_TRUE(fake.seen().playing);
  EXPECT_GE(fake.seen().callbacks, callbacks + 40);
  play(p.shared());
  ASSERT_TRUE(p.drive([&] { return p.live(); }));
}

// At speed 2 one output frame covers two frames of timeline: the position moves twice as
// fast as the device plays.
TEST(SoundThread, ASpeedChangeStartsANewRunAtTheNewSpeed) {
  auto time = std::make_shared<ManualClock>();
  FakeSound fake(time, paced());
  SoundPlayer p(time, fake, {gap(0, 600)});
  p.play_with_sound();
  const uint64_t before = p.clock().generation;
  set_speed(p.shared(), 2);
  ASSERT_TRUE(p.drive([&] { return p.live() && p.clock().generation == before + 1; }));
  EXPECT_EQ(p.clock_starts(2), 2u);

  // Once the ring had its time to fill, a second of the device's sound is two of the timeline's.
  ASSERT_TRUE(p.drive([&] { return position(p.shared()) >= 0.6; }));
  ASSERT_TRUE(eventually([&] { return fake.caught_up(); }));
  const double from = position(p.shared());
  const uint64_t taken = p.frames_taken();
  ASSERT_TRUE(p.drive([&] { return p.frames_taken() - taken >= p.rate(); }));
  ASSERT_TRUE(eventually([&] { return fake.caught_up(); }));
  const double device_seconds = double(p.frames_taken() - taken) / p.rate();
  EXPECT_NEAR(position(p.shared()) - from, 2.0 * device_seconds, 0.1);
  EXPECT_EQ(p.clock().generation, before + 1);  // one run all along
}

// A soundless stretch is silence of its length in output frames (length / speed x rate),
// so the clock runs through it and the timeline ends on time.
TEST(SoundThread, SilenceCoversAPieceAtTheSpeedItPlays) {
  struct Case {
    double length, speed, device_seconds;
  } cases[] = {{2.0, 1.0, 2.0}, {1.0, 2.0, 0.5}, {0.5, 0.5, 1.0}};
  for (const Case& c : cases) {
    auto time = std::make_shared<ManualClock>();
    FakeSound fake(time, paced());
    SoundPlayer p(time, fake, {gap(0, c.length)});
    set_speed(p.shared(), c.speed);
    p.play_with_sound();
    // The most taken by the time Ended is seen: a new run resets the output's count after it.
    uint64_t taken = 0;
    ASSERT_TRUE(p.drive([&] {
      taken = std::max(taken, p.frames_taken());
      return p.log->count(SinkEvent::Ended) == 1;
    })) << c.length
        << " at " << c.speed;
    // Ended comes within two device periods of the silence's last frame.
    EXPECT_NEAR(double(taken) / p.rate(), c.device_seconds, 0.021) << c.length << " at " << c.speed;
    EXPECT_EQ(position(p.shared()), c.length);
  }
}

// Two pieces that follow each other in one recording play as one sound: at the boundary the
// samples go on, no block left out and none played twice. A pure tone shows either as a jump:
// each sample of a sine follows from the two before it.
TEST(SoundThread, ThePiecesSoundGoesOnAcrossTheBoundary) {
  TempDir dir;
  // 441 Hz: a stretch left out or repeated keeps the phase only if it is a multiple of 16000 frames.
  const std::filesystem::path tone = make_fixture(
      dir / "tone.wav", {"-f", "lavfi", "-i", "sine=frequency=441:sample_rate=48000:duration=3", "-c:a", "pcm_s16le"});
  auto time = std::make_shared<ManualClock>();
  FakeSound fake(time, paced());
  SoundPlayer p(time, fake, {sounding(tone, 0, 1, 0.5), sounding(tone, 1, 1, 1.5)}, real_ffmpeg());
  p.play_with_sound();
  ASSERT_TRUE(p.drive([&] { return p.log->count(SinkEvent::Ended) == 1; }));
  ASSERT_EQ(p.rate(), 48000u);

  // The left channel without the device's silence: before the clock followed the sound, and
  // wherever a busy machine let the ring run dry (a tone never holds two zeros in a row).
  const std::vector<int16_t> heard = fake.seen().heard;
  std::vector<double> tone_heard;
  for (size_t i = 0; i < heard.size(); i += 2) {
    const bool zero = heard[i] == 0;
    const bool beside_zero = (i >= 2 && heard[i - 2] == 0) || (i + 2 < heard.size() && heard[i + 2] == 0);
    if (!(zero && beside_zero)) tone_heard.push_back(heard[i]);
  }
  // Ended comes with the last period or two still in the ring; nothing comes beyond the two seconds.
  EXPECT_LE(tone_heard.size(), 96000u);
  EXPECT_GE(tone_heard.size(), 96000u - 1024);
  const double c = 2 * std::cos(2 * M_PI * 441 / 48000);
  size_t jumps = 0, first_jump = 0;
  for (size_t n = 2; n < tone_heard.size(); ++n) {
    if (std::abs(tone_heard[n] - (c * tone_heard[n - 1] - tone_heard[n - 2])) > 8) {
      if (!jumps++) first_jump = n;
    }
  }
  EXPECT_EQ(jumps, 0u) << "first at frame " << first_jump << " of " << tone_heard.size();
}

// On a device only one stream may hold, a closed player's sound thread must let go of it
// before the next player's opens it, or the next player stays silent.
TEST(SoundThread, AClosedPlayerLetsGoOfTheDeviceForTheNext) {
  auto time = std::make_shared<ManualClock>();
  FakeSoundOptions o;
  o.exclusive = true;
  o.close_time = 200ms;  // as a real stream takes a moment to close
  FakeSound fake(time, paced(o));
  {
    SoundPlayer first(time, fake, {gap(0, 600)});
    first.play_with_sound();
  }  // closed
  SoundPlayer next(time, fake, {gap(0, 600)});
  next.play_with_sound();
  EXPECT_EQ(fake.seen().opens, 2);
}

}  // namespace
}  // namespace larkspool
