// The play clock on a manual clock, without the player's threads: what seeks land on, how
// speed and volume are held to their ranges, and when a change re-anchors.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <limits>
#include <thread>

#include "player/media_info.h"
#include "player/play_clock.h"
#include "player/shared.h"
#include "player/tests/player_test_util.h"
#include "player/timeline.h"
#include "tests/support/temp_dir.h"

namespace larkspool {
namespace {

using namespace std::chrono_literals;

// A null source leaves the field empty, which makes the piece a gap.
PlayPiece piece(const char* source, double start, double length) {
  PlayPiece p;
  if (source) p.source = source;
  p.start = start;
  p.length = length;
  return p;
}

// The seek tests depend only on the rate; the size is filler.
MediaProbe probe_at(double fps) {
  MediaProbe m;
  m.video = VideoProbe{fps, 640, 360, false, ColorMatrix::unknown};
  return m;
}

// A shared player state with no threads behind it, so a test plays their part by calling run().
// The manual time is declared before the shared state because members are built in that order and
// the state takes it. clock() copies the clock under its lock and lets go at once, so a test can
// call it between operations that lock it themselves; the sound clock inside the copy is still the
// shared one.
struct ClockFixture {
  std::shared_ptr<ManualClock> time = std::make_shared<ManualClock>();
  std::shared_ptr<PlayerShared> shared;
  explicit ClockFixture(std::vector<PlayPiece> pieces)
      : shared(std::make_shared<PlayerShared>("/nowhere/ffmpeg", std::move(pieces), time)) {}
  PlayClock clock() { return *shared->clock.lock(); }
  // The threads' side: the first picture is out.
  void run() { start_clock(*shared, clock().generation); }
};

// Frames are counted from the start of the piece, not from 0, and rounded down: 22.51 is 1.51 s
// into its piece, 45.3 frames at 30 per second, so it lands on frame 45 at 22.5. 25.02 is less
// than a frame into the last piece and lands on its start, 25.01. Times past the end give the end,
// 35.01, and NaN gives 0.
TEST(Seek, LandsOnAFrameBoundaryWithinTheTimeline) {
  ClockFixture f(
      {piece("/v/a.mp4", 0, 20), piece(nullptr, 20, 1), piece("/v/b.mp4", 21, 4), piece("/v/c.mp4", 25.01, 10)});
  insert_media_info(*f.shared, "/v/a.mp4", probe_at(30));
  insert_media_info(*f.shared, "/v/c.mp4", probe_at(30));
  // b.mp4 was never probed: 30 frames per second, and the seek does not wait for a probe.
  struct Case {
    double t, want;
  } cases[] = {
      {-5, 0},       {std::nan(""), 0},
      {10.02, 10.0}, {1.0 / 30 - 0.00000001, 1.0 / 30},  // a hair under a boundary is on it
      {20.52, 20.5},                                     // a gap: 30 per second
      {22.51, 22.5}, {25.02, 25.01},                     // never before the start of the piece
      {99, 35.01},
  };
  for (const auto& c : cases) {
    seek(*f.shared, c.t);
    EXPECT_NEAR(f.clock().base, c.want, 1e-9) << c.t;
  }
  // Once the rate is known the same seek uses the new grid: 1.51 s at 25 per second is 37.75
  // frames, so it lands on frame 37, at 22.48.
  insert_media_info(*f.shared, "/v/b.mp4", probe_at(25));
  seek(*f.shared, 22.51);
  EXPECT_NEAR(f.clock().base, 22.48, 1e-9);
}

TEST(MediaAt, ProbesAFileOnAMissWhereProbesAreAllowed) {
  testing::TempDir dir;
  std::filesystem::path file = testing::test_video(dir / "a.mp4", 64, 48, 25, 1);
  auto shared = std::make_shared<PlayerShared>(
      testing::real_ffmpeg(), std::vector<PlayPiece>{piece(file.c_str(), 0, 1)}, std::make_shared<ManualClock>());
  {
    // While this object lives, a miss is answered with nothing instead of running ffmpeg. The
    // block ends its life, so the same question below is allowed to probe.
    NoProbesHere window;
    EXPECT_FALSE(media_at(*shared, 0.5));
    EXPECT_FALSE(cached_media_info(*shared, file)) << "nothing was probed there";
  }
  auto facts = media_at(*shared, 0.5);
  ASSERT_TRUE(facts);
  EXPECT_EQ(facts->fps, 25.0);
  EXPECT_EQ(facts->width, 64u);
  seek(*shared, 0.5);
  // 0.48 proves that the probed 25 per second is used: at the fallback of 30, 0.5 would itself be
  // a frame boundary and stay as it is.
  EXPECT_NEAR(shared->clock.lock()->base, 0.48, 1e-9);
}

TEST(Seek, RaisesTheGenerationAndUnEndsWithoutTouchingPlaying) {
  ClockFixture f({piece("/v/a.mp4", 0, 20)});
  // The lock lasts for this statement only, as clock() takes it again on the next line.
  f.shared->clock.lock()->ended = true;
  const uint64_t g = f.clock().generation;
  seek(*f.shared, 5);
  EXPECT_EQ(f.clock().generation, g + 1);
  EXPECT_FALSE(f.clock().ended);
  EXPECT_FALSE(f.clock().playing);
  EXPECT_FALSE(f.clock().running);
}

// Speeds are held to 0.25 to 4 and volumes to 0 to 1. The expected values are all exact in binary,
// so plain equality works, also for the volume stored as a float.
TEST(SpeedAndVolume, AreHeldToTheirRanges) {
  ClockFixture f({piece("/v/a.mp4", 0, 20)});
  struct Case {
    double asked, speed;
  } speeds[] = {{10, 4}, {0.1, 0.25}, {2, 2}, {1, 1}};
  for (const auto& c : speeds) {
    set_speed(*f.shared, c.asked);
    EXPECT_EQ(f.clock().speed, c.speed) << c.asked;
  }
  struct VolumeCase {
    double asked;
    float stored;
  } volumes[] = {{2, 1}, {-1, 0}, {0.25, 0.25f}};
  for (const auto& c : volumes) {
    set_volume(*f.shared, c.asked);
    EXPECT_EQ((*f.shared->volume.lock())->load(), c.stored) << c.asked;
  }
}

// The clock counts from its base at one speed, so a change while playing must first store the
// position reached as the new base; otherwise the 2 s already played would be counted at the new
// speed too. After one more second at speed 2 the position is 2 + 1 * 2 = 4.
TEST(SpeedAndVolume, ASpeedChangeWhilePlayingReAnchorsAtThePosition) {
  ClockFixture f({piece("/v/a.mp4", 0, 20)});
  play(*f.shared);
  f.run();
  f.time->advance(2s);
  const uint64_t g = f.clock().generation;
  set_speed(*f.shared, 2);
  EXPECT_EQ(f.clock().generation, g + 1);
  EXPECT_DOUBLE_EQ(f.clock().base, 2.0);
  // The speed change raised the generation, and the new one has to be started before time counts
  // again.
  f.run();
  f.time->advance(1s);
  EXPECT_DOUBLE_EQ(position(*f.shared), 4.0);
  // The same speed again changes nothing.
  set_speed(*f.shared, 2);
  // Still one above g, which is the first change's step.
  EXPECT_EQ(f.clock().generation, g + 1);
  // Paused, only the speed is stored.
  pause(*f.shared);
  set_speed(*f.shared, 1);
  EXPECT_EQ(f.clock().generation, g + 1);
  EXPECT_EQ(f.clock().speed, 1);
}

TEST(PlayAndPause, FollowThePlayAndPauseRules) {
  ClockFixture empty({});
  play(*empty.shared);
  EXPECT_FALSE(empty.clock().playing) << "an empty timeline stays paused";

  ClockFixture f({piece("/v/a.mp4", 0, 10)});
  play(*f.shared);
  EXPECT_DOUBLE_EQ(position(*f.shared), 0) << "not running until the threads start it";
  f.run();
  f.time->advance(3s);
  EXPECT_DOUBLE_EQ(position(*f.shared), 3);
  const uint64_t g = f.clock().generation;
  pause(*f.shared);
  f.time->advance(3s);
  EXPECT_DOUBLE_EQ(position(*f.shared), 3);
  play(*f.shared);
  EXPECT_EQ(f.clock().generation, g) << "resuming keeps the generation";
  // No run() was needed after the pause: the kept generation goes on from 3, and 30 more seconds
  // would reach 33 but are held at the end, 10.
  f.time->advance(30s);
  EXPECT_DOUBLE_EQ(position(*f.shared), 10) << "never past the end";
  // After the end, play starts again at 0 with a new generation.
  {
    // The end is set by hand, in a block of its own so that the lock is released before play()
    // needs it.
    auto c = f.shared->clock.lock();
    c->playing = false;
    c->ended = true;
    c->base = 10;
  }
  play(*f.shared);
  EXPECT_TRUE(f.clock().playing);
  EXPECT_FALSE(f.clock().ended);
  EXPECT_EQ(f.clock().base, 0);
  EXPECT_EQ(f.clock().generation, g + 1);
}

// A sound clock is taken only for the current generation and only once the threads have started
// it. The other two answers leave the reset uncalled, which is why its count is still 1 after
// three calls.
TEST(AttachSoundClock, AttachesOnlyARunningClockOfItsGeneration) {
  ClockFixture f({piece("/v/a.mp4", 0, 10)});
  f.shared->clock.lock()->has_sound = true;
  play(*f.shared);
  const uint64_t g = f.clock().generation;
  auto device = std::make_shared<SoundClock>();
  int resets = 0;
  auto reset = [&] { ++resets; };
  EXPECT_EQ(attach_sound_clock(*f.shared, device, g + 1, 48000, reset), AttachResult::OtherGeneration);
  EXPECT_EQ(attach_sound_clock(*f.shared, device, g, 48000, reset), AttachResult::NotYet);
  f.run();
  EXPECT_EQ(attach_sound_clock(*f.shared, device, g, 48000, reset), AttachResult::Attached);
  EXPECT_EQ(resets, 1);
  EXPECT_EQ(f.clock().sound_state, SoundClockState::live);
  EXPECT_EQ(f.clock().sound, device);
  {
    // 24000 frames at 48000 per second are 0.5 s. Between callbacks the position runs on with the
    // time, but by no more than the last buffer: 5 ms later it is 0.505, and a second later it
    // stands at 0.52, because the device has not been heard to take more sound.
    std::lock_guard l(device->m);
    device->frames_played = 24000;
    device->last_buffer = 0.02;
    device->last_callback = f.time->now();
  }
  f.time->advance(5ms);
  EXPECT_DOUBLE_EQ(position(*f.shared), 0.505) << "half a second played, 5 ms into the last chunk";
  f.time->advance(1s);
  EXPECT_DOUBLE_EQ(position(*f.shared), 0.52) << "never further than the chunk";
}

// With sound, the manual time alone moves nothing: after the seek and 2 s the position is still
// the base, 4. Once the sound clock is live, its 48000 frames add one second. Pausing stores that
// 5 as the base and drops the sound clock, so the position no longer depends on the device.
TEST(PlayAndPause, WithSoundThePositionWaitsForTheSoundClock) {
  ClockFixture f({piece("/v/a.mp4", 0, 10)});
  f.shared->clock.lock()->has_sound = true;
  play(*f.shared);
  seek(*f.shared, 4);
  f.run();
  f.time->advance(2s);
  EXPECT_DOUBLE_EQ(position(*f.shared), 4) << "a fresh sound clock reads 0";
  EXPECT_EQ(f.clock().sound_state, SoundClockState::fresh);
  // The device has played one second at 48 kHz.
  {
    auto c = f.shared->clock.lock();
    c->sound_rate = 48000;
    c->sound_state = SoundClockState::live;
    std::lock_guard l(c->sound->m);
    c->sound->frames_played = 48000;
  }
  EXPECT_DOUBLE_EQ(position(*f.shared), 5);
  pause(*f.shared);
  EXPECT_EQ(f.clock().sound_state, SoundClockState::none);
  EXPECT_DOUBLE_EQ(f.clock().base, 5);
}

// The playhead is at 8 s when the timeline is replaced. If the piece under it is the same and
// still reaches that far, the generation stays and play goes on undisturbed. A timeline of 5 s
// pulls the base back to its end, another file keeps 8 but starts a new generation, and an empty
// timeline goes to 0 and stops playing.
TEST(SetPlayTimeline, KeepsThePieceUnderThePlayheadOrReAnchors) {
  auto grown = [](double length) { return std::vector<PlayPiece>{piece("/f/a.mkv", 0, length)}; };
  struct Case {
    const char* name;
    std::vector<PlayPiece> next;
    bool new_generation;
    double base;
  } cases[] = {
      {"the download grew", grown(30), false, 0},
      {"the same timeline", grown(20), false, 0},
      {"a shorter one", grown(5), true, 5},
      {"another file", {piece("/f/b.mkv", 0, 20)}, true, 8},
      {"an empty one", {}, true, 0},
  };
  for (auto& c : cases) {
    ClockFixture f(grown(20));
    play(*f.shared);
    f.run();
    f.time->advance(8s);
    const uint64_t g = f.clock().generation;
    set_play_timeline(f.shared, c.next);
    EXPECT_EQ(f.clock().generation, c.new_generation ? g + 1 : g) << c.name;
    // A new generation has not been started yet, so its base is what tells where it will begin; a
    // kept one is still running and is asked for its position.
    if (c.new_generation) {
      EXPECT_DOUBLE_EQ(f.clock().base, c.base) << c.name;
    } else {
      EXPECT_DOUBLE_EQ(position(*f.shared), 8) << c.name;
    }
    EXPECT_EQ(f.clock().playing, !c.next.empty()) << c.name;
  }
}

// Growing from 20 to 35 clears the end but does not start playing. The base stays at 20, where the
// new footage begins, rather than going back to 0 as play() does on an ended player.
TEST(SetPlayTimeline, AnEndedPlayerUnEndsAtTheOldEndWhenTheTimelineGoesFurther) {
  ClockFixture f({piece("/f/a.mkv", 0, 20)});
  {
    auto c = f.shared->clock.lock();
    c->ended = true;
    c->base = 20;
  }
  set_play_timeline(f.shared, {piece("/f/a.mkv", 0, 20)});
  EXPECT_TRUE(f.clock().ended) << "nothing further to play";
  set_play_timeline(f.shared, {piece("/f/a.mkv", 0, 35)});
  EXPECT_FALSE(f.clock().ended);
  EXPECT_FALSE(f.clock().playing);
  EXPECT_DOUBLE_EQ(f.clock().base, 20);
}

TEST(SetFootageMode, StoresTheFlagAndReAnchorsAtThePosition) {
  ClockFixture f({piece("/f/a.mkv", 0, 20)});
  play(*f.shared);
  f.run();
  f.time->advance(6s);
  const uint64_t g = f.clock().generation;
  set_footage_mode(*f.shared, true);
  EXPECT_TRUE(f.shared->footage_mode);
  EXPECT_EQ(f.clock().generation, g + 1);
  EXPECT_DOUBLE_EQ(f.clock().base, 6);
  // The clock stands at 6 until the new generation is started.
  EXPECT_FALSE(f.clock().running);
}

TEST(WaitUntil, AnswersWhenTheTimeComesOrTheGenerationMoves) {
  ClockFixture f({piece("/f/a.mkv", 0, 20)});
  play(*f.shared);
  f.run();
  const uint64_t g = f.clock().generation;
  // -1 stands for no answer yet; the waiter stores 1 when the time came and 0 when the generation
  // moved.
  std::atomic<int> answer{-1};
  std::thread waiter([&] { answer = wait_until(*f.shared, g, 2.0); });
  f.time->advance(1s);
  EXPECT_EQ(answer, -1);
  // The waiter is a real thread on a manual time, so the time is moved in small steps with a short
  // real sleep between them until it has answered. The position may be past 2.0 by then, hence the
  // check for at least that.
  while (answer == -1) {
    f.time->advance(100ms);
    std::this_thread::sleep_for(1ms);
  }
  waiter.join();
  EXPECT_EQ(answer, 1);
  EXPECT_GE(position(*f.shared), 2.0);

  // An infinite mark is never reached, so only the seek's new generation can end this wait. It
  // makes no difference whether the seek comes before or after the thread begins to wait, as g is
  // out of date either way.
  std::thread stopped([&] { answer = wait_until(*f.shared, g, std::numeric_limits<double>::infinity()); });
  seek(*f.shared, 1);
  stopped.join();
  EXPECT_EQ(answer, 0);
}

// A mark a hair past the playhead (less than a nanosecond, as sums of sound frames give) is
// waited for like any other: the waiter lets go of the clock, so the others can move it.
TEST(WaitUntil, AMarkAHairAheadLetsGoOfTheClockMeanwhile) {
  ClockFixture f({piece("/f/a.mkv", 0, 20)});
  play(*f.shared);
  f.run();
  const uint64_t g = f.clock().generation;
  std::atomic<int> answer{-1};
  std::thread waiter([&] { answer = wait_until(*f.shared, g, 1e-10); });
  // The polling runs on the system clock, because the manual time stands still here and the mark
  // at 1e-10 s cannot be reached until it is advanced.
  const bool free = poll_until(*system_clock(), 10s, 1ms, [&] { return f.shared->clock.try_lock().has_value(); });
  EXPECT_TRUE(free) << "the waiter keeps the clock lock";
  // The flag is set without taking the clock lock, which the waiter would be holding in this case.
  // Without it the join below would hang instead of letting the test fail; the wait then answers
  // 0.
  if (!free) f.shared->closing = true;  // lets the waiter go
  f.time->advance(1ms);
  waiter.join();
  EXPECT_EQ(answer, free ? 1 : 0);
}

// The distance to the mark is held between 1 microsecond and 10 ms. A tiny or negative distance
// still sleeps a little, so the loop does not spin, and 1.5 microseconds become 2. NaN and
// infinity take the longest slice, so such a wait still wakes regularly.
TEST(WaitUntil, SleepsInSlicesOfAtMostTenMillisecondsAndNeverNone) {
  using std::chrono::microseconds;
  struct Case {
    double d;
    std::chrono::nanoseconds want;
  } cases[] = {{1e-12, microseconds(1)},
               {-1, microseconds(1)},
               {0.0000015, microseconds(2)},
               {0.004, microseconds(4000)},
               {0.5, microseconds(10000)},
               {std::nan(""), microseconds(10000)},
               {std::numeric_limits<double>::infinity(), microseconds(10000)}};
  for (const Case& c : cases) EXPECT_EQ(playhead_slice(c.d), c.want) << c.d;
}

}  // namespace
}  // namespace larkspool
