/*
 * Tests how sound becomes one loudness byte per 0.1 s, and how those bytes are stored. PeakLevels
 * is fed raw samples directly, compute_peaks runs against both the real ffmpeg and a script, and
 * the peaks files are written, replaced and read back. A second, plain calculation in
 * expected_levels serves as the yardstick for a real decode. Samples are 16-bit mono at 16 kHz, so
 * a level covers 1600 of them.
 */
#include <gtest/gtest.h>
#include <signal.h>

#include <cmath>
#include <thread>

#include "core/error.h"
#include "core/files.h"
#include "core/media/peaks.h"
#include "core/media/tests/media_test_util.h"
#include "core/process/tests/child_test_util.h"
#include "core/thread.h"
#include "tests/support/temp_dir.h"

using namespace larkspool;
using namespace larkspool::testing;
namespace fs = std::filesystem;

namespace {

// Samples as the decode delivers them: signed 16-bit little-endian.
std::string pcm(const std::vector<int16_t>& samples) {
  // The cast to uint16_t comes before the shift so that negative samples split cleanly: -32768
  // becomes 00 80.
  std::string out;
  for (int16_t s : samples) {
    out.push_back(char(uint16_t(s) & 0xFF));
    out.push_back(char(uint16_t(s) >> 8));
  }
  return out;
}

std::string levels_of(const std::vector<int16_t>& samples) {
  PeakLevels p;
  p.add(pcm(samples));
  return p.finish();
}

// The level of each 0.1 s of 16 kHz samples, worked out plainly from the definition.
std::vector<int> expected_levels(const std::string& bytes) {
  std::vector<int> out;
  size_t n = bytes.size() / 2;
  for (size_t start = 0; start < n; start += samples_per_peak) {
    // The last block may be short; it is averaged over the samples it has.
    size_t end = std::min(n, start + samples_per_peak);
    double sum = 0;
    for (size_t i = start; i < end; ++i) {
      // Each byte goes through uint8_t first, or a low byte of 80 and above could spread its sign
      // over the high byte.
      int16_t s = int16_t(uint16_t(uint8_t(bytes[2 * i])) | uint16_t(uint8_t(bytes[2 * i + 1])) << 8);
      sum += double(s / 32768.0f) * double(s / 32768.0f);
    }
    // The floor of 1e-9 keeps log10 away from zero. It stands for -180 dB, which the clamp below
    // turns into level 0.
    double db = 20 * std::log10(std::max(std::sqrt(sum / double(end - start)), 1e-9));
    // The range from -60 to 0 dB is spread over 0 to 255: an RMS of 0.1 is -20 dB, and 40 / 60 *
    // 255 is 170.
    out.push_back(int(std::lround(std::clamp((db + 60) / 60 * 255, 0.0, 255.0))));
  }
  return out;
}

// A stand-in ffmpeg whose probe run reports a sound stream and whose decode run does `decode`.
fs::path fake_decoder(const TempDir& t, const std::string& decode) {
  // compute_peaks runs the program twice. Arguments without "-f s16le" are the probe run, which
  // gets a stream line and exit code 1. The decode run falls through the case, so decode-args
  // holds its arguments alone.
  return write_script(t / "ffmpeg",
                      "case \"$*\" in *\"-f s16le\"*) ;; *)\n"
                      "  echo '  Stream #0:0: Audio: pcm_s16le, 16000 Hz, mono, s16' >&2; exit 1;;\n"
                      "esac\n" +
                          record_args_to(t / "decode-args") + decode);
}

}  // namespace

TEST(PeakLevel, DecibelScale) {
  // Half of full scale is about -6.02 dB, and 53.98 / 60 * 255 rounds to 229. From -60 dB downward
  // the level is 0.
  struct Case {
    double rms;
    int level;
  } cases[] = {{0, 0}, {1, 255}, {0.1, 170}, {0.01, 85}, {0.5, 229}, {0.001, 0}, {0.0001, 0}};
  // peak_level takes the sum of the squares and the number of samples, so the RMS is squared and
  // multiplied back up.
  for (const auto& c : cases)
    EXPECT_EQ(peak_level(c.rms * c.rms * samples_per_peak, samples_per_peak), c.level) << c.rms;
}

