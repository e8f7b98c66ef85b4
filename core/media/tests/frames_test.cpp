/*
 * Checks frame_to_jpeg and clip_thumbnail from two sides. Shell scripts standing in for ffmpeg
 * write down the arguments they get, or fail in a chosen way, so the exact command line and the
 * error texts can be compared. The real ffmpeg then turns a generated two-second clip into
 * pictures whose bytes are examined. Each test works in its own TempDir, which holds the scripts,
 * the recorded arguments and the pictures.
 */
#include <gtest/gtest.h>

#include "core/error.h"
#include "core/files.h"
#include "core/media/frames.h"
#include "core/media/tests/media_test_util.h"
#include "core/process/tools.h"
#include "tests/support/temp_dir.h"

using namespace larkspool;
using namespace larkspool::testing;
namespace fs = std::filesystem;

namespace {

// The clip is 320x240, so a picture scaled to 160 wide must come out 120 high.
fs::path small_video(const TempDir& t) {
  return make_fixture(t / "in.mp4", {"-f", "lavfi", "-i", "testsrc=size=320x240:rate=25:duration=2", "-c:v", "libx264",
                                     "-pix_fmt", "yuv420p"});
}

// The leading arguments expected of a picture run; the decoder list is fixed, so a case picks just
// the protocols.
Args picture_guards(const std::string& protocols) { return guards(picture_decoders(), protocols); }

}  // namespace

TEST(FrameToJpeg, ArgumentsInTheirOrder) {
  TempDir t;
  // What the script prints on stdout is what frame_to_jpeg must return, here the four letters
  // JPEG.
  fs::path ffmpeg = write_script(t / "ffmpeg", record_args_to(t / "args") + "printf 'JPEG'\n");
  // The position is written with three decimals and held at zero or above: -3 becomes 0.000, and
  // 3723.4567 rounds to 3723.457. A loopback http address widens the protocol list from file to
  // http,tcp.
  struct Case {
    std::string input;
    double seconds;
    const char* ss;
    const char* protocols;
  } cases[] = {
      {"/v/in.mp4", 12.5, "12.500", "file"},
      {"/v/in.mp4", -3, "0.000", "file"},
      {"/v/in.mp4", 1.0 / 3, "0.333", "file"},
      {"http://127.0.0.1:4321/media/7.mp4", 3723.4567, "3723.457", "http,tcp"},
  };
  // The script truncates its args file on every run, so each pass reads the arguments of its own
  // call.
  for (const auto& c : cases) {
    EXPECT_EQ(frame_to_jpeg(ffmpeg, c.input, 640, c.seconds), "JPEG");
    EXPECT_EQ(lines_of(read_file(t / "args")),
              with_args(picture_guards(c.protocols),
                        {"-hide_banner", "-nostdin", "-loglevel", "error", "-ss", c.ss, "-i", c.input, "-frames:v", "1",
                         "-vf", "scale=640:-2", "-f", "image2pipe", "-c:v", "mjpeg", "pipe:1"}))
        << c.input << " at " << c.seconds;
  }
}

