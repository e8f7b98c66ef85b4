/*
 * Covers the path from ffmpeg's bytes to chunks: the arguments ffmpeg gets, the conversion of
 * bytes to samples, and the choice of where to cut. The cutter is fed made-up audio and hands each
 * chunk to a callback, which stores it or refuses it. Sizes are compared to the sample, at 16000
 * samples a second.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "core/text.h"
#include "worker/audio.h"

using namespace larkspool;
using namespace larkspool::worker;

namespace {

// The callback holds a pointer to this object, so a Cut must stay where it was built. The chunks
// are declared before the cutter and so exist for as long as it does.
struct Cut {
  std::vector<AudioChunk> chunks;
  ChunkCutter cutter;
  explicit Cut(double start, size_t room = SIZE_MAX)
      : cutter(start, [this, room](AudioChunk c) {
          // Returning false plays the part of a receiver that has gone away.
          if (chunks.size() >= room) return false;
          chunks.push_back(std::move(c));
          return true;
        }) {}
};

// Audio that is never quiet, with an exact silence of one frame at `quiet_at`.
std::vector<float> tone(size_t n, size_t quiet_at = SIZE_MAX) {
  std::vector<float> s(n);
  for (size_t i = 0; i < n; ++i) s[i] = 0.5f * float(std::sin(double(i) * 0.05)) + (i % 2 ? 0.1f : -0.1f);
  // With the default SIZE_MAX the first comparison already fails, so the sum that would wrap round
  // is never computed.
  for (size_t i = quiet_at; i < n && i < quiet_at + kFrame; ++i) s[i] = 0;
  return s;
}

}  // namespace

// 1600 samples, a tenth of a second, is the shortest remainder that is kept; 1599 are dropped.
TEST(WorkerChunking, ShortRemaindersAreDropped) {
  Cut a(0);
  std::vector<float> s(1599, 0.25f);
  a.cutter.push(s);
  a.cutter.finish();
  EXPECT_TRUE(a.chunks.empty());

  Cut b(0);
  s.push_back(0.25f);
  b.cutter.push(s);
  b.cutter.finish();
  ASSERT_EQ(b.chunks.size(), 1u);
  EXPECT_EQ(b.chunks[0].samples.size(), 1600u);
}

// In pure silence all frames tie and the earliest wins. The 1120000 samples lose 320160 twice,
// which leaves 479680, or 29.98 s: too few for another cut.
TEST(WorkerChunking, SilenceIsCutAtTheFirstFrameOfTheWindow) {
  Cut c(0);
  std::vector<float> zeros(kSampleRate * 70, 0.0f);
  c.cutter.push(zeros);
  c.cutter.finish();
  // Cuts are made while 30 s are buffered; the rest (just under 30 s) is the last chunk.
  ASSERT_EQ(c.chunks.size(), 3u);
  EXPECT_EQ(c.chunks[0].samples.size(), 320160u);
  EXPECT_EQ(c.chunks[1].samples.size(), 320160u);
  EXPECT_EQ(c.chunks[1].start, 20.01);
  EXPECT_EQ(c.chunks[2].samples.size(), 70u * kSampleRate - 2u * 320160u);
}

TEST(WorkerChunking, CutsFallInTheQuietestFrame) {
  // 45 s in blocks of odd sizes, the quiet frame at 26 s.
  const size_t quiet = 26 * kSampleRate;
  std::vector<float> audio = tone(45 * kSampleRate, quiet);
  Cut c(12.5);
  // The odd block size makes pushes end in the middle of frames, which must not move the cut.
  for (size_t at = 0; at < audio.size(); at += 32769)
    c.cutter.push(std::span<const float>(audio).subspan(at, std::min<size_t>(32769, audio.size() - at)));
  c.cutter.finish();
  ASSERT_EQ(c.chunks.size(), 2u);
  EXPECT_EQ(c.chunks[0].samples.size(), quiet + kCutOffset);
  EXPECT_EQ(c.chunks[0].start, 12.5);
  // 200000 is the 12.5 s start in samples. The position is summed in whole samples and divided
  // once, so exact comparison holds.
  EXPECT_EQ(c.chunks[1].start, double(200000 + quiet + kCutOffset) / 16000.0);
  EXPECT_EQ(c.chunks[0].samples.size() + c.chunks[1].samples.size(), audio.size());
  EXPECT_EQ(c.chunks[1].samples.front(), audio[quiet + kCutOffset]);

  // With no quiet frame the cut still stays inside 20.01 s to 29.99 s.
  size_t cut = quietest_cut(tone(kChunkLimit).data());
  EXPECT_GE(cut, 320160u);
  EXPECT_LE(cut, 479840u);
}

// 65 s need two cuts: after the first at 20.01 s, 44.99 s are still buffered. The second send is
// refused inside push, before any finish.
TEST(WorkerChunking, AFailedSendStopsTheRun) {
  Cut c(0, 1);
  std::vector<float> zeros(kSampleRate * 65, 0.0f);
  try {
    c.cutter.push(zeros);
    FAIL() << "the second send should have failed";
  } catch (const Error& e) {
    EXPECT_EQ(e.message(), "transcription stopped");
  }
  EXPECT_EQ(c.chunks.size(), 1u);
}

TEST(WorkerChunking, SamplesAcrossAnOddReadBoundary) {
  SampleConverter conv;
  std::vector<float> out;
  const uint8_t a[] = {0x00, 0x40, 0xff};        // 16384, then the low byte of -1
  const uint8_t b[] = {0xff, 0x00, 0x80, 0x01};  // high byte of -1, -32768, a dropped byte
  // Converted samples are appended to the output, and an unpaired byte waits in the converter for
  // the next call.
  conv.convert(a, out);
  ASSERT_EQ(out.size(), 1u);
  conv.convert(b, out);
  ASSERT_EQ(out.size(), 3u);
  EXPECT_EQ(out[0], 0.5f);
  EXPECT_EQ(out[1], -1.0f / 32768.0f);
  EXPECT_EQ(out[2], -1.0f);
}

TEST(WorkerChunking, FfmpegArguments) {
  auto a = ffmpeg_args("/x/in.mkv", 12.5, std::nullopt);
  ASSERT_EQ(a.size(), 22u);
  EXPECT_EQ(a[0], "-format_whitelist");
  EXPECT_EQ(a[2], "-codec_whitelist");
  EXPECT_EQ(a[4], "-protocol_whitelist");
  EXPECT_EQ(a[5], "file");
  EXPECT_EQ(std::vector<std::string>(a.begin() + 6, a.end()),
            (std::vector<std::string>{"-nostdin", "-hide_banner", "-loglevel", "error", "-ss", "12.500", "-i",
                                      "/x/in.mkv", "-vn", "-ac", "1", "-ar", "16000", "-f", "s16le", "pipe:1"}));
  // A start of 0 gives no "-ss" at all. An end before the start, 5 against 10, gives a length of
  // zero, not a negative one. The double nearest to 1.0005 lies just below it, hence "1.000".
  auto b = ffmpeg_args("in", 0, 5.0);
  EXPECT_EQ(std::find(b.begin(), b.end(), "-ss"), b.end());
  auto t = std::find(b.begin(), b.end(), "-t");
  ASSERT_NE(t, b.end());
  EXPECT_EQ(*(t + 1), "5.000");
  auto c = ffmpeg_args("in", 10, 5.0);
  EXPECT_EQ(*(std::find(c.begin(), c.end(), "-t") + 1), "0.000");
  EXPECT_EQ(three_decimals(1.0005), "1.000");
  EXPECT_EQ(three_decimals(600), "600.000");
}
