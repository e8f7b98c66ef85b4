// A whole player on two pieces of real files with sound, the paced fake device driving the
// play clock on a manual time: the test moves the time one device period at a time, and only
// once the picture due is on screen, so what it checks never depends on how busy the machine is.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "player/play_clock.h"
#include "player/player.h"
#include "player/sound/fake/fake_sound.h"
#include "player/sound_thread.h"
#include "player/tests/player_test_util.h"
#include "tests/support/temp_dir.h"

namespace larkspool {
namespace {

using namespace larkspool::testing;
using namespace std::chrono_literals;

constexpr double fps = 25;
constexpr double last_picture = 4 - 1 / fps;

PlayPiece piece_of(const std::filesystem::path& file, double start, double length, double in_point) {
  PlayPiece p;
  p.source = file;
  p.start = start;
  p.length = length;
  p.in_point = in_point;
  return p;
}

FakeSoundOptions paced() {
  FakeSoundOptions o;
  o.own_thread = true;
  return o;
}

class PacedPlayback : public ::testing::Test {
protected:
  void SetUp() override {
    a = test_video(dir / "a.mp4", 320, 240, int(fps), 3, true);
    b = test_video(dir / "b.mp4", 320, 240, int(fps), 3, true);
    // a.mp4 [0, 2) from its start, then b.mp4 [2, 4) from 0.5 s in.
    PlayerSetup setup;
    setup.clock = time;
    setup.sound = [open = fake.opener()](std::shared_ptr<PlayerShared> s) { run_sound_thread(std::move(s), open); };
    player.emplace(open_player(real_ffmpeg(), {piece_of(a, 0, 2, 0), piece_of(b, 2, 2, 0.5)}, std::move(setup)));
    set_picture_sink(s(), std::make_unique<RecordingSink>(log, &s()));
    ASSERT_TRUE(eventually([&] { return s().clock.lock()->has_sound; }));
  }
  void TearDown() override { close_player(s()); }

  PlayerShared& s() { return *player->shared; }
  bool shown_at_least(double t) {
    auto shown = shown_time(s());
    return shown && *shown >= t - 1e-6;
  }
  // The frames the device took from the sound output since the clock followed it; the most
  // of them is kept, as the next sound run starts the count again after the end.
  uint64_t frames_taken() {
    {
      auto c = s().clock.lock();
      if (c->sound_state == SoundClockState::live) output_clock = c->sound;
    }
    if (!output_clock) return 0;
    std::lock_guard held(output_clock->m);
    most_taken = std::max(most_taken, output_clock->frames_played);
    return output_clock->frames_played;
  }

  // Moves the time a device period on whenever the device took its due and the picture due
  // at the playhead is on screen, until `done` holds.
  bool drive(const std::function<bool()>& done) {
    return eventually(
        [&] {
          frames_taken();
          if (done()) return true;
          // A picture is due once the playhead is past its time; one just on it may wait a period.
          const double due = std::min(std::floor(position(s()) * fps - 1e-6) / fps, last_picture);
          if (fake.caught_up() && shown_at_least(due)) time->advance(10ms);
          return false;
        },
        120s);
  }
  bool drive_to(double t) {
    return drive([&] { return position(s()) >= t; });
  }
  void play_with_sound() {
    play(s());
    ASSERT_TRUE(drive([&] { return s().clock.lock()->sound_state == SoundClockState::live; }));
  }

  TempDir dir;
  std::filesystem::path a, b;
  std::shared_ptr<ManualClock> time = std::make_shared<ManualClock>();
  FakeSound fake{time, paced()};
  std::shared_ptr<SinkLog> log = std::make_shared<SinkLog>();
  std::optional<Player> player;
  std::shared_ptr<SoundClock> output_clock;
  uint64_t most_taken = 0;
};

TEST_F(PacedPlayback, ASeekWhilePausedChangesThePictureOnce) {
  // The still at the start, told to the sink (it hears after the shown time is set).
  ASSERT_TRUE(eventually([&] { return shown_at_least(0) && log->count(SinkEvent::PictureChanged) == 1; }));
  const size_t before = 1;
  seek(s(), 1.0);
  ASSERT_TRUE(eventually([&] { return shown_time(s()) == 1.0; }));
  seek(s(), 2.53);  // lands on 2.52, a frame boundary
  ASSERT_TRUE(eventually([&] { return shown_time(s()) && std::abs(*shown_time(s()) - 2.52) < 1e-9; }));
  // The device's time going on while paused changes nothing on screen.
  const Clock::Mono paused = time->now();
  ASSERT_TRUE(drive([&] { return time->now() - paused >= 300ms; }));
  EXPECT_EQ(log->count(SinkEvent::PictureChanged), before + 2) << "one picture per seek";
  EXPECT_EQ(log->count(SinkEvent::ClockStarted), 0u);
  EXPECT_FALSE(is_playing(s()));
  EXPECT_NEAR(position(s()), 2.52, 1e-9);
}

TEST_F(PacedPlayback, PlaysThroughTheBoundaryWithTheNextDecodersReadyAndEndsOnceAtTheFullLength) {
  ASSERT_TRUE(eventually([&] { return shown_at_least(0); }));
  const int still = threads_named("decode");  // the first piece's pictures
  play_with_sound();
  ASSERT_TRUE(drive_to(0.4));
  EXPECT_TRUE(eventually([&] { return threads_named("decode") == still + 1; })) << "and its sound";
  ASSERT_TRUE(drive_to(1.2));
  EXPECT_TRUE(eventually([&] { return threads_named("decode") == still + 3; })) << "the next piece's started ahead";
  ASSERT_TRUE(drive_to(2.0));
  ASSERT_TRUE(eventually([&] { return shown_at_least(2.0); }));
  EXPECT_NEAR(current_picture(s())->time, 0.5, 1e-6) << "the second file from its in-point";
  ASSERT_TRUE(drive([&] { return log->count(SinkEvent::Ended) == 1; }));
  EXPECT_EQ(position(s()), 4.0);
  EXPECT_FALSE(is_playing(s()));
  EXPECT_EQ(s().late_pictures, 0u);
  EXPECT_EQ(s().shown_pictures, 100u) << "every frame of four seconds";
  // The sound ran the clock all along: four seconds of it, within two device periods.
  EXPECT_NEAR(double(most_taken) / fake.seen().config.rate, 4.0, 0.021);
  EXPECT_EQ(log->count(SinkEvent::ClockStarted), 1u);
  // Ended comes once: the time going on changes nothing.
  const Clock::Mono ended = time->now();
  ASSERT_TRUE(drive([&] { return time->now() - ended >= 500ms; }));
  EXPECT_EQ(log->count(SinkEvent::Ended), 1u);
  EXPECT_EQ(position(s()), 4.0);
}

TEST_F(PacedPlayback, AtDoubleSpeedTheTimelineMovesTwiceAsFastAsTheSound) {
  set_speed(s(), 2);
  play_with_sound();
  ASSERT_TRUE(drive_to(0.5));
  const double from = position(s());
  const uint64_t taken = frames_taken();
  ASSERT_TRUE(drive_to(3.0));
  const double device_seconds = double(frames_taken() - taken) / fake.seen().config.rate;
  ASSERT_GT(device_seconds, 0);
  EXPECT_NEAR((position(s()) - from) / device_seconds, 2.0, 0.1);  // within 5%
  EXPECT_EQ(s().late_pictures, 0u);
}

}  // namespace
}  // namespace larkspool