TEST(FrameToJpeg, FailuresQuoteFfmpeg) {
  TempDir t;
  // This script ends with code 0 but gives no picture, so the error quotes stderr with the blanks
  // and the line feed around it trimmed.
  fs::path silent = write_script(t / "silent", "printf '  no picture here \\n' >&2\n");
  EXPECT_EQ(error_of([&] { frame_to_jpeg(silent, "/v/in.mp4", 160, 0); }),
            "ffmpeg couldn't read a frame: no picture here");
  fs::path quiet = write_script(t / "quiet", "exit 0\n");
  EXPECT_EQ(error_of([&] { frame_to_jpeg(quiet, "/v/in.mp4", 160, 0); }),
            "ffmpeg couldn't read a frame: it gave no picture");
  // With stderr empty, the exit code is the one thing left to quote.
  fs::path mute = write_script(t / "mute", "exit 3\n");
  EXPECT_EQ(error_of([&] { frame_to_jpeg(mute, "/v/in.mp4", 160, 0); }),
            "ffmpeg couldn't read a frame: ffmpeg ended with exit code 3");
  // Bytes on stdout don't outweigh a failed exit: the half-made picture is dropped and the error
  // is thrown.
  fs::path failing = write_script(t / "failing", "printf 'JPEG'; echo 'bad data' >&2; exit 1\n");
  EXPECT_EQ(error_of([&] { frame_to_jpeg(failing, "/v/in.mp4", 160, 0); }), "ffmpeg couldn't read a frame: bad data");
  // A program that can't be started gets a different prefix. The rest of the message comes from
  // the system, so it isn't compared.
  std::string missing = error_of([&] { frame_to_jpeg(t / "none", "/v/in.mp4", 160, 0); });
  EXPECT_TRUE(missing.starts_with("run ffmpeg: ")) << missing;
}

TEST(FrameToJpeg, RealFrame) {
  TempDir t;
  std::string jpeg = frame_to_jpeg(real_ffmpeg(), small_video(t), 160, 1.0);
  EXPECT_EQ(image_type(jpeg), "jpg");
  // FF D9 is JPEG's end-of-image marker; a picture cut off in the pipe would lack it.
  EXPECT_TRUE(jpeg.ends_with("\xff\xd9")) << "one whole picture";
}

TEST(ClipThumbnail, ArgumentsAndFailure) {
  TempDir t;
  fs::path ffmpeg = write_script(t / "ffmpeg", record_args_to(t / "args"));
  // Neither thumbs nor deep exists yet, so clip_thumbnail has to create both before ffmpeg runs.
  fs::path out = t / "thumbs" / "deep" / "7.png";
  std::string url = "http://127.0.0.1:4321/media/7.mp4";
  clip_thumbnail(ffmpeg, url, out);
  EXPECT_TRUE(fs::is_directory(out.parent_path()));
  EXPECT_EQ(
      lines_of(read_file(t / "args")),
      with_args(picture_guards("file"), {"-hide_banner", "-nostdin", "-loglevel", "error", "-i", url, "-frames:v", "1",
                                         "-vf", "scale=160:-2", "-c:v", "png", "-f", "image2", "-y", out.string()}));
  fs::path failing = write_script(t / "failing", "exit 1\n");
  EXPECT_EQ(error_of([&] { clip_thumbnail(failing, "/v/in.mp4", out); }),
            "ffmpeg couldn't read the clip's first frame");
}

TEST(ClipThumbnail, RealPngIs160Wide) {
  TempDir t;
  fs::path out = t / "clip-thumbs" / "3.png";
  std::ofstream(t / "old.png") << "old";
  clip_thumbnail(real_ffmpeg(), small_video(t), out);
  std::string png = read_file(out);
  ASSERT_EQ(image_type(png), "png");
  // The reads below go up to byte 23: 8 bytes of signature, 4 of length, 4 of chunk type, then
  // width and height of 4 bytes each.
  ASSERT_GE(png.size(), 24u);
  // Reads a big-endian 32-bit number. The uint8_t casts matter where char is signed: 160 is stored
  // as 00 00 00 A0, and A0 would otherwise widen to -96.
  auto be32 = [&](size_t at) {
    return uint32_t(uint8_t(png[at])) << 24 | uint32_t(uint8_t(png[at + 1])) << 16 |
           uint32_t(uint8_t(png[at + 2])) << 8 | uint8_t(png[at + 3]);
  };
  EXPECT_EQ(be32(16), 160u);  // IHDR width
  EXPECT_EQ(be32(20), 120u);  // the height follows the aspect ratio
  // The picture from the first call still lies at out, and the failure must be reported all the
  // same.
  EXPECT_EQ(error_of([&] { clip_thumbnail(real_ffmpeg(), t / "old.png", out); }),
            "ffmpeg couldn't read the clip's first frame");
}
