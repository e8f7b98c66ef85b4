#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>

#include "core/media/tests/media_test_util.h"
#include "core/storyboard/maker.h"
#include "tests/support/temp_dir.h"

namespace larkspool {
namespace {
namespace fs = std::filesystem;
using testing::error_of;

// Collects the argument after each occurrence of the flag, in order, so a flag given once per
// input yields one value per input. A flag in last place has no value and is passed over.
std::vector<std::string> values_after(const Command& c, const std::string& flag) {
  std::vector<std::string> out;
  for (size_t i = 0; i + 1 < c.args.size(); ++i)
    if (c.args[i] == flag) out.push_back(c.args[i + 1]);
  return out;
}

TEST(StoryboardMaker, OneInputPerTimeAndOneChainEach) {
  Command c = storyboard_frames_command("/bin/ffmpeg", "/v/a.mp4", 160, 90, {0, 10, 20});
  EXPECT_EQ(values_after(c, "-ss"), (std::vector<std::string>{"0.000000", "10.000000", "20.000000"}));
  EXPECT_EQ(values_after(c, "-i").size(), 3u);
  EXPECT_EQ(values_after(c, "-codec_whitelist").front(), std::string(VIDEO_DECODERS));
  EXPECT_EQ(values_after(c, "-protocol_whitelist").front(), "file");
  EXPECT_EQ(std::vector<std::string>(c.args.begin(), c.args.begin() + 4),
            (std::vector<std::string>{"-hide_banner", "-nostdin", "-loglevel", "info"}));
  EXPECT_EQ(values_after(c, "-filter_complex").front(),
            "[0:v:0]trim=end_frame=1,showinfo,scale=160:90,setpts=0/TB[v0];"
            "[1:v:0]trim=end_frame=1,showinfo,scale=160:90,setpts=1/TB[v1];"
            "[2:v:0]trim=end_frame=1,showinfo,scale=160:90,setpts=2/TB[v2];"
            "[v0][v1][v2]interleave=nb_inputs=3[out]");
  // The output options have to come after the inputs, with the output itself last; these are the
  // final 15 arguments.
  std::vector<std::string> tail(c.args.end() - 15, c.args.end());
  EXPECT_EQ(tail,
            (std::vector<std::string>{"-map", "[out]", "-fps_mode", "passthrough", "-filter_complex_threads", "1",
                                      "-threads", "1", "-c:v", "mjpeg", "-q:v", "5", "-f", "image2pipe", "pipe:1"}));
}

TEST(StoryboardMaker, ATransportStreamSeeksFiveSecondsBackAndKeepsTheLastKeyFrame) {
  // The upper-case extension shows that case doesn't matter. For 3 the seek stops at 0 and the
  // trim ends at 3.001; for 12 it is 7 and 5.001.
  Command c = storyboard_frames_command("/bin/ffmpeg", "/v/REC.TS", 50, 90, {3, 12});
  EXPECT_EQ(values_after(c, "-ss"), (std::vector<std::string>{"0.000000", "7.000000"}));
  EXPECT_EQ(values_after(c, "-filter_complex").front(),
            "[0:v:0]trim=end=3.001000,showinfo,reverse,trim=end_frame=1,scale=50:90,setpts=0/TB[v0];"
            "[1:v:0]trim=end=5.001000,showinfo,reverse,trim=end_frame=1,scale=50:90,setpts=1/TB[v1];"
            "[v0][v1]interleave=nb_inputs=2[out]");
}

TEST(StoryboardMaker, ShowinfoLinesGiveEachInputItsTime) {
  std::string err =
      "[Parsed_showinfo_1 @ 0x1] n:   0 pts:   0 pts_time:-0.4 duration:1\r\n"
      "[Parsed_showinfo_5 @ 0x2] n:   0 pts:   0 pts_time:0.25 duration:1\n"
      "[Parsed_showinfo_3 @ 0x2] n:   0 pts:   0 pts_time:9 duration:1\n"   // not a showinfo of ours
      "[Parsed_showinfo_13 @ 0x2] n:   0 pts:   0 pts_time:9 duration:1\n"  // past the inputs
      "[Parsed_showinfo_9 @ 0x3] pts_time:1 no frame number\n"
      "[Parsed_showinfo_x @ 0x3] n: 0 pts_time:1\n";
  // With 4 filters per input, number 1 is input 0 (10 - 0.4 = 9.6) and 5 is input 1 (20 + 0.25).
  // Number 9 would be input 2, but its line has no frame number, so that entry stays empty.
  auto t = showinfo_times(err, {10, 20, 30}, false);
  EXPECT_EQ(t, (std::vector<std::optional<double>>{9.6, 20.25, std::nullopt}));
  std::string ts =
      "[Parsed_showinfo_1 @ 0x1] n:0 pts_time:1.0000004\n"
      "[Parsed_showinfo_1 @ 0x1] n:1 pts_time:3.5\n"
      "[Parsed_showinfo_1 @ 0x1] n:2 pts_time:2\n";
  // The three lines give 3, 5.5 and 4 after adding the seek of 2. The largest wins, not the last.
  EXPECT_EQ(showinfo_times(ts, {2}, true), (std::vector<std::optional<double>>{5.5}));
  // 3.0000004 is rounded to whole microseconds, giving exactly 3.
  EXPECT_EQ(showinfo_times("[Parsed_showinfo_1 @ 0] n:0 pts_time:1.0000004\n", {2}, true),
            (std::vector<std::optional<double>>{3.0}));
}

// Each segment length includes its own two bytes, so 4 covers two bytes of content and 2 covers
// none. The explicit 12 is needed because the literal contains zero bytes, which would otherwise
// end it early.
std::string jpeg(std::string scan) {
  // SOI, an APP0 segment of 4 bytes, SOS of 2, entropy data with stuffing and a restart, EOI.
  return std::string("\xFF\xD8\xFF\xE0\x00\x04\xAB\xCD\xFF\xDA\x00\x02", 12) + scan + "\xFF\xD9";
}

TEST(StoryboardMaker, CutsWholeJpegsAndStopsAtAnythingElse) {
  // The first scan holds FF 00 and FF D3, neither of which may end the picture.
  std::string a = jpeg(std::string("\x01\xFF\x00\x02\xFF\xD3\x03", 7)), b = jpeg("zz");
  std::string both = a + b, cut = a + b.substr(0, b.size() - 1), tail = a + "junk", head = "junk" + a;
  auto two = cut_jpegs(both);
  ASSERT_EQ(two.size(), 2u);
  EXPECT_EQ(two[0], a);
  EXPECT_EQ(two[1], b);
  // Without its final byte the second picture is not whole, and only the first is returned.
  EXPECT_EQ(cut_jpegs(cut).size(), 1u);
  EXPECT_EQ(cut_jpegs(tail).size(), 1u);
  // Nothing is searched for: bytes that don't begin with a picture give none, even if one follows.
  EXPECT_TRUE(cut_jpegs(head).empty());
}

TEST(StoryboardMaker, LastLineIsTheLastThatIsNotBlank) {
  EXPECT_EQ(last_line("one\ntwo\r\n  \n"), "two");
  EXPECT_EQ(last_line(""), "");
}

// The scripts ignore their arguments, so v.mp4 need not exist.
TEST(StoryboardMaker, PicturesAndTimesThatDoNotPairFail) {
  testing::TempDir dir;
  std::string one = jpeg("a");
  fs::path pic = dir / "p.jpg";
  std::ofstream(pic, std::ios::binary) << one << one;
  // Numbers 1, 5 and 9 are the showinfo filters of three inputs, so three times meet the two
  // pictures in the file.
  fs::path ffmpeg = testing::write_script(
      dir / "ffmpeg",
      "for i in 1 5 9; do echo \"[Parsed_showinfo_$i @ 0] n:0 pts_time:0\" >&2; done\ncat '" + pic.string() + "'\n");
  EXPECT_EQ(error_of([&] {
              make_storyboard_frames(ffmpeg, dir / "v.mp4", 160, 90, {0, 10, 20});
            }),
            "ffmpeg gave 2 frames for 3 found");
  // The message must carry the second line, not the first, and the exit code is what makes the run
  // fail.
  fs::path failing = testing::write_script(dir / "ffmpeg2", "echo first >&2\necho 'v.mp4: No such file' >&2\nexit 1\n");
  EXPECT_EQ(error_of([&] { make_storyboard_frames(failing, dir / "v.mp4", 160, 90, {0}); }),
            "ffmpeg couldn't read its frames: v.mp4: No such file");
}

TEST(StoryboardMaker, RealRunGivesKeyFramesAtTheirTimesAndNoneLaterThanTheEnd) {
  testing::TempDir dir;
  // At 10 frames a second, a key frame every 20 frames falls every 2 s; turning off scene-cut
  // detection keeps extra ones from appearing in between.
  fs::path v =
      testing::make_fixture(dir / "v.mp4", {"-f", "lavfi", "-i", "testsrc=size=320x240:rate=10:duration=12", "-c:v",
                                            "libx264", "-g", "20", "-sc_threshold", "0", "-pix_fmt", "yuv420p"});
  auto got = make_storyboard_frames(testing::real_ffmpeg(), v, 120, 90, {0, 4.5, 8, 30});
  ASSERT_EQ(got.size(), 4u);
  for (size_t i = 0; i < 3; ++i) {
    // Stops the test before an empty entry is dereferenced.
    ASSERT_TRUE(got[i]) << i;
    EXPECT_EQ(got[i]->jpeg.substr(0, 2), "\xFF\xD8") << i;
  }
  EXPECT_EQ(got[0]->time, 0.0);
  EXPECT_NEAR(got[1]->time, 4.0, 1e-6);  // key frames every 2 s, seeking inexact
  EXPECT_NEAR(got[2]->time, 8.0, 1e-6);
  if (got[3]) EXPECT_LE(got[3]->time, 12.0);  // past the end: nothing, or the last key frame
}

}  // namespace
}  // namespace larkspool
