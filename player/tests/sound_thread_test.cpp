// The thread "sound" on the player's clock, with a paced fake device on a manual clock: runs
// start and end with the clock's changes, the device pauses only after a long pause, and a
// closed player's device is free for the next one.
#include "player/sound_thread.h"

#include <gtest/gtest.h>

#include "player/play_clock.h"
#include "player/player.h"
#include "player/sound/fake/fake_sound.h"
#include "player/tests/player_test_util.h"

namespace larkspool {
namespace {

using namespace std::chrono_literals;
using testing::eventually;
using testing::FakeSound;
using testing::FakeSoundOptions;
using testing::RecordingSink;
using testing::SinkLog;

PlayPiece gap(double start, double length) {
  PlayPiece p;
  p.start = start;
  p.length = length;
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

  SoundPlayer(std::shared_ptr<ManualClock> t, FakeSound& f, std::vector<PlayPiece> pieces)
      : time(std::move(t)), fake(f) {
    PlayerSetup setup;
    setup.clock = time;
    setup.sound = [open = fake.opener()](std::shared_ptr<PlayerShared> s) { run_sound_thread(std::move(s), open); };
    player.emplace(open_player("/nowhere/ffmpeg", std::move(pieces), std::move(setup)));
    set_picture_sink(shared(), std::make_unique<RecordingSink>(log, &shared()));
  }
  ~SoundPlayer() { close_player(shared()); }

  PlayerShared& shared() { return *player->shared; }
  PlayClock clock() { return *shared().clock.lock(); }
  bool live() { return clock().sound_state == SoundClockState::live; }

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
  EXPECT_EQ(p.log->count(SinkEvent::ClockStarted), 1u);

  pause(p.shared());
  const Clock::Mono paused = time->now();
  ASSERT_TRUE(p.drive([&] { return time->now() - paused >= 100ms; }));
  play(p.shared());
  ASSERT_TRUE(p.drive([&] { return p.live(); }));
  EXPECT_EQ(p.log->count(SinkEvent::ClockStarted), 2u);  // a new run attached its clock again
  EXPECT_EQ(fake.seen().pauses, 0);

  pause(p.shared());
  ASSERT_TRUE(p.drive([&] { return fake.seen().pauses == 1; }));
  EXPECT_GE(time->now() - paused, 300ms);
  play(p.shared());
  ASSERT_TRUE(p.drive([&] { return p.live(); }));
  EXPECT_TRUE(fake.seen().playing);
  EXPECT_EQ(p.log->count(SinkEvent::ClockStarted), 3u);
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
  EXPECT_EQ(p.log->count(SinkEvent::ClockStarted), 2u);

  // Once the ring had its time to fill, a second of the device's time is two of the timeline's.
  ASSERT_TRUE(p.drive([&] { return position(p.shared()) >= 0.6; }));
  ASSERT_TRUE(eventually([&] { return fake.caught_up(); }));
  const double from = position(p.shared());
  const Clock::Mono start = time->now();
  ASSERT_TRUE(p.drive([&] { return time->now() - start >= 1s; }));
  ASSERT_TRUE(eventually([&] { return fake.caught_up(); }));
  EXPECT_NEAR(position(p.shared()) - from, 2.0, 0.1);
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
    const Clock::Mono attached = time->now();
    ASSERT_TRUE(p.drive([&] { return p.log->count(SinkEvent::Ended) == 1; })) << c.length << " at " << c.speed;
    EXPECT_NEAR(std::chrono::duration<double>(time->now() - attached).count(), c.device_seconds, 0.03)
        << c.length << " at " << c.speed;
    EXPECT_EQ(position(p.shared()), c.length);
  }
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
