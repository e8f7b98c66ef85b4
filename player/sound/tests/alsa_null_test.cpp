// The ALSA layer against ALSA's null device, chosen by a test HOME's .asoundrc: it opens,
// writes and closes for real. The null device takes anything at once, so these are no
// tests of timing beyond the layer's own pacing.
#include <gtest/gtest.h>

#include <filesystem>

#include "player/sound/alsa_device.h"
#include "player/sound/sound_output.h"
#include "player/sound/tests/ring_size.h"
#include "tests/support/scoped_env.h"
#include "tests/support/temp_dir.h"

namespace larkspool {
namespace {

using std::chrono::milliseconds;
using testing::ScopedEnv;
using testing::TempDir;

class AlsaNull : public ::testing::Test {
protected:
  AlsaNull() {
    std::filesystem::copy_file(std::filesystem::path(LARKSPOOL_SOURCE_DIR) / "tests/support/alsa-null.conf",
                               home_ / ".asoundrc");
  }
  TempDir home_;
  ScopedEnv home_env_{"HOME", home_.path().string()};
  ScopedEnv config_{"ALSA_CONFIG_PATH", std::nullopt};
  ScopedEnv xdg_{"XDG_CONFIG_HOME", std::nullopt};
};

using testing::ring_size;

TEST_F(AlsaNull, ListsStereoSixteenBitAmongItsRanges) {
  std::unique_ptr<SoundDevice> device = open_alsa_device("default");
  std::vector<SoundRange> ranges = device->output_ranges();
  bool stereo = false;
  for (const SoundRange& r : ranges)
    stereo |= r.channels == 2 && r.format == SampleFormat::s16 && r.min_rate <= 48000 && 48000 <= r.max_rate;
  EXPECT_TRUE(stereo) << ranges.size() << " ranges";
}

TEST_F(AlsaNull, PlaysTheRingAtTheStreamsPaceAndClosesTheDevice) {
  auto out = open_sound_output();
  ASSERT_TRUE(out);
  EXPECT_EQ(out->rate, 48000u);
  EXPECT_EQ(out->channels, 2);
  {
    std::lock_guard held(out->shared->ring_mutex);
    out->shared->ring.assign(2 * 9600, 1000);  // 200 ms
  }
  auto start = std::chrono::steady_clock::now();
  out->shared->feeding = true;
  ASSERT_TRUE(
      poll_until(*system_clock(), std::chrono::seconds(30), milliseconds(5), [&] { return ring_size(*out) == 0; }));
  auto took = std::chrono::steady_clock::now() - start;
  // The null device does not pace; the layer does, or the ring would be gone at once.
  EXPECT_GE(took, milliseconds(150));
  {
    std::lock_guard held(out->shared->clock->m);
    EXPECT_EQ(out->shared->clock->frames_played, 9600u);
  }
  EXPECT_EQ(out->shared->underruns.load(), 0u);

  // The null device cannot pause; the layer's pause still holds and playing again goes on.
  out->stream->pause();
  {
    std::lock_guard held(out->shared->ring_mutex);
    out->shared->ring.assign(2 * 4800, 1000);
  }
  out->stream->play();
  ASSERT_TRUE(
      poll_until(*system_clock(), std::chrono::seconds(30), milliseconds(5), [&] { return ring_size(*out) == 0; }));
  out.reset();
  EXPECT_EQ(open_sound_outputs(), 0);
  // The device is free again.
  EXPECT_TRUE(open_sound_output());
}

}  // namespace
}  // namespace larkspool