TEST(PeakLevels, BlocksOfSixteenHundredSamples) {
  EXPECT_EQ(levels_of({}), "");
  EXPECT_EQ(levels_of(std::vector<int16_t>(1600, 0)), std::string(1, '\0'));
  // The most negative sample is exactly full scale, since samples are divided by 32768.
  EXPECT_EQ(levels_of(std::vector<int16_t>(1600, -32768)), std::string(1, '\xff'));
  // The 1601st sample opens a second block and is averaged alone, which gives 170. Spread over
  // 1600 samples it would give about 34.
  std::vector<int16_t> one_more(1600, 0);
  one_more.push_back(3277);  // 0.1 of full scale alone in the last block
  // The length is passed because a plain literal would end at its zero byte.
  EXPECT_EQ(levels_of(one_more), std::string("\0", 1) + char(170));
}

TEST(PeakLevels, SamplesSplitBetweenReadsAreJoined) {
  std::vector<int16_t> samples;
  // The multiplier scatters the samples over the whole 16-bit range. 5000 samples make three full
  // blocks and one of 200, hence four levels.
  for (int i = 0; i < 5000; ++i) samples.push_back(int16_t((i * 7919) % 65536 - 32768));
  std::string bytes = pcm(samples);
  std::string whole = levels_of(samples);
  ASSERT_EQ(whole.size(), 4u);
  // Odd piece sizes cut samples in half, so add must keep the spare byte for its next call. The
  // largest piece takes all 10000 bytes at once.
  for (size_t piece : {1, 3, 4095, 65535}) {
    PeakLevels p;
    for (size_t at = 0; at < bytes.size(); at += piece) p.add(std::string_view(bytes).substr(at, piece));
    EXPECT_EQ(p.finish(), whole) << "pieces of " << piece;
  }
}

TEST(ComputePeaks, SineOfTenPointZeroFiveSeconds) {
  TempDir t;
  // 10.05 s at 16 kHz are 160800 samples: 100 full blocks and a half one, hence 101 levels.
  Args sine = {"-f", "lavfi", "-i", "sine=frequency=440:sample_rate=16000:duration=10.05", "-ac", "1"};
  fs::path wav = make_fixture(t / "sine.wav", with_args(sine, {"-c:a", "pcm_s16le"}));
  std::string raw = read_file(make_fixture(t / "sine.raw", with_args(sine, {"-f", "s16le"})));
  std::string levels = compute_peaks(real_ffmpeg(), wav, new_cancel_flag());
  ASSERT_EQ(levels.size(), 101u);
  std::vector<int> want = expected_levels(raw);
  ASSERT_EQ(want.size(), 101u);
  for (size_t i = 0; i < levels.size(); ++i) {
    EXPECT_EQ(uint8_t(levels[i]), want[i]) << "level " << i;
    // 440 Hz fits 44 whole periods into 0.1 s and 22 into the half block at the end, so the
    // average is the same everywhere.
    EXPECT_EQ(levels[i], levels[0]) << "a steady sine gives one level throughout";
  }
  EXPECT_GT(uint8_t(levels[0]), 100) << "a loud sine is no silence";
}

TEST(ComputePeaks, PicturesWithoutSoundGiveNoLevels) {
  TempDir t;
  fs::path video = make_fixture(
      t / "v.mp4", {"-f", "lavfi", "-i", "testsrc=size=64x64:duration=1", "-c:v", "libx264", "-pix_fmt", "yuv420p"});
  EXPECT_EQ(compute_peaks(real_ffmpeg(), video, new_cancel_flag()), "");
}

TEST(ComputePeaks, DecodeArgumentsAndFailure) {
  TempDir t;
  // The script delivers two silent samples and then fails; the levels so far are thrown away and
  // the trimmed stderr is quoted.
  fs::path ffmpeg = fake_decoder(t, "printf '\\000\\000\\000\\000'\necho '  broken input  ' >&2\nexit 1\n");
  EXPECT_EQ(error_of([&] { compute_peaks(ffmpeg, "/v/in.mkv", new_cancel_flag()); }), "ffmpeg failed: broken input");
  EXPECT_EQ(lines_of(read_file(t / "decode-args")),
            with_args(guards(std::string(AUDIO_DECODERS), "file"),
                      {"-nostdin", "-hide_banner", "-loglevel", "error", "-i", "/v/in.mkv", "-vn", "-ac", "1", "-ar",
                       "16000", "-f", "s16le", "pipe:1"}));
  std::string missing = error_of([&] { compute_peaks(t / "none", "/v/in.mkv", new_cancel_flag()); });
  EXPECT_TRUE(missing.starts_with("run ffmpeg: ")) << missing;
}

