/*
 * Checks cutting one clip out of a media file on two levels. The CutArgs tests turn a range into a
 * plan with plan_cut and read the list that cut_args makes of it, so no process starts. The CutRun
 * tests hand such a plan to run_cut with the real ffmpeg or with a shell script in its place,
 * inside a temporary folder of their own. Success has to leave the output without its part file;
 * cancel, time limit and failure have to leave neither file and no registered process group.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "core/files.h"
#include "core/media/cut.h"
#include "core/media/encode.h"
#include "core/media/tests/media_test_util.h"
#include "core/process/registry.h"
#include "core/process/tests/child_test_util.h"
#include "tests/support/temp_dir.h"

using namespace larkspool;
using namespace larkspool::testing;
namespace fs = std::filesystem;

namespace {

const ClipEncoding h264{ClipCodec::H264, ClipQuality::Standard};

// The value after `flag` in the arguments; empty when the flag is missing.
std::string after(const std::vector<std::string>& args, std::string_view flag) {
  // The bound i + 1 keeps args[i + 1] inside the list, so a flag standing last counts as missing.
  // Writing it as size() - 1 would wrap around on an empty list.
  for (size_t i = 0; i + 1 < args.size(); ++i)
    if (args[i] == flag) return args[i + 1];
  return "";
}
bool has(const std::vector<std::string>& args, std::string_view a) {
  return std::find(args.begin(), args.end(), a) != args.end();
}

TEST(CutArgs, SeekLengthAndMapsByCase) {
  struct Case {
    double start, end;
    bool sound_only;
    std::string seek, length;
  };
  // The seek lands 0.0005 s before the start: 10 gives 9.9995, while 0.0002 would give -0.0003 and
  // stops at 0. The length ignores that shift: 1 - 0.0002 = 0.9998.
  const Case cases[] = {
      {10, 12.5, false, "9.999500", "2.500000"},
      {0.0002, 1, false, "0.000000", "0.999800"},
      {10, 12.5, true, "9.999500", "2.500000"},
  };
  for (const Case& c : cases) {
    CutPlan plan = plan_cut("/v/in.mp4", c.start, c.end, c.sound_only, h264, "/lib/clips/7-1.mp4");
    std::vector<std::string> args = cut_args(plan);
    SCOPED_TRACE(c.seek + " " + std::to_string(c.sound_only));
    EXPECT_EQ(after(args, "-ss"), c.seek);
    EXPECT_EQ(after(args, "-t"), c.length);
    // The seek comes before the input.
    EXPECT_LT(std::find(args.begin(), args.end(), "-ss"), std::find(args.begin(), args.end(), "-i"));
    EXPECT_EQ(after(args, "-i"), "/v/in.mp4");
    EXPECT_EQ(has(args, "-vf"), !c.sound_only);
    // The question mark makes the map optional for ffmpeg, so a video without a sound stream still
    // cuts.
    EXPECT_EQ(has(args, "0:a:0?"), !c.sound_only);
    EXPECT_EQ(has(args, "-vn"), c.sound_only);
    // ffmpeg takes the last argument as its output, and -y lets it replace a part file that
    // already exists instead of asking.
    EXPECT_EQ(args.back(), "/lib/clips/.7-1.mp4.part");
    EXPECT_EQ(args[args.size() - 2], "-y");
  }
  EXPECT_EQ(plan_cut("/v/in.mp4", 1, 2, false, h264, "/lib/clips/7-1.mp4").part, "/lib/clips/.7-1.mp4.part");
  // The optional last argument lands between the clip's name and ".part", which gives two cuts of
  // the same clip different part files.
  EXPECT_EQ(plan_cut("/v/in.mp4", 1, 2, false, h264, "/lib/clips/7-1.mp4", "c0ffee").part,
            "/lib/clips/.7-1.mp4.c0ffee.part");
}

TEST(CutArgs, PathsGoToFfmpegByteForByte) {
  // A name that is not UTF-8 must reach ffmpeg unchanged, not with replacement characters.
  const std::string odd = "/v/caf\xe9.mp4";
  // A hex escape swallows every hex digit after it; the '.' and the '-' following these two end it
  // after one byte.
  std::vector<std::string> args = cut_args(plan_cut(odd, 1, 2, false, h264, "/lib/clips/\xff-1.mp4"));
  EXPECT_EQ(after(args, "-i"), odd);
  EXPECT_EQ(args.back(), "/lib/clips/.\xff-1.mp4.part");
}

TEST(CutArgs, RefusesAnEmptyRangeAndAPathWithoutFolder) {
  // Equal times are the border case: a range of zero length is refused just like a reversed one.
  EXPECT_EQ(error_of([] { plan_cut("/v/in.mp4", 5, 5, false, h264, "/lib/clips/a.mp4"); }),
            "A clip has to end after it starts.");
  EXPECT_EQ(error_of([] { plan_cut("/v/in.mp4", 1, 2, false, h264, "a.mp4"); }), "no folder for the clip");
}

// output is built from dir, so dir has to stay declared first. No test makes the "clips" folder,
// yet the scripts write into it, so it must exist by the time ffmpeg starts.
struct CutRun : ::testing::Test {
  TempDir dir;
  fs::path output = dir / "clips" / "3-1.mp4";

  void expect_nothing_left() {
    EXPECT_FALSE(fs::exists(output));
    EXPECT_FALSE(fs::exists(output.parent_path() / ".3-1.mp4.part"));
    // Files alone would not show an ffmpeg that is still running after they were removed.
    EXPECT_TRUE(process_registry().groups().empty());
  }
};

TEST_F(CutRun, ARealCutIsAsLongAsAsked) {
  fs::path in = make_fixture(
      dir / "in.mp4", {"-f", "lavfi", "-i", "testsrc=size=320x240:rate=25:duration=20", "-f", "lavfi", "-i",
                       "sine=duration=20", "-c:v", "libx264", "-pix_fmt", "yuv420p", "-c:a", "aac", "-shortest"});
  std::vector<double> reports;
  run_cut(real_ffmpeg(), plan_cut(in, 10, 12.5, false, h264, output), output, new_cancel_flag(),
          [&](double f) { reports.push_back(f); });
  MediaProbe p = probe_media(real_ffmpeg(), output);
  ASSERT_TRUE(p.duration);
  // The tolerance is a little over one frame: at 25 frames a second a frame lasts 0.04 s.
  EXPECT_NEAR(*p.duration, 2.5, 0.05);
  EXPECT_TRUE(p.video && p.has_audio);
  EXPECT_FALSE(fs::exists(output.parent_path() / ".3-1.mp4.part"));
  // back() on an empty vector is undefined, so this check has to end the test first.
  ASSERT_FALSE(reports.empty());
  EXPECT_EQ(reports.back(), 1.0);
  EXPECT_TRUE(process_registry().groups().empty());
}

// A stand-in ffmpeg: writes the part file (the last argument), prints `lines` on standard
// output, then sleeps without a word.
fs::path hanging_ffmpeg(const fs::path& folder, const std::string& lines) {
  // exec puts sleep in the shell's own process, so ending that process leaves no sleeping child
  // behind. The text in `lines` must end with a newline, or it would run into the exec.
  return write_script(folder / "ffmpeg",
                      "for a in \"$@\"; do last=\"$a\"; done\n: > \"$last\"\n" + lines + "exec sleep 600\n");
}

TEST_F(CutRun, CancelAfterTheFirstProgressLineLeavesNothing) {
  fs::path ffmpeg = hanging_ffmpeg(dir.path(), "echo out_time_us=500000\n");
  CancelFlag cancel = new_cancel_flag();
  std::string err = error_of([&] {
    run_cut(ffmpeg, plan_cut(dir / "in.mp4", 0, 2, false, h264, output), output, cancel,
            [&](double) { raise_flag(cancel); });
  });
  // Only the progress callback raises this flag, so a set flag proves that the line was read.
  EXPECT_TRUE(is_set(cancel)) << "no progress line was seen: " << err;
  EXPECT_EQ(err, canceled_error().message());
  expect_nothing_left();
}

TEST_F(CutRun, CancelWhileFfmpegPrintsNothingLeavesNothing) {
  fs::path ffmpeg = hanging_ffmpeg(dir.path(), "");
  CancelFlag cancel = new_cancel_flag();
  // The script creates the part file before it sleeps, so waiting for that file makes the cancel
  // hit a running ffmpeg rather than one not yet started.
  std::thread canceler([&] {
    eventually([&] { return fs::exists(output.parent_path() / ".3-1.mp4.part"); });
    raise_flag(cancel);
  });
  std::string err = error_of(
      [&] { run_cut(ffmpeg, plan_cut(dir / "in.mp4", 0, 2, false, h264, output), output, cancel, [](double) {}); });
  // The thread uses cancel and output by reference, and destroying a std::thread that was not
  // joined ends the program.
  canceler.join();
  EXPECT_EQ(err, canceled_error().message());
  expect_nothing_left();
}

TEST_F(CutRun, ASilentFfmpegEndsAtTheTimeLimit) {
  fs::path ffmpeg = hanging_ffmpeg(dir.path(), "");
  ManualClock clock;
  TimeOnceStarted time(clock, output.parent_path() / ".3-1.mp4.part");
  std::string err = error_of([&] {
    run_cut(
        ffmpeg, plan_cut(dir / "in.mp4", 0, 2, false, h264, output), output, new_cancel_flag(), [](double) {},
        std::chrono::seconds(30), clock);
  });
  EXPECT_EQ(err, "ffmpeg took longer than 30 s to cut the clip");
  expect_nothing_left();
}

TEST_F(CutRun, AFailureQuotesFfmpegsLastLines) {
  // Four lines go to standard error and the message keeps the last three, so "one" is missing; how
  // ffmpeg ended follows as a line of its own.
  fs::path ffmpeg = write_script(dir / "ffmpeg", "echo one >&2; echo two >&2; echo three >&2; echo four >&2; exit 1\n");
  EXPECT_EQ(error_of([&] {
              run_cut(ffmpeg, plan_cut(dir / "in.mp4", 0, 2, false, h264, output), output, new_cancel_flag(),
                      [](double) {});
            }),
            "ffmpeg couldn't make the clip: two\nthree\nfour\nffmpeg ended with exit code 1");
  expect_nothing_left();
}

TEST_F(CutRun, AFailureWithoutWordsSaysHowFfmpegEnded) {
  // $$ is the shell's own process id: the script kills itself and writes nothing, which leaves
  // only the signal to report.
  fs::path ffmpeg = write_script(dir / "ffmpeg", "kill -9 $$\n");
  EXPECT_EQ(error_of([&] {
              run_cut(ffmpeg, plan_cut(dir / "in.mp4", 0, 2, false, h264, output), output, new_cancel_flag(),
                      [](double) {});
            }),
            "ffmpeg couldn't make the clip: ffmpeg was ended by signal 9 (SIGKILL)");
  expect_nothing_left();
}

}  // namespace
