/*
 * Tests how media files are probed by running ffmpeg and reading what it prints on stderr. The
 * first tests use a script that records its arguments and prints a prepared dump, which checks the
 * guard arguments, stdin, the time limit and quitting. The next group probes files made by the
 * real ffmpeg. The last group feeds single lines of text to the parsers, and the path helpers
 * same_file and is_managed_ffmpeg follow at the end.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

#include "core/clock.h"
#include "core/error.h"
#include "core/files.h"
#include "core/media/probe.h"
#include "core/media/tests/media_test_util.h"
#include "core/process/spawn.h"
#include "core/process/tests/child_test_util.h"
#include "core/process/tools.h"
#include "tests/support/temp_dir.h"

using namespace larkspool;
using namespace larkspool::testing;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

namespace {

std::string read_text(const fs::path& p) { return read_file(p); }

// A stand-in ffmpeg that writes its arguments, one a line, and prints `dump` on stderr.
fs::path fake_ffmpeg(const fs::path& dir, const std::string& dump, const std::string& extra = "") {
  // The dump goes through a file and cat so that its quotes and parentheses need no shell
  // escaping.
  fs::path dump_file = dir / "dump.txt";
  std::ofstream(dump_file) << dump;
  // The script ends with code 1, as ffmpeg does when it is given no output file, so a probe has to
  // read stderr in spite of the failed exit. The extra commands run after the dump and before that
  // exit.
  return write_script(dir / "ffmpeg",
                      record_args_to(dir / "args.txt") + "cat '" + dump_file.string() + "' >&2\n" + extra + "exit 1\n");
}

// The commas inside parentheses and the hex tags are there on purpose: a parser that splits at
// every comma or takes 0x31637661 for a size would go wrong here.
const char* kStreamDump =
    "Input #0, mov,mp4,m4a,3gp,3g2,mj2, from 'in.mp4':\n"
    "  Duration: 00:01:02.50, start: 0.000000, bitrate: 130 kb/s\n"
    "  Stream #0:0[0x1](und): Video: h264 (High) (avc1 / 0x31637661), none(tv, bt709, "
    "progressive), 1920x1080, 45 kb/s, SAR 1:1 DAR 16:9, 59.94 fps, 59.94 tbr, 15360 tbn (default)\n"
    "  Stream #0:1[0x2](und): Audio: aac (LC) (mp4a / 0x6134706D), 44100 Hz, mono, fltp\n"
    "At least one output file must be specified\n";

}  // namespace

TEST(InputGuards, LoopbackUrlsAloneMayUseHttp) {
  struct Case {
    std::string input;
    const char* protocols;
  } cases[] = {
      {"http://127.0.0.1:8123/media/4.mp4", "http,tcp"},
      {"http://localhost:8123/media/4.mp4", "file"},
      {"https://127.0.0.1:8123/media/4.mp4", "file"},
      {"http://127.0.0.10/x", "file"},
      {"http://127.0.0.1:8123/\xff", "file"},
      {"/home/al/v.mp4", "file"},
  };
  for (auto& c : cases) {
    Command cmd("/x/ffmpeg");
    // Each case starts from a command without arguments, so the comparison also shows that nothing
    // besides the guards is added.
    add_input_guards(cmd, "aac", c.input);
    EXPECT_EQ(cmd.args, guards("aac", c.protocols)) << c.input;
  }
  EXPECT_EQ(picture_decoders(), std::string(AUDIO_DECODERS) + "," + std::string(VIDEO_DECODERS));
  // This variant isn't told the input, so its protocol list is file regardless.
  Command file_only("/x/ffmpeg");
  add_file_input_guards(file_only, "aac");
  EXPECT_EQ(file_only.args, guards("aac", "file"));
}

TEST(ProbeArgs, GuardsComeFirstInTheirOrder) {
  larkspool::testing::TempDir dir;
  fs::path ffmpeg = fake_ffmpeg(dir.path(), kStreamDump);
  // Compares the arguments of the latest run, since the script overwrites args.txt each time. It
  // therefore has to be called right after the probe it checks.
  auto expect_args = [&](const std::string& protocols, const std::string& input) {
    Args want = guards(std::string(AUDIO_DECODERS), protocols);
    for (const char* a : {"-hide_banner", "-nostdin", "-i"}) want.push_back(a);
    want.push_back(input);
    EXPECT_EQ(lines_of(read_text(dir / "args.txt")), want) << input;
  };

  MediaProbe probe = probe_media(ffmpeg, "/videos/in.mp4");
  expect_args("file", "/videos/in.mp4");
  ASSERT_TRUE(probe.duration);
  // 00:01:02.50 is 60 + 2.5 seconds.
  EXPECT_DOUBLE_EQ(*probe.duration, 62.5);
  ASSERT_TRUE(probe.video);
  EXPECT_EQ(probe.video->width, 1920u);
  EXPECT_EQ(probe.video->height, 1080u);
  // ffmpeg prints the rate rounded to 59.94; the probe has to give back the exact fraction.
  EXPECT_DOUBLE_EQ(probe.video->frame_rate, 60000.0 / 1001.0);
  EXPECT_EQ(probe.video->matrix, ColorMatrix::bt709);
  EXPECT_TRUE(probe.has_audio);

  std::string url = "http://127.0.0.1:4321/media/7.mp4";
  probe_media(ffmpeg, url);
  expect_args("http,tcp", url);
  // For the same address probe_codecs passes file, while probe_media passes http,tcp.
  Streams s = probe_codecs(ffmpeg, url);
  expect_args("file", url);
  EXPECT_EQ(s.video, "h264");
  EXPECT_EQ(s.audio, "aac");
}

TEST(ProbeArgs, StdinIsTheNullDevice) {
  larkspool::testing::TempDir dir;
  // The script asks the system what its own stdin is, so this checks what the child really
  // inherits, beyond the -nostdin argument.
  fs::path ffmpeg =
      fake_ffmpeg(dir.path(), kStreamDump, "readlink /proc/self/fd/0 > '" + (dir / "stdin.txt").string() + "'\n");
  probe_media(ffmpeg, "/videos/in.mp4");
  EXPECT_EQ(read_text(dir / "stdin.txt"), "/dev/null\n");
}

TEST(ProbeFailures, StartFailureAndTimeLimit) {
  try {
    probe_media("/nonexistent/ffmpeg", "/videos/in.mp4");
    FAIL() << "probed without ffmpeg";
  } catch (const Error& e) {
    // The front of the chain is the outermost message; the system's error number must still be
    // attached beneath it.
    EXPECT_EQ(e.chain().front(), "run ffmpeg");
    EXPECT_TRUE(e.has<OsErrno>());
  }
  larkspool::testing::TempDir dir;
  fs::path started = dir / "started";
  // The script marks its start and then sleeps far longer than the limit, so the probe can end
  // early just by giving up on it.
  fs::path ffmpeg = fake_ffmpeg(dir.path(), kStreamDump, ": > '" + started.string() + "'\nsleep 60\n");
  ManualClock clock;
  TimeOnceStarted time(clock, started);
  try {
    // The limit of 300 ms is passed together with the clock, and the message states it in seconds
    // as 0.3.
    probe_codecs(ffmpeg, "/videos/in.mp4", {300ms, 1 << 20}, clock);
    ADD_FAILURE() << "a stalled probe answered";
  } catch (const Error& e) {
    EXPECT_EQ(e.message(), "run ffmpeg: ffmpeg gave no answer within 0.3 s");
  }
}

// The quit step closes the process-wide registry for good, so this runs in a child process.
TEST(ProbeDeathTest, TheQuitStepKillsARunningProbe) {
  larkspool::testing::TempDir dir;
  fs::path started = dir / "started";
  fs::path ffmpeg = fake_ffmpeg(dir.path(), kStreamDump, ": > '" + started.string() + "'\nsleep 60\n");
  // The statement runs in a child process, which has to end with code 0. The started file tells
  // the check that the probe is under way.
  EXPECT_EXIT(check_the_quit_step_ends(started, [&] { probe_media(ffmpeg, "/videos/in.mp4"); }),
              ::testing::ExitedWithCode(0), "");
}

TEST(ProbeReal, H264AndAacAt30Fps) {
  larkspool::testing::TempDir dir;
  // The colour options are spelled out so that the stream line carries the range and matrix that
  // are checked below.
  fs::path f = make_fixture(dir / "a.mp4", {"-f",
                                            "lavfi",
                                            "-i",
                                            "testsrc=size=320x240:rate=30:duration=2",
                                            "-f",
                                            "lavfi",
                                            "-i",
                                            "sine=duration=2",
                                            "-c:v",
                                            "libx264",
                                            "-pix_fmt",
                                            "yuv420p",
                                            "-colorspace",
                                            "bt709",
                                            "-color_primaries",
                                            "bt709",
                                            "-color_trc",
                                            "bt709",
                                            "-color_range",
                                            "tv",
                                            "-c:a",
                                            "aac",
                                            "-shortest"});
  MediaProbe p = probe_media(real_ffmpeg(), f);
  ASSERT_TRUE(p.duration);
  // The container's length needn't be exactly two seconds once the sound is cut into AAC frames,
  // so a small difference is allowed.
  EXPECT_NEAR(*p.duration, 2.0, 0.05);
  ASSERT_TRUE(p.video);
  EXPECT_EQ(p.video->width, 320u);
  EXPECT_EQ(p.video->height, 240u);
  EXPECT_EQ(p.video->frame_rate, 30.0);
  EXPECT_EQ(p.video->matrix, ColorMatrix::bt709);
  EXPECT_FALSE(p.video->full_range);
  EXPECT_TRUE(p.has_audio);
  Streams s = probe_codecs(real_ffmpeg(), f);
  EXPECT_EQ(s.video, "h264");
  EXPECT_EQ(s.audio, "aac");
}

TEST(ProbeReal, NtscRateBecomesTheExactFraction) {
  larkspool::testing::TempDir dir;
  fs::path f = make_fixture(dir / "b.mp4", {"-f", "lavfi", "-i", "testsrc=size=320x240:rate=30000/1001:duration=1",
                                            "-c:v", "libx264", "-pix_fmt", "yuv420p"});
  MediaProbe p = probe_media(real_ffmpeg(), f);
  ASSERT_TRUE(p.video);
  // The comparison is exact on purpose: the 29.97 that ffmpeg prints, used as it stands, would
  // fail here.
  EXPECT_EQ(p.video->frame_rate, 30000.0 / 1001.0);
  // No colour options were given to the encoder, so the matrix must stay unknown and not be
  // guessed from the picture size.
  EXPECT_EQ(p.video->matrix, ColorMatrix::unknown);
  EXPECT_FALSE(p.has_audio);
}

TEST(ProbeReal, CoverArtIsNoPicture) {
  larkspool::testing::TempDir dir;
  // The PNG goes into the MP3 as an attached picture. ffmpeg lists that as a video stream, and the
  // probe must still say there is no video.
  fs::path cover = make_fixture(dir / "cover.png", {"-f", "lavfi", "-i", "color=red:size=64x64", "-frames:v", "1"});
  fs::path f = make_fixture(
      dir / "c.mp3", {"-f", "lavfi", "-i", "sine=duration=1", "-i", cover.string(), "-map", "0", "-map", "1", "-c:a",
                      "libmp3lame", "-c:v", "png", "-disposition:v", "attached_pic", "-id3v2_version", "3"});
  MediaProbe p = probe_media(real_ffmpeg(), f);
  EXPECT_FALSE(p.video);
  EXPECT_TRUE(p.has_audio);
  ASSERT_TRUE(p.duration);
  EXPECT_NEAR(*p.duration, 1.0, 0.1);
  Streams s = probe_codecs(real_ffmpeg(), f);
  EXPECT_EQ(s.video, std::nullopt);
  EXPECT_EQ(s.audio, "mp3");

  // Runs ffmpeg by hand and gives its text to read_probe_text, so that this parser too is tried on
  // a real attached-picture line.
  Command c = tool_command(real_ffmpeg());
  add_input_guards(c, AUDIO_DECODERS, f);
  c.arg("-hide_banner").arg("-nostdin").arg("-i").arg(f.string());
  ProbeText t = read_probe_text(run_captured(std::move(c)).err);
  EXPECT_FALSE(t.has_video);
  EXPECT_TRUE(t.has_audio);
}

TEST(ProbeReal, FullRangeAndWideGamut) {
  larkspool::testing::TempDir dir;
  fs::path full =
      make_fixture(dir / "d.mkv", {"-f", "lavfi", "-i", "testsrc=size=320x240:rate=25:duration=1", "-c:v", "libx264",
                                   "-pix_fmt", "yuvj420p", "-colorspace", "bt470bg", "-color_range", "pc"});
  MediaProbe p = probe_media(real_ffmpeg(), full);
  ASSERT_TRUE(p.video);
  EXPECT_TRUE(p.video->full_range);
  // bt470bg is a matrix the probe has no value for, so it reports unknown although the file names
  // one.
  EXPECT_EQ(p.video->matrix, ColorMatrix::unknown);
  EXPECT_EQ(p.video->frame_rate, 25.0);

  // The matrix has to be taken from bt2020nc, with different names given for the primaries and the
  // transfer curve.
  fs::path wide = make_fixture(
      dir / "e.mkv", {"-f", "lavfi", "-i", "testsrc=size=320x240:rate=25:duration=1", "-c:v", "libx264", "-pix_fmt",
                      "yuv420p", "-colorspace", "bt2020nc", "-color_primaries", "bt2020", "-color_trc", "smpte2084"});
  MediaProbe q = probe_media(real_ffmpeg(), wide);
  ASSERT_TRUE(q.video);
  EXPECT_EQ(q.video->matrix, ColorMatrix::bt2020);
  EXPECT_FALSE(q.video->full_range);
}

TEST(ProbeReal, NonMediaGivesAnEmptyProbe) {
  larkspool::testing::TempDir dir;
  std::ofstream(dir / "notes.mp4") << "not a video";
  // ffmpeg starts but can't read the file. That gives an empty result, whereas an ffmpeg that
  // can't be started throws.
  MediaProbe p = probe_media(real_ffmpeg(), dir / "notes.mp4");
  EXPECT_FALSE(p.duration);
  EXPECT_FALSE(p.video);
  EXPECT_FALSE(p.has_audio);
  // A path that doesn't exist is treated the same way: no streams and no error.
  Streams s = probe_codecs(real_ffmpeg(), dir / "missing.mp4");
  EXPECT_FALSE(s.video);
  EXPECT_FALSE(s.audio);
}

namespace {
// The comma after the codec is at depth 0, so the text passed in starts at the pixel format.
std::string picture_line(const std::string& after_codec) {
  return "  Stream #0:0: Video: h264 (High), " + after_codec + "\n";
}
}  // namespace

TEST(ReadMediaProbe, ColourFields) {
  // Full range follows from pc or from a yuvj format even when pc is absent. Of the bt2020 names,
  // bt2020nc and bt2020c count as a matrix; plain bt2020 in the first place doesn't.
  struct Case {
    std::string fields;
    ColorMatrix matrix;
    bool full;
  } cases[] = {
      {"yuv420p(tv, bt709, progressive), 320x240", ColorMatrix::bt709, false},
      {"yuv420p10le(tv, bt2020nc/bt2020/smpte2084), 320x240", ColorMatrix::bt2020, false},
      {"yuvj420p(pc, bt470bg/unknown/unknown, progressive), 320x240", ColorMatrix::unknown, true},
      {"yuvj420p(progressive), 320x240", ColorMatrix::unknown, true},
      {"yuv420p, 320x240", ColorMatrix::unknown, false},
      {"yuv420p(tv, bt2020/bt2020/smpte2084), 320x240", ColorMatrix::unknown, false},
      {"yuv420p(tv, bt2020c), 320x240", ColorMatrix::bt2020, false},
  };
  for (auto& c : cases) {
    MediaProbe p = read_media_probe(picture_line(c.fields));
    ASSERT_TRUE(p.video) << c.fields;
    EXPECT_EQ(p.video->matrix, c.matrix) << c.fields;
    EXPECT_EQ(p.video->full_range, c.full) << c.fields;
  }
  // No comma at depth 0 after the codec: nothing to read the colour from.
  MediaProbe bare = read_media_probe("  Stream #0:0: Video: h264 320x240\n");
  // The picture itself is still found; it is the colour that falls back to unknown.
  ASSERT_TRUE(bare.video);
  EXPECT_EQ(bare.video->matrix, ColorMatrix::unknown);
}

TEST(ReadMediaProbe, PictureSizeTokens) {
  // A size of zero means no picture at all, not a picture of size zero.
  EXPECT_FALSE(read_media_probe(picture_line("yuv420p, 0x0, 30 fps")).video);
  // The hex tag has the shape of a size, 0 by 31637661, and must not be taken for one.
  EXPECT_FALSE(read_media_probe(picture_line("yuv420p, 0x31637661, 30 fps")).video);
  // A leading plus sign and a bracket after the size are accepted, and the tag in parentheses is
  // passed over.
  auto p = read_media_probe("  Stream #0:0: Video: h264 (avc1 / 0x31637661), yuv420p, +640x360 [SAR 1:1], 30 fps\n");
  ASSERT_TRUE(p.video);
  EXPECT_EQ(p.video->width, 640u);
  EXPECT_EQ(p.video->height, 360u);
  // This width doesn't fit in 32 bits; it must be refused and not wrapped into a smaller number.
  EXPECT_FALSE(read_media_probe(picture_line("yuv420p, 99999999999x2")).video);
}

TEST(FrameRate, FromTheFirstPictureLine) {
  // Rounded NTSC rates map to their exact fractions, while 25 and 12.5 stay as printed. A zero
  // rate counts as none, an unreadable one is skipped in favour of the next, and tbr isn't
  // accepted as a frame rate.
  struct Case {
    std::string tail;
    std::optional<double> rate;
  } cases[] = {
      {"320x240, 29.97 fps, 29.97 tbr", 30000.0 / 1001.0},
      {"320x240, 23.98 fps", 24000.0 / 1001.0},
      {"320x240, 59.94 fps", 60000.0 / 1001.0},
      {"320x240, 25 fps", 25.0},
      {"320x240, 12.5 fps", 12.5},
      {"320x240, 0 fps", std::nullopt},
      {"320x240, x fps, 24 fps", 24.0},
      {"320x240, 30 tbr", std::nullopt},
  };
  for (auto& c : cases) EXPECT_EQ(frame_rate_from_probe(picture_line("yuv420p, " + c.tail)), c.rate) << c.tail;
  // A picture line without fps still gets a rate from read_media_probe, 30.0, where
  // frame_rate_from_probe gives none.
  MediaProbe no_rate = read_media_probe(picture_line("yuv420p, 320x240, 30 tbr"));
  ASSERT_TRUE(no_rate.video);
  EXPECT_EQ(no_rate.video->frame_rate, 30.0);
  EXPECT_EQ(frame_rate_from_probe("  Stream #0:1: Video: png, rgb24, 64x64, 90k tbn (attached pic)\n"), std::nullopt);
}

TEST(ReadProbeText, DurationAndStreams) {
  // The N/A line must not end the search for a duration, and the carriage returns must not disturb
  // it. 01:02:03.45 is 3600 + 120 + 3.45 seconds. The attached picture doesn't count as video.
  ProbeText t = read_probe_text(
      "  Duration: N/A, bitrate: N/A\r\n"
      "  Duration: 01:02:03.45, start: 0.0\r\n"
      "    Stream #0:0: Audio: aac, 44100 Hz\r\n"
      "    Stream #0:1: Video: mjpeg, yuvj420p, 300x300 (attached pic)\r\n");
  ASSERT_TRUE(t.duration);
  EXPECT_DOUBLE_EQ(*t.duration, 3723.45);
  EXPECT_TRUE(t.has_audio);
  EXPECT_FALSE(t.has_video);
  // A duration with just two parts isn't accepted.
  ProbeText none = read_probe_text("Duration: 00:05\nStream #0:0: Video:h264\n");
  EXPECT_FALSE(none.duration);
  EXPECT_TRUE(none.has_video);  // ": Video:" needs no space after it here
}

TEST(ReadCodecs, FirstWordAfterTheMarker) {
  // The first video line is an attached picture, so the second one supplies the codec. Its name
  // ends at the parenthesis even without a space before it, which gives vp9.
  Streams s = read_codecs(
      "  Stream #0:0: Video: mjpeg (Baseline), yuvj420p (attached pic)\n"
      "  Stream #0:1: Audio: opus, 48000 Hz\n"
      "  Stream #0:2: Video: vp9(Profile 0), yuv420p\n");
  EXPECT_EQ(s.video, "vp9");
  EXPECT_EQ(s.audio, "opus");
  // A comma right after the marker leaves no word, and the result is no codec instead of an empty
  // name.
  EXPECT_EQ(read_codecs("  Stream #0:0: Video: , x\n").video, std::nullopt);
}

TEST(SameFile, FollowsLinks) {
  larkspool::testing::TempDir dir;
  std::ofstream(dir / "a") << "x";
  fs::create_symlink(dir / "a", dir / "link");
  EXPECT_TRUE(same_file(dir / "a", dir / "link"));
  // The extra "." makes the two paths differ as text although they lead to the same file.
  EXPECT_TRUE(same_file(dir / "a", dir.path() / "." / "a"));
  EXPECT_FALSE(same_file(dir / "a", dir / "missing"));
  // Files that don't exist are not the same, not even when both paths are equal.
  EXPECT_FALSE(same_file(dir / "missing", dir / "missing"));
}

TEST(ManagedFfmpeg, ComparesPathsByComponents) {
  EXPECT_TRUE(is_managed_ffmpeg("/d/bin", "/d/bin/ffmpeg"));
  // A trailing or doubled slash adds no component, so these still match where a plain text
  // comparison would not.
  EXPECT_TRUE(is_managed_ffmpeg("/d/bin/", "/d//bin/ffmpeg"));
  EXPECT_FALSE(is_managed_ffmpeg("/d/bin", "/usr/bin/ffmpeg"));
  // The last component has to match in full; beginning with ffmpeg isn't enough.
  EXPECT_FALSE(is_managed_ffmpeg("/d/bin", "/d/bin/ffmpeg2"));
}
