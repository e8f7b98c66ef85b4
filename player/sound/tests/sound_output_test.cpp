/*
 * Runs the sound output against a fake device, with one manual clock shared by both, so that
 * callbacks fall due only as a test moves time. A typical test queues samples in the ring, turns
 * feeding on, advances the clock and pumps the fake, which runs the callbacks that are due. It
 * then compares what the device heard, what the ring still holds and what the sound clock reads.
 * Other tests cover failed opens, stream errors and an output opened while the last one is
 * closing.
 */
#include "player/sound/sound_output.h"
#include "player/sound/tests/ring_size.h"

#include <gtest/gtest.h>

#include "core/error.h"
#include "player/sound/fake/fake_sound.h"
#include "player/sound/sound_samples.h"

namespace larkspool {
namespace {

using std::chrono::milliseconds;
using testing::FakeSound;
using testing::FakeSoundOptions;
using F = SampleFormat;

// Samples are interleaved left and right, so {100, -100} queued 480 times is 480 frames but 960
// ring entries. The lock is needed because the ring is shared with the output's callback.
void queue(SoundOutput& out, std::initializer_list<int16_t> samples, size_t times = 1) {
  std::lock_guard held(out.shared->ring_mutex);
  for (size_t i = 0; i < times; ++i) out.shared->ring.insert(out.shared->ring.end(), samples);
}
using testing::ring_size;

// Member order matters: `time` must exist before `fake` and `out` are built on it, and `out`,
// declared last, is destroyed first, while the fake device is still there.
struct Paced {
  std::shared_ptr<ManualClock> time = std::make_shared<ManualClock>();
  FakeSound fake;
  std::optional<SoundOutput> out;
  explicit Paced(FakeSoundOptions options = {}) : fake(time, std::move(options)) {
    out = open_sound_output(fake.opener(), time);
  }
};

TEST(SoundOutput, OpensTheChosenConfigurationAndStartsPlaying) {
  FakeSoundOptions options;
  options.ranges = {{1, 8000, 96000, F::s16}, {2, 8000, 96000, F::s16}};
  Paced p(options);
  ASSERT_TRUE(p.out);
  EXPECT_EQ(p.out->rate, 48000u);
  EXPECT_EQ(p.out->channels, 2);
  EXPECT_EQ(p.fake.seen().config, (SoundConfig{2, 48000, F::s16}));
  EXPECT_TRUE(p.fake.seen().playing);
  EXPECT_EQ(open_sound_outputs(), 1);
  // Destroying the output must both close the device and take it off the count of open outputs.
  p.out.reset();
  EXPECT_FALSE(p.fake.seen().open);
  EXPECT_EQ(open_sound_outputs(), 0);
}

TEST(SoundOutput, FailsQuietlyWithoutAUsableDevice) {
  struct Case {
    const char* name;
    std::vector<SoundRange> ranges;
  };
  const Case cases[] = {{"no range", {}}, {"a format we cannot write", {{2, 8000, 48000, F::other}}}};
  for (const Case& c : cases) {
    FakeSoundOptions options;
    options.ranges = c.ranges;
    ::testing::internal::CaptureStderr();
    // The constructor does the opening, so the capture around it shows that a failed open prints
    // nothing.
    Paced p(options);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "") << c.name;
    EXPECT_FALSE(p.out) << c.name;
    EXPECT_FALSE(p.fake.seen().open) << c.name;
  }
  auto time = std::make_shared<ManualClock>();
  // An opener that throws must end in an empty result like the other failures, with the exception
  // kept inside and no output left counted.
  EXPECT_FALSE(open_sound_output([]() -> std::unique_ptr<SoundDevice> { throw Error("no card"); }, time));
  EXPECT_EQ(open_sound_outputs(), 0);
}

// A fake period of 480 frames at 48000 Hz is 10 ms; the first callback comes at the start.
TEST(SoundOutput, PlaysSilenceAndKeepsTheRingUntilFed) {
  FakeSoundOptions options;
  options.ranges = {{2, 8000, 48000, F::u16}};
  Paced p(options);
  ASSERT_TRUE(p.out);
  queue(*p.out, {100, -100}, 480);
  p.time->advance(milliseconds(100));
  // One callback at the start and ten more in 100 ms. With feeding off, none of them takes from
  // the ring, so all 960 samples remain and the clock stays at 0.
  EXPECT_EQ(p.fake.pump(), 11u);
  EXPECT_EQ(ring_size(*p.out), 960u);
  EXPECT_EQ(sound_clock(*p.out->shared->clock, 48000, p.time->now()), 0.0);
  EXPECT_EQ(p.fake.seen().callbacks, 11u);
}

// The 1200 frames last two and a half periods: callbacks take 480, 480 and 240 frames. After the
// first, 720 frames or 1440 samples are left. The clock trails by the period just handed over, so
// it reads 0 at the first of these callbacks and 0.01 at the second.
TEST(SoundOutput, FeedingPacesTheRingAndTheClockFollowsWhatIsHeard) {
  Paced p;
  ASSERT_TRUE(p.out);
  EXPECT_EQ(p.fake.pump(), 1u);        // the start, before feeding: silence
  queue(*p.out, {1000, -1000}, 1200);  // 25 ms
  p.out->shared->feeding = true;
  SoundClock& clock = *p.out->shared->clock;
  p.time->advance(milliseconds(10));
  EXPECT_EQ(p.fake.pump(), 1u);
  EXPECT_EQ(ring_size(*p.out), 2 * 720u);
  EXPECT_DOUBLE_EQ(sound_clock(clock, 48000, p.time->now()), 0.0);  // its first frame is being heard now
  p.time->advance(milliseconds(4));
  EXPECT_EQ(p.fake.pump(), 0u);
  EXPECT_DOUBLE_EQ(sound_clock(clock, 48000, p.time->now()), 0.004);
  p.time->advance(milliseconds(6));
  EXPECT_EQ(p.fake.pump(), 1u);
  EXPECT_DOUBLE_EQ(sound_clock(clock, 48000, p.time->now()), 0.01);
  p.time->advance(milliseconds(10));
  EXPECT_EQ(p.fake.pump(), 1u);  // only 240 frames left: the rest of the period is silence
  EXPECT_EQ(ring_size(*p.out), 0u);
  p.time->advance(milliseconds(100));
  EXPECT_EQ(p.fake.pump(), 10u);
  // Stopped once the sound ran out, one callback's worth on, as the clock's reach allows.
  EXPECT_DOUBLE_EQ(sound_clock(clock, 48000, p.time->now()), 0.03);

  std::vector<int16_t> heard = p.fake.seen().heard;
  // The pumps ran 1 + 1 + 0 + 1 + 1 + 10 = 14 callbacks, each of 480 stereo frames or 960 samples.
  ASSERT_EQ(heard.size(), 14u * 960u);
  // Ring samples are divided by 32767 and then converted to the device's format, so the expected
  // value goes the same way instead of being written as 1000.
  const int16_t loud = SampleTraits<F::s16>::from(1000.0f / 32767.0f);
  size_t sounding = 0;
  // Counts whole frames, two samples a step, starting after the 960 silent samples of the callback
  // that came before feeding.
  for (size_t i = 960; i < heard.size(); i += 2) sounding += heard[i] == loud && heard[i + 1] == -loud;
  EXPECT_EQ(sounding, 1200u);
  EXPECT_EQ(heard[960 + 2 * 1200], 0);
}

TEST(SoundOutput, TheVolumeCellIsReadEachCallback) {
  Paced p;
  ASSERT_TRUE(p.out);
  queue(*p.out, {16384, 16384}, 960);
  p.out->shared->feeding = true;
  p.fake.pump();
  // Storing into the shared cell is all it takes: the first period was already mixed at full
  // volume, and the second, from sample 960 on, comes out at half.
  p.out->shared->volume->store(0.5f);
  p.time->advance(milliseconds(10));
  p.fake.pump();
  std::vector<int16_t> heard = p.fake.seen().heard;
  ASSERT_EQ(heard.size(), 2u * 960u);
  EXPECT_EQ(heard[0], SampleTraits<F::s16>::from(16384.0f / 32767.0f));
  EXPECT_EQ(heard[960], SampleTraits<F::s16>::from(16384.0f / 32767.0f * 0.5f));
}

TEST(SoundOutput, UnderrunsAreCountedAndOtherErrorsPrinted) {
  Paced p;
  ASSERT_TRUE(p.out);
  p.fake.report({StreamError::Kind::xrun, "buffer underrun"});
  p.fake.report({StreamError::Kind::xrun, "buffer underrun"});
  ::testing::internal::CaptureStderr();
  p.fake.report({StreamError::Kind::other, "the device went away"});
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "sound: the device went away\n");
  EXPECT_EQ(p.out->shared->underruns.load(), 2u);
}

// A closed player's output may still be closing when the next player opens one: on a device
// only one stream may hold, opening beside it fails and the new player stays silent.
TEST(SoundOutput, WaitsForTheLastOutputToLetGoOfTheDevice) {
  // The fake admits one stream at a time and takes 300 ms to close, so the second open succeeds
  // only if it waits for the first to finish.
  FakeSoundOptions options;
  options.exclusive = true;
  options.close_time = milliseconds(300);
  auto time = std::make_shared<ManualClock>();
  FakeSound fake(time, options);
  auto first = open_sound_output(fake.opener(), time);
  ASSERT_TRUE(first);
  std::thread closing([&] { first.reset(); });
  // Waits until the first stream has stopped playing, so that its close is under way before the
  // second open begins; otherwise the two might not overlap.
  ASSERT_TRUE(fake.wait_for(milliseconds(10000), [](const FakeSound::Seen& s) { return !s.playing; }));
  auto second = open_sound_output(fake.opener(), time, std::chrono::seconds(20));
  closing.join();
  EXPECT_TRUE(second);
  EXPECT_EQ(fake.seen().opens, 2);
}

}  // namespace
}  // namespace larkspool