// ffmpeg's words about a file that isn't media carry memory addresses ("[mov,mp4,... @
// 0x55...]"): the user reads which file it was, the log keeps what ffmpeg said.
TEST(ComputePeaks, AFileThatIsNotMediaIsNamedAndFfmpegsWordsAreLogged) {
  TempDir t;
  fs::path text = t / "notes.mp4";
  write_file_atomic(text, "just text, no video in here\n");
  ::testing::internal::CaptureStderr();
  // Stderr is captured around this call alone, so the log text compared below comes from it.
  std::string error = error_of([&] { compute_peaks(real_ffmpeg(), text, new_cancel_flag()); });
  std::string logged = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(error, display_path(text) + " couldn't be read.");
  EXPECT_TRUE(logged.starts_with("ffmpeg on " + display_path(text) + ": ")) << logged;
  EXPECT_NE(logged.find("Invalid data"), std::string::npos) << logged;
}

TEST(ComputePeaks, CancelKillsTheDecode) {
  TempDir t;
  fs::path started = t / "started";
  // The pid is written before the started file appears, so whoever sees that file can rely on the
  // pid. exec lets sleep take over the shell's process, so the recorded pid is the one that has to
  // die.
  fs::path ffmpeg =
      fake_decoder(t, "echo $$ > '" + (t / "pid").string() + "'\n: > '" + started.string() + "'\nexec sleep 60\n");
  CancelFlag flag = new_cancel_flag();
  // compute_peaks blocks this thread, so the flag has to be raised from another one, and not
  // before the decode is running.
  std::thread raiser = start_thread("raiser", [&] {
    if (eventually([&] { return fs::exists(started); })) raise_flag(flag);
  });
  std::string error = error_of([&] { compute_peaks(ffmpeg, "/v/in.mkv", flag); });
  raiser.join();
  EXPECT_EQ(error, "canceled");
  pid_t pid = std::stoi(read_file(t / "pid"));
  // Signal 0 delivers nothing and just asks whether the process exists. A killed child that nobody
  // has waited for would still count as existing, so this also shows that it was reaped.
  EXPECT_NE(::kill(pid, 0), 0) << "the decode is gone";
}

TEST(PeaksFile, WrittenWholeAndReadBack) {
  TempDir t;
  fs::path folder = t / "storage" / "peaks";
  EXPECT_EQ(peaks_file_path(folder, 42), folder / "42.peaks");
  // Reading before anything is written must throw, which keeps a missing file apart from the empty
  // one that means no sound.
  EXPECT_THROW(read_peaks_file(folder, 42), Error);
  // The folder doesn't exist yet, so the write has to create it. The zero byte in the middle is
  // why the length is given.
  write_peaks_file(folder, 42, std::string("\x01\x00\xff", 3));
  EXPECT_EQ(read_peaks_file(folder, 42), std::string("\x01\x00\xff", 3));
  write_peaks_file(folder, 42, "");
  EXPECT_EQ(read_peaks_file(folder, 42), "") << "no sound: an empty file";
  EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 1) << "no temporary is left";
}

TEST(PeaksFile, ConcurrentWritersNeverMix) {
  TempDir t;
  // Equal lengths and one letter each make a mixture easy to see: it would equal neither string.
  const std::string a(300'000, 'a'), b(300'000, 'b');
  for (int round = 0; round < 10; ++round) {
    // Both threads write the file of id 7; either may win, but the file must come whole from one
    // of them.
    std::thread other = start_thread("writer", [&] { write_peaks_file(t.path(), 7, b); });
    write_peaks_file(t.path(), 7, a);
    other.join();
    std::string got = read_peaks_file(t.path(), 7);
    EXPECT_TRUE(got == a || got == b) << "round " << round;
  }
}
