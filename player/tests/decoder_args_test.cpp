// The decoders' command lines, word for word, and the sizes their pictures come in.
#include <gtest/gtest.h>

#include "core/media/tests/media_test_util.h"
#include "player/decoder_args.h"

namespace larkspool {
namespace {

using testing::Args;

// The words after the input guards.
Args words_after_guards(const Command& cmd) {
  EXPECT_GE(cmd.args.size(), 6u);
  // The six guard words are checked here for each caller, so the tests compare only what follows,
  // and their indexes count from after the guards: w[12] is the value of -vf and w[16] that of -r.
  EXPECT_EQ(Args(cmd.args.begin(), cmd.args.begin() + 6), testing::guards(picture_decoders(), "file"));
  return Args(cmd.args.begin() + 6, cmd.args.end());
}

// A .ts file, in either case of letters, is sought 5 s early and the rest is cut by the trim
// filter: 12.5 gives -ss 7.5 and a trim of 4.983333, which is 5 s less half a frame at 30 per
// second. At 3 the seek stops at 0 and the trim carries the rest, 2.983333; at 0 there is no trim.
// Other names seek straight to the time, with negative times held at 0.
TEST(VideoDecoderCommand, SeeksAndFiltersByTheFile) {
  MediaFacts facts{30, 1920, 1080, false, 1};
  struct Case {
    const char* media;
    double x;
    const char* seek;
    std::string filter;
  } cases[] = {
      {"/v/a.TS", 12.5, "7.500000", "trim=start=4.983333,setpts=PTS-STARTPTS,scale=1920:1080:out_range=tv"},
      {"/v/a.ts", 3, "0.000000", "trim=start=2.983333,setpts=PTS-STARTPTS,scale=1920:1080:out_range=tv"},
      {"/v/a.ts", 0, "0.000000", "scale=1920:1080:out_range=tv"},
      {"/v/a.mp4", 12.5, "12.500000", "scale=1920:1080:out_range=tv"},
      {"/v/a.mp4", -2, "0.000000", "scale=1920:1080:out_range=tv"},
      {"/v/.ts", 12.5, "12.500000", "scale=1920:1080:out_range=tv"},  // a dot name has no extension
  };
  for (const auto& c : cases) {
    Command cmd = video_decoder_command("/opt/ffmpeg", c.media, facts, c.x);
    EXPECT_EQ(cmd.program, "/opt/ffmpeg");
    EXPECT_EQ(words_after_guards(cmd),
              (Args{"-hide_banner", "-nostdin", "-loglevel", "error",    "-noautorotate", "-ss",       c.seek, "-i",
                    c.media,        "-map",     "0:v:0",     "-vf",      c.filter,        "-fps_mode", "cfr",  "-r",
                    "30",           "-f",       "rawvideo",  "-pix_fmt", "yuv420p",       "pipe:1"}))
        << c.media << " at " << c.x;
    EXPECT_EQ(cmd.stdin_mode, Stdio::Null);
    EXPECT_EQ(cmd.stdout_mode, Stdio::Pipe);
    EXPECT_EQ(cmd.stderr_mode, Stdio::Inherit);
  }
  // The full range and an uneven rate, written as the shortest text that reads back.
  Command cmd = video_decoder_command("/opt/ffmpeg", "/v/a.mkv", MediaFacts{29.97, 7680, 4320, true, 2}, 1);
  // 7680x4320 shrinks by 4096/7680, so the height becomes 2304.
  Args w = words_after_guards(cmd);
  EXPECT_EQ(w[12], "scale=4096:2304:out_range=pc");
  EXPECT_EQ(w[16], "29.97");
}

// A picture over the limit is scaled by its longer side and keeps its shape: 5000x3000 gives 4096
// by 2457.6, stored as 2458. For 8192x1 the height would be half a line and comes out as 2.
TEST(VideoDecoderCommand, PicturesStayWithin4096OnEachSide) {
  struct Case {
    uint32_t w, h;
    PictureSize want;
  } cases[] = {
      {1921, 1081, {1921, 1081}},                                                    // odd sizes pass unchanged
      {4096, 4096, {4096, 4096}}, {7680, 4320, {4096, 2304}}, {8192, 1, {4096, 2}},  // never 0
      {5000, 3000, {4096, 2458}},
  };
  for (const auto& c : cases) EXPECT_EQ(decoder_output_size(c.w, c.h), c.want) << c.w << "x" << c.h;
  // Each chroma plane rounds its halves up, so 1921x1081 has two planes of 961x541 and takes
  // 3116403 bytes in all.
  EXPECT_EQ(yuv420_size(1921, 1081), 1921u * 1081 + 2u * 961 * 541);
}

// A speed under 0.5 is split into stages whose product is the speed, as 0.3 = 0.5 * 0.6, while 4
// fits in one stage. Speed 1 gives an empty chain.
TEST(AudioDecoderCommand, AsksForStereoAtTheRateAndTheSpeed) {
  struct Case {
    double speed;
    std::string chain;
  } cases[] = {
      {1, ""}, {0.3, "atempo=0.5,atempo=0.6"}, {0.25, "atempo=0.5,atempo=0.5"}, {2, "atempo=2"}, {4, "atempo=4"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(tempo_chain(c.speed), c.chain) << c.speed;
    // Unlike the picture command, the sound command seeks a .ts file straight to 12.5, with no
    // early seek and no trim.
    Args want = {"-hide_banner", "-nostdin", "-loglevel", "error", "-noautorotate", "-ss",
                 "12.500000",    "-i",       "/v/a.ts",   "-map",  "0:a:0",         "-f",
                 "s16le",        "-ac",      "2",         "-ar",   "48000"};
    // With an empty chain the -af word itself is left out. The pair has to come before pipe:1,
    // since ffmpeg applies output options to the output named after them.
    if (!c.chain.empty()) want.insert(want.end(), {"-af", c.chain});
    want.push_back("pipe:1");
    EXPECT_EQ(words_after_guards(audio_decoder_command("/opt/ffmpeg", "/v/a.ts", 48000, 12.5, c.speed)), want)
        << c.speed;
  }
}

}  // namespace
}  // namespace larkspool
