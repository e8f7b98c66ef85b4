#include "player/sound/sound_clock.h"

#include <gtest/gtest.h>

namespace larkspool {
namespace {

using std::chrono::milliseconds;

TEST(SoundClock, MovesWithRealTimeByAtMostTheLastCallback) {
  ManualClock time;
  SoundClock clock;
  EXPECT_EQ(sound_clock(clock, 48000, time.now()), 0.0);
  record_played(clock, 480, 48000, time.now());
  EXPECT_DOUBLE_EQ(sound_clock(clock, 48000, time.now()), 0.01);
  time.advance(milliseconds(4));
  EXPECT_DOUBLE_EQ(sound_clock(clock, 48000, time.now()), 0.014);
  time.advance(milliseconds(6));
  EXPECT_DOUBLE_EQ(sound_clock(clock, 48000, time.now()), 0.02);
  time.advance(milliseconds(40));
  EXPECT_DOUBLE_EQ(sound_clock(clock, 48000, time.now()), 0.02);
  reset_sound_clock(clock);
  EXPECT_EQ(sound_clock(clock, 48000, time.now()), 0.0);
  time.advance(milliseconds(40));
  EXPECT_EQ(sound_clock(clock, 48000, time.now()), 0.0);
}

// What the device still holds is not heard yet: with a device that holds 100 ms, a clock
// that ignored it would run 100 ms ahead of the sound.
TEST(SoundClock, LeavesOutWhatTheDeviceStillHolds) {
  ManualClock time;
  SoundClock clock;
  record_played(clock, 480, 48000, time.now(), 480 + 4800);  // 100 ms of silence queued ahead of it
  EXPECT_EQ(sound_clock(clock, 48000, time.now()), 0.0);
  time.advance(milliseconds(10));
  EXPECT_EQ(sound_clock(clock, 48000, time.now()), 0.0);
  for (int i = 1; i <= 20; ++i) record_played(clock, 480, 48000, time.now(), 480 + 4800);  // 210 ms handed over
  EXPECT_DOUBLE_EQ(sound_clock(clock, 48000, time.now()), 0.1);
  time.advance(milliseconds(5));
  EXPECT_DOUBLE_EQ(sound_clock(clock, 48000, time.now()), 0.105);
  time.advance(milliseconds(50));  // the device plays on through what it holds
  EXPECT_DOUBLE_EQ(sound_clock(clock, 48000, time.now()), 0.155);
  time.advance(milliseconds(1000));  // and then one callback's worth, as without a device buffer
  EXPECT_DOUBLE_EQ(sound_clock(clock, 48000, time.now()), 0.22);
}

}  // namespace
}  // namespace larkspool
