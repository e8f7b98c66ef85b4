/*
 * Checks how an output configuration is picked from the ranges a device lists, with the first
 * range standing for the device's default. Rows of ranges and expected results go through
 * choose_sound_config as a parameterized test, where a stereo range is preferred to a default that
 * is not stereo. A second, plain test gives default_sound_config one range at a time and checks
 * the rate alone. Nothing here opens a device.
 */
#include "player/sound/sound_config.h"

#include <gtest/gtest.h>

namespace larkspool {

// gtest finds this through argument-dependent lookup, which does not search unnamed namespaces, so
// it has to stand in SoundConfig's own namespace.
void PrintTo(const SoundConfig& c, std::ostream* os) {
  *os << c.channels << " channels at " << c.rate << " Hz, format " << static_cast<int>(c.format);
}

namespace {

using F = SampleFormat;

// The order of `ranges` matters, as the first is the device's default; `chosen` is empty when no
// configuration can be picked.
struct ConfigCase {
  const char* name;
  std::vector<SoundRange> ranges;
  std::optional<SoundConfig> chosen;
};

void PrintTo(const ConfigCase& c, std::ostream* os) { *os << c.name; }

class ChooseSoundConfig : public ::testing::TestWithParam<ConfigCase> {};

TEST_P(ChooseSoundConfig, FromTheDeviceRanges) {
  EXPECT_EQ(choose_sound_config(GetParam().ranges), GetParam().chosen) << GetParam().name;
}

// With no stereo default, the first stereo range listed wins, even in another format: s32 is taken
// before f32. The default's 48000 is then clamped into that range, giving 32000 for 8000-32000 and
// 88200 for 88200-96000. Without a stereo range the default's channel count stays. Tests are named
// by index because gtest allows no spaces or punctuation in parameter names.
INSTANTIATE_TEST_SUITE_P(
    Devices, ChooseSoundConfig,
    ::testing::Values(
        ConfigCase{
            "stereo default", {{2, 8000, 192000, F::f32}, {1, 8000, 192000, F::s16}}, SoundConfig{2, 48000, F::f32}},
        ConfigCase{"mono default with a stereo range",
                   {{1, 8000, 96000, F::s16}, {2, 8000, 96000, F::s16}},
                   SoundConfig{2, 48000, F::s16}},
        ConfigCase{"mono default, stereo only in another format",
                   {{1, 8000, 48000, F::s16}, {2, 8000, 48000, F::s32}, {2, 8000, 48000, F::f32}},
                   SoundConfig{2, 48000, F::s32}},
        ConfigCase{"mono default, the default rate clamped into the stereo range",
                   {{1, 8000, 96000, F::s16}, {2, 8000, 32000, F::s16}},
                   SoundConfig{2, 32000, F::s16}},
        ConfigCase{"mono default, stereo range above the default rate",
                   {{1, 8000, 48000, F::u16}, {2, 88200, 96000, F::u16}},
                   SoundConfig{2, 88200, F::u16}},
        ConfigCase{"mono only", {{1, 8000, 48000, F::s16}}, SoundConfig{1, 48000, F::s16}},
        ConfigCase{"six channels only", {{6, 8000, 48000, F::s32}}, SoundConfig{6, 48000, F::s32}},
        ConfigCase{"six channels default with a stereo range",
                   {{6, 8000, 48000, F::s32}, {4, 8000, 48000, F::s16}, {2, 44100, 44100, F::f64}},
                   SoundConfig{2, 44100, F::f64}},
        ConfigCase{"six channels at 44100 only", {{6, 44100, 44100, F::s16}}, SoundConfig{6, 44100, F::s16}},
        ConfigCase{"neither common rate: the highest", {{6, 8000, 32000, F::s16}}, SoundConfig{6, 32000, F::s16}},
        ConfigCase{
            "a format we cannot write is still chosen", {{2, 8000, 48000, F::other}}, SoundConfig{2, 48000, F::other}},
        ConfigCase{"no range", {}, std::nullopt}),
    [](const auto& info) { return "case" + std::to_string(info.index); });

struct DefaultCase {
  SoundRange range;
  uint32_t rate;
};

// 8000-22050 contains neither common rate, so its top is taken; 96000-192000 lies above both and
// gives 192000, not its lower end.
TEST(DefaultSoundConfig, PrefersFortyEightThenFortyFourThenTheTop) {
  const DefaultCase cases[] = {
      {{2, 8000, 192000, F::s16}, 48000}, {{2, 44100, 44100, F::s16}, 44100},   {{2, 8000, 44100, F::s16}, 44100},
      {{2, 8000, 22050, F::s16}, 22050},  {{2, 96000, 192000, F::s16}, 192000},
  };
  for (const DefaultCase& c : cases) {
    // The second range would allow 48000 in f32; it must not influence the result, which comes
    // from the first range alone.
    std::optional<SoundConfig> got = default_sound_config({c.range, {2, 8000, 48000, F::f32}});
    ASSERT_TRUE(got);
    EXPECT_EQ(*got, (SoundConfig{2, c.rate, F::s16})) << c.range.min_rate << "-" << c.range.max_rate;
  }
}

}  // namespace
}  // namespace larkspool
