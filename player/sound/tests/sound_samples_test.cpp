/*
 * Checks the conversion of float samples to each device format and the mixing of the stereo ring
 * into a device buffer. mix_frames takes interleaved pairs from the front of the ring, spreads or
 * averages them over the device's channels and fills the remainder with silence. Its result counts
 * only frames that came from the ring. Buffers start with values that are not silence, so an
 * unwritten sample would show.
 */
#include "player/sound/sound_samples.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace larkspool {
namespace {

using F = SampleFormat;

TEST(SoundSamples, EachFormatConvertsAsTheDeviceTakesIt) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  struct Case {
    float v;
    int16_t s16;
    int32_t s32;
    uint16_t u16;
  };
  // Values scale by 32768 or 2147483648, are cut toward zero and held within range: 1.0 would be
  // 32768 in s16 and becomes 32767. The u16 value is the finished s16 plus 32768, so -0.00002
  // gives 32768, not 32767. NaN becomes silence. The lowest s32 is written as a subtraction
  // because 2147483648 does not fit an int.
  const Case cases[] = {
      {0.0f, 0, 0, 32768},
      {0.5f, 16384, 1073741824, 49152},
      {-0.5f, -16384, -1073741824, 16384},
      {1.0f, 32767, 2147483647, 65535},
      {-1.0f, -32768, -2147483647 - 1, 0},
      {-1.0000305f, -32768, -2147483647 - 1, 0},
      {0.99999f, 32767, 2147462144, 65535},
      {-0.00002f, 0, -42949, 32768},  // truncated toward zero
      {nan, 0, 0, 32768},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(SampleTraits<F::s16>::from(c.v), c.s16) << c.v;
    EXPECT_EQ(SampleTraits<F::s32>::from(c.v), c.s32) << c.v;
    EXPECT_EQ(SampleTraits<F::u16>::from(c.v), c.u16) << c.v;
  }
  EXPECT_EQ(SampleTraits<F::f32>::from(0.25f), 0.25f);
  // 0.1f is not exactly 0.1, so the expected value is the same float widened.
  EXPECT_EQ(SampleTraits<F::f64>::from(0.1f), static_cast<double>(0.1f));
}

TEST(SoundSamples, MonoDeviceGetsTheMeanOfBothSides) {
  std::deque<int16_t> ring{32767, -32767, 16384, 16384};
  float out[2] = {9, 9};
  // Two mono frames use up four ring samples: the first pair cancels to 0, the second averages to
  // itself.
  EXPECT_EQ(mix_frames<F::f32>(out, 2, 1, ring, 1.0f), 2u);
  EXPECT_EQ(out[0], 0.0f);
  EXPECT_FLOAT_EQ(out[1], 16384.0f / 32767.0f);
  EXPECT_TRUE(ring.empty());
}

TEST(SoundSamples, SixChannelsGetLeftRightAndSilence) {
  std::deque<int16_t> ring{16384, -16384};
  uint16_t out[6] = {1, 1, 1, 1, 1, 1};
  EXPECT_EQ(mix_frames<F::u16>(out, 1, 6, ring, 1.0f), 1u);
  const uint16_t left = SampleTraits<F::u16>::from(16384.0f / 32767.0f);
  const uint16_t right = SampleTraits<F::u16>::from(-16384.0f / 32767.0f);
  EXPECT_EQ(std::vector<uint16_t>(out, out + 6), (std::vector<uint16_t>{left, right, 32768, 32768, 32768, 32768}));
}

TEST(SoundSamples, ALoneSampleIsDroppedAndAnEmptyRingIsUncountedSilence) {
  std::deque<int16_t> ring{1000, 2000, 3000};
  int16_t out[6] = {7, 7, 7, 7, 7, 7};
  // Three samples make one whole frame. The leftover 3000 is discarded, so a later pair cannot
  // start on the wrong side, and the other two frames are silence outside the count.
  EXPECT_EQ(mix_frames<F::s16>(out, 3, 2, ring, 1.0f), 1u);
  EXPECT_TRUE(ring.empty());
  EXPECT_EQ(out[0], SampleTraits<F::s16>::from(1000.0f / 32767.0f));
  EXPECT_EQ(out[1], SampleTraits<F::s16>::from(2000.0f / 32767.0f));
  EXPECT_EQ(std::vector<int16_t>(out + 2, out + 6), (std::vector<int16_t>{0, 0, 0, 0}));
}

TEST(SoundSamples, VolumeZeroIsSilentButStillCounted) {
  std::deque<int16_t> ring{32767, 32767, -32768, 5};
  double out[4] = {1, 1, 1, 1};
  // Muted frames still leave the ring and are counted, unlike silence written for an empty ring.
  EXPECT_EQ(mix_frames<F::f64>(out, 2, 2, ring, 0.0f), 2u);
  for (double v : out) EXPECT_EQ(std::fabs(v), 0.0);
}

TEST(SoundSamples, SilenceIsEachFormatsOwn) {
  uint16_t u[3] = {1, 2, 3};
  fill_silence<F::u16>(u, 3);
  EXPECT_EQ(std::vector<uint16_t>(u, u + 3), (std::vector<uint16_t>{32768, 32768, 32768}));
  int32_t s[2] = {1, 2};
  fill_silence<F::s32>(s, 2);
  EXPECT_EQ(s[0], 0);
  EXPECT_EQ(s[1], 0);
}

}  // namespace
}  // namespace larkspool
