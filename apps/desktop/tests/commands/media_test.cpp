/*
 * Runs the media commands against a real library and small generated files, checking both the
 * answers and what is left behind. A test points a listed VOD at a file by writing source_path
 * straight into its row, then calls the command with the fixture's state; until then the VOD has
 * no file. Frame rates end up in the row's fps columns and peaks in a file under the storage
 * folder, so the checks read those places too.
 */
#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "apps/desktop/commands/media/media.h"
#include "apps/desktop/tests/app_state_fixture.h"
#include "core/files.h"
#include "core/media/tests/media_test_util.h"

using namespace larkspool::desktop;
using larkspool::Json;
using larkspool::testing::make_fixture;
namespace fs = std::filesystem;

namespace {

struct MediaCommands : larkspool::desktop::testing::AppStateTest {
  int64_t vod = add_listed_vod();

  void use_file(int64_t on, const fs::path& file) {
    lib.prepare("UPDATE vods SET source_path = ?2 WHERE id = ?1").bind_all(on, file.string()).run();
  }
  // The rate is part of the file name, so videos of different rates in one folder stay apart.
  fs::path video(double fps = 25) {
    return make_fixture(
        dir.path() / ("video" + std::to_string(fps) + ".mp4"),
        {"-f", "lavfi", "-i", "testsrc=size=320x240:rate=" + larkspool::json_number(fps) + ":duration=2", "-pix_fmt",
         "yuv420p"});
  }
  fs::path tone() {
    return make_fixture(dir.path() / "tone.wav", {"-f", "lavfi", "-i", "sine=frequency=440:duration=1"});
  }
  std::string fps_columns() { return rows("SELECT fps_num, fps_den FROM vods WHERE id = " + std::to_string(vod)); }
};

}  // namespace

TEST(FrameRateFraction, KeepsTheFractionsRatesAreMadeOf) {
  using F = std::optional<std::pair<uint32_t, uint32_t>>;
  struct Case {
    double rate;
    F fraction;
  };
  // A rate that isn't whole or a multiple of 1/1001 is kept in thousandths: 12.5 gives 12500/1000.
  // A third has no exact form there and gives nothing, as does 100000 or more.
  std::vector<Case> cases = {
      {25, F{{25, 1}}},
      {30000.0 / 1001, F{{30000, 1001}}},
      {24000.0 / 1001, F{{24000, 1001}}},
      {60000.0 / 1001, F{{60000, 1001}}},
      {12.5, F{{12500, 1000}}},
      {29.97, F{{29970, 1000}}},
      {1.0 / 3, std::nullopt},
      {99999, F{{99999, 1}}},
      {100000, std::nullopt},
      {100001, std::nullopt},
      {0, std::nullopt},
      {-25, std::nullopt},
      {std::nan(""), std::nullopt},
      {std::numeric_limits<double>::infinity(), std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(frame_rate_fraction(c.rate), c.fraction) << c.rate;
}

TEST_F(MediaCommands, AFrameIsAJpegOrNothing) {
  double nan = std::nan("");
  EXPECT_TRUE(cmd_frame(*state, vod, nan).data.empty());  // no file: the time isn't looked at
  use_file(vod, video());
  EXPECT_EQ(larkspool::testing::error_of([&] { cmd_frame(*state, vod, nan); }), "Not a time in the video.");
  std::string jpeg = cmd_frame(*state, vod, 1).data;
  ASSERT_GE(jpeg.size(), 3u);
  EXPECT_EQ(jpeg.substr(0, 3), "\xFF\xD8\xFF");
  // A time before the start still gives a picture, while one past the 2 s video gives empty data,
  // not an error.
  EXPECT_FALSE(cmd_frame(*state, vod, -3).data.empty());
  EXPECT_TRUE(cmd_frame(*state, vod, 100).data.empty());  // past the end
}

TEST_F(MediaCommands, TheFrameRateIsAnsweredAndKept) {
  EXPECT_EQ(cmd_frame_rate(*state, vod), nullptr);
  use_file(vod, video(12.5));
  EXPECT_EQ(cmd_frame_rate(*state, vod), 12.5);
  EXPECT_EQ(fps_columns(), "12500|1000\n");
  use_file(vod, tone());
  EXPECT_EQ(cmd_frame_rate(*state, vod), nullptr);
  // The 12500|1000 kept from the video must not outlive the change to a file with no picture.
  EXPECT_EQ(fps_columns(), "~|~\n");
}

TEST_F(MediaCommands, PeaksAreMadeOnceAndThenReadFromTheirFile) {
  EXPECT_TRUE(cmd_peaks(*state, vod).data.empty());
  EXPECT_FALSE(fs::exists(folders.storage / "peaks"));
  fs::path sound = tone();
  use_file(vod, sound);
  std::string levels = cmd_peaks(*state, vod).data;
  EXPECT_EQ(levels.size(), 10u);  // one a tenth of a second
  EXPECT_EQ(larkspool::read_file(folders.storage / "peaks" / (std::to_string(vod) + ".peaks")), levels);
  // With the sound gone, the same levels can only come from what the first call stored.
  fs::remove(sound);
  EXPECT_EQ(cmd_peaks(*state, vod).data, levels);

  int64_t silent = add_listed_vod();
  use_file(silent, make_fixture(dir.path() / "silent.mp4",
                                {"-f", "lavfi", "-i", "testsrc=size=64x64:duration=1", "-pix_fmt", "yuv420p"}));
  EXPECT_TRUE(cmd_peaks(*state, silent).data.empty());
  // A video without sound gets a peaks file too, although its answer is empty.
  EXPECT_TRUE(fs::exists(folders.storage / "peaks" / (std::to_string(silent) + ".peaks")));
}

TEST_F(MediaCommands, TheMediaAddressNamesTheServerTokenAndId) {
  state->media_base = "http://127.0.0.1:4567";
  state->media_token = std::string(32, 'a');
  EXPECT_EQ(cmd_media_url(*state, 0), "http://127.0.0.1:4567/" + std::string(32, 'a') + "/0");
  EXPECT_EQ(cmd_media_url(*state, 42), "http://127.0.0.1:4567/" + std::string(32, 'a') + "/42");
}
