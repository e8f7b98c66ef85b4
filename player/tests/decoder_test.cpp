// The decoders against the real ffmpeg: whole pictures of the exact size at their times,
// sound blocks of whole frames, and nothing left running once a handle is dropped.
#include <gtest/gtest.h>

#include <cmath>

#include "player/decoder.h"
#include "player/media_info.h"
#include "player/messages.h"
#include "player/tests/player_test_util.h"
#include "tests/support/temp_dir.h"

namespace larkspool {
namespace {

using namespace larkspool::testing;

// The odd size makes the chroma planes round up: 641x361 takes 231401 bytes of luma and twice
// 321x181 of chroma, 347603 in all. A reader that halved the sides downwards would cut the stream
// at the wrong bytes from the first picture on.
TEST(VideoDecoder, GivesExactPicturesAtTheirTimes) {
  TempDir t;
  auto file = test_video(t / "odd.mp4", 641, 361, 25, 2);
  auto facts = picture_facts(probe_player_media(real_ffmpeg(), file));
  ASSERT_TRUE(facts);
  EXPECT_EQ(facts->width, 641u);
  EXPECT_EQ(facts->height, 361u);
  EXPECT_EQ(facts->fps, 25);
  // 0.52 s is exactly frame 13 at 25 per second, so the first picture's time equals the time asked
  // for, and 37 frames remain.
  VideoDecoder d = start_video_decoder(real_ffmpeg(), file, *facts, 0.52);
  std::vector<PictureRef> got;
  while (auto p = d.recv()) got.push_back(*p);
  // From 0.52 to the end at 2 s, one picture per frame.
  ASSERT_NEAR(double(got.size()), (2 - 0.52) * 25, 1.5);
  for (size_t k = 0; k < got.size(); ++k) {
    EXPECT_EQ(got[k]->data.size(), yuv420_size(641, 361)) << k;
    EXPECT_EQ(got[k]->width, 641u);
    EXPECT_EQ(got[k]->height, 361u);
    // The time follows from the picture's index and the start, so got[5] is at 0.72.
    EXPECT_DOUBLE_EQ(got[k]->time, 0.52 + double(k) / 25) << k;
    // Ids only have to rise from picture to picture; nothing here asks for consecutive numbers.
    if (k) {
      EXPECT_GT(got[k]->id, got[k - 1]->id);
    }
  }
  // testsrc's picture changes every frame: these are real pictures, not zero-filled buffers.
  EXPECT_NE(got[0]->data, got[1]->data);
}

// Samples are interleaved left and right, so an even count means whole frames, and a block holds
// at most 1024 of them.
TEST(AudioDecoder, GivesWholeStereoFramesAtTheSpeed) {
  TempDir t;
  auto file = make_fixture(t / "sine.m4a", {"-f", "lavfi", "-i", "sine=frequency=440:duration=2", "-c:a", "aac"});
  struct Case {
    double speed;
  } cases[] = {{1}, {2}};
  for (const auto& c : cases) {
    AudioDecoder d = start_audio_decoder(real_ffmpeg(), file, 48000, 0.5, c.speed);
    uint64_t frames = 0;
    size_t blocks = 0;
    while (auto b = d.recv()) {
      EXPECT_EQ(b->samples.size() % 2, 0u);
      EXPECT_LE(b->samples.size(), 2048u);
      // Block times are on the file's timeline, not the listener's: at speed 2 a block that
      // follows 1024 frames starts at 0.5 + 1024 / 48000 * 2, about 0.5427. The frame count
      // therefore grows only after this check. At that speed the 1.5 s left in the file come out
      // as about 36000 frames.
      EXPECT_DOUBLE_EQ(b->time, 0.5 + double(frames) / 48000 * c.speed) << blocks;
      frames += b->samples.size() / 2;
      ++blocks;
    }
    // 1.5 s of sound, played at the speed.
    EXPECT_NEAR(double(frames) / 48000, 1.5 / c.speed, 0.1) << c.speed;
  }
}

TEST(Decoders, AMissingFfmpegIsAPlainErrorAndLeavesNothingRunning) {
  const int before = threads_named("decode");
  // Only the beginning of the message is compared below, since the reason after it comes from the
  // system.
  const std::string video = error_of([] { start_video_decoder("/nowhere/ffmpeg", "/v/a.mp4", MediaFacts{}, 0); });
  const std::string audio = error_of([] { start_audio_decoder("/nowhere/ffmpeg", "/v/a.mp4", 48000, 0, 1); });
  EXPECT_TRUE(video.starts_with("run /nowhere/ffmpeg: ")) << video;
  EXPECT_TRUE(audio.starts_with("run /nowhere/ffmpeg: ")) << audio;
  // The count is read at once, without polling: by the time the error reaches the caller, no
  // reader thread may be left.
  EXPECT_EQ(threads_named("decode"), before);
}

TEST(Decoders, DroppingOneWhoseReaderWaitsOnAFullChannelEndsIt) {
  TempDir t;
  // 20 s at 25 per second are 500 pictures, and the test takes just one, so the reader still has
  // plenty to deliver when the handle goes.
  auto file = test_video(t / "long.mp4", 320, 240, 25, 20);
  auto facts = picture_facts(probe_player_media(real_ffmpeg(), file));
  ASSERT_TRUE(facts);
  const int before = threads_named("decode");
  {
    VideoDecoder d = start_video_decoder(real_ffmpeg(), file, *facts, 0);
    ASSERT_TRUE(d.recv());
    EXPECT_EQ(threads_named("decode"), before + 1);
  }
  // The end of the scope above destroyed the decoder. The count is polled, which gives the thread
  // a moment to disappear.
  EXPECT_TRUE(eventually([&] { return threads_named("decode") == before; }));
}

TEST(PlayerProbe, RefusesAFileWithoutPictureAndSoundAndBoundsTheRate) {
  TempDir t;
  // The temporary stream closes at the end of this statement, so the text is on disk before the
  // probe opens the file.
  std::ofstream(t / "notes.txt") << "not media\n";
  EXPECT_EQ(error_of([&] { probe_player_media(real_ffmpeg(), t / "notes.txt"); }),
            (t / "notes.txt").string() + std::string(player_texts::no_picture_no_sound));
  // Rates above 0 and up to 240 pass unchanged; anything else, NaN included, becomes 30 instead of
  // the nearest limit, so 240.5 gives 30 and not 240.
  struct Case {
    double fps, bounded;
  } cases[] = {{29.97, 29.97}, {240, 240}, {240.5, 30}, {0, 30}, {-25, 30}, {std::nan(""), 30}, {1e9, 30}};
  for (const auto& c : cases) EXPECT_EQ(bounded_fps(c.fps), c.bounded) << c.fps;
}

}  // namespace
}  // namespace larkspool
