/*
 * Checks the arguments for each clip format and the question of which encoders an ffmpeg offers.
 * The first tests compare plain results: argument lists, a parsed encoder listing and the encoders
 * a format lacks. The later ones mostly probe a shell script that adds a line to a file at each
 * start, so the number of lines tells a remembered answer from a fresh run. Answers outlive a
 * single call, so the scripts lie in a temporary folder of the test's own.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "core/files.h"
#include "core/media/encode.h"
#include "core/media/tests/media_test_util.h"
#include "core/process/tests/child_test_util.h"
#include "tests/support/temp_dir.h"

using namespace larkspool;
using namespace larkspool::testing;
namespace fs = std::filesystem;

namespace {

Args as_args(const std::vector<std::string_view>& v) { return Args(v.begin(), v.end()); }

// These stop ffmpeg from copying the source's metadata and chapters into the clip; each expected
// list starts with them.
const Args no_metadata = {"-map_metadata", "-1", "-map_chapters", "-1"};
const Args aac_mp4 = {"-c:a", "aac", "-b:a", "192k", "-movflags", "+faststart", "-f", "mp4"};
// n_forced counts the key frames forced so far, so the condition holds at t >= 0, then t >= 1,
// then t >= 2: one key frame a second. The DNxHR and ProRes lists go without it, as those codecs
// code each frame by itself.
const Args key_frames = {"-force_key_frames", "expr:gte(t,n_forced*1)"};

// What "ffmpeg -encoders" prints, with the encoders given.
std::string encoder_listing(const std::vector<std::string>& names) {
  // The rule of dashes has to stand between the legend and the names: read_encoder_list takes
  // names only after it and gives no list when it is missing.
  std::string out = "Encoders:\n V..... = Video\n A..... = Audio\n ------\n";
  for (const auto& n : names) out += " V....D " + n + "              Some encoder\n";
  return out;
}

// A stand-in ffmpeg that counts its runs in `runs` and prints `listing`.
fs::path fake_encoders_ffmpeg(const fs::path& path, const fs::path& runs, const std::string& listing,
                              const std::string& before = "") {
  fs::create_directories(path.parent_path());
  // The listing lies in a file beside the script, so its text needs no shell quoting. The
  // temporary stream closes at the end of this statement, before anything can run the script.
  std::ofstream(path.string() + ".txt") << listing;
  // The run is counted before `before` gets its turn, so a script that exits early or hangs there
  // still counts.
  return write_script(path, "echo run >> '" + runs.string() + "'\n" + before + "cat '" + path.string() + ".txt'\n");
}

size_t runs_in(const fs::path& runs) {
  // The script creates the file on its first start, so a missing file means no runs.
  auto text = read_file_if_exists(runs);
  return text ? lines_of(*text).size() : 0;
}

}  // namespace

TEST(EncodeArgs, EveryCodecQualityAndVideo) {
  // Without video the quality changes nothing and the video arguments go, key frames included;
  // DNxHR and ProRes also move from mov to wav.
  struct Case {
    ClipQuality q;
    ClipCodec c;
    bool video;
    Args tail;
  } cases[] = {
      {ClipQuality::Standard, ClipCodec::H264, true,
       with_args(with_args({"-c:v", "libx264", "-preset", "veryfast", "-crf", "18", "-pix_fmt", "yuv420p"}, key_frames),
                 aac_mp4)},
      {ClipQuality::Proxy, ClipCodec::H264, true,
       with_args(with_args({"-c:v", "libx264", "-preset", "veryfast", "-crf", "23", "-pix_fmt", "yuv420p"}, key_frames),
                 aac_mp4)},
      {ClipQuality::High, ClipCodec::H265, true,
       with_args(with_args({"-c:v", "libx265", "-preset", "fast", "-crf", "18", "-pix_fmt", "yuv420p", "-tag:v", "hvc1",
                            "-x265-params", "log-level=error"},
                           key_frames),
                 aac_mp4)},
      {ClipQuality::Standard, ClipCodec::H265, true,
       with_args(with_args({"-c:v", "libx265", "-preset", "fast", "-crf", "22", "-pix_fmt", "yuv420p", "-tag:v", "hvc1",
                            "-x265-params", "log-level=error"},
                           key_frames),
                 aac_mp4)},
      {ClipQuality::Proxy,
       ClipCodec::Dnxhr,
       true,
       {"-c:v", "dnxhd", "-profile:v", "dnxhr_lb", "-pix_fmt", "yuv422p", "-c:a", "pcm_s16le", "-f", "mov"}},
      {ClipQuality::High,
       ClipCodec::Dnxhr,
       true,
       {"-c:v", "dnxhd", "-profile:v", "dnxhr_hq", "-pix_fmt", "yuv422p", "-c:a", "pcm_s16le", "-f", "mov"}},
      {ClipQuality::High,
       ClipCodec::Prores,
       true,
       {"-c:v", "prores_ks", "-profile:v", "3", "-pix_fmt", "yuv422p10le", "-c:a", "pcm_s16le", "-f", "mov"}},
      {ClipQuality::Standard,
       ClipCodec::Prores,
       true,
       {"-c:v", "prores_ks", "-profile:v", "1", "-pix_fmt", "yuv422p10le", "-c:a", "pcm_s16le", "-f", "mov"}},
      {ClipQuality::High, ClipCodec::H264, false, aac_mp4},
      {ClipQuality::Proxy, ClipCodec::H265, false, aac_mp4},
      {ClipQuality::Standard, ClipCodec::Dnxhr, false, {"-c:a", "pcm_s16le", "-f", "wav"}},
      {ClipQuality::Proxy, ClipCodec::Prores, false, {"-c:a", "pcm_s16le", "-f", "wav"}},
  };
  for (const auto& c : cases)
    EXPECT_EQ(as_args(encode_args(c.q, c.c, c.video)), with_args(no_metadata, c.tail))
        << clip_format_name(c.c) << " quality " << int(c.q) << (c.video ? " with" : " without") << " video";
}

TEST(EncoderList, SecondWordAfterTheRule) {
  // The legend's "V..... = Video" would yield "=" as a name, but it stands above the rule. The
  // rule counts despite its carriage return, the second aac falls together with the first, and
  // "lonely" has no second word to take.
  auto names = read_encoder_list(
      "Encoders:\n V..... = Video\n ------\r\n V....D libx264   H.264\n A....D aac  AAC\n"
      "  A....D   aac   again\n lonely\n\n");
  ASSERT_TRUE(names);
  EXPECT_EQ(*names, (std::set<std::string, std::less<>>{"aac", "libx264"}));
  // Without a rule there is no list at all, whereas a rule with nothing after it is a valid list
  // of no encoders. Callers have to keep the two apart.
  EXPECT_EQ(read_encoder_list("Encoders:\n V....D libx264 H.264\n"), std::nullopt);
  EXPECT_EQ(read_encoder_list(" ------\n"), (std::set<std::string, std::less<>>{}));
}

TEST(EncodersMissing, VideoAndAudioEncoders) {
  // libx265 and prores_ks are left out, so H.265 and ProRes lack something only when a picture is
  // wanted; their sound needs just aac or pcm_s16le.
  std::set<std::string, std::less<>> some = {"libx264", "aac", "pcm_s16le", "dnxhd"};
  EXPECT_TRUE(encoders_missing(some, ClipCodec::H265, true));
  EXPECT_FALSE(encoders_missing(some, ClipCodec::H265, false));
  EXPECT_FALSE(encoders_missing(some, ClipCodec::H264, true));
  EXPECT_FALSE(encoders_missing(some, ClipCodec::Dnxhr, true));
  EXPECT_TRUE(encoders_missing(some, ClipCodec::Prores, true));
  EXPECT_FALSE(encoders_missing(some, ClipCodec::Prores, false));
  EXPECT_TRUE(encoders_missing({"libx264"}, ClipCodec::H264, true)) << "no aac";
  EXPECT_TRUE(encoders_missing({}, ClipCodec::Dnxhr, false));
}

TEST(ClipFormatRefusal, AnFfmpegWithoutLibx265) {
  TempDir t;
  std::string listing = encoder_listing({"libx264", "aac", "pcm_s16le", "dnxhd", "prores_ks"});
  fs::path system_ffmpeg = fake_encoders_ffmpeg(t / "usr" / "ffmpeg", t / "runs", listing);
  fs::path tools = t / "bin";
  fs::path own_ffmpeg = fake_encoders_ffmpeg(tools / "ffmpeg", t / "own-runs", listing);

  // Both scripts print the same listing; only the wording differs, by whether the ffmpeg lies in
  // the tools folder.
  EXPECT_EQ(clip_format_refusal(tools, system_ffmpeg, ClipCodec::H265, true),
            "Your system's ffmpeg can't make MP4 H.265. Pick another format in Settings \u203a Encoding.");
  EXPECT_EQ(clip_format_refusal(tools, own_ffmpeg, ClipCodec::H265, true),
            "Larkspool's ffmpeg can't make MP4 H.265. Pick another format in Settings \u203a Encoding.");
  EXPECT_EQ(clip_format_refusal(tools, system_ffmpeg, ClipCodec::H265, false), std::nullopt);
  EXPECT_EQ(clip_format_refusal(tools, system_ffmpeg, ClipCodec::H264, true), std::nullopt);
  // No file exists at this path, so the probe yields no set, and the format is let through rather
  // than refused on a guess.
  EXPECT_EQ(clip_format_refusal(tools, t / "no-ffmpeg", ClipCodec::H265, true), std::nullopt)
      << "unknown encoders refuse nothing";
  // Three of the calls above asked about system_ffmpeg, yet its script started once.
  EXPECT_EQ(runs_in(t / "runs"), 1u) << "one probe per file version";
}

TEST(ProbeEncoders, ProbedAgainWhenTheFileChanges) {
  TempDir t;
  fs::path runs = t / "runs";
  fs::path ffmpeg = fake_encoders_ffmpeg(t / "ffmpeg", runs, encoder_listing({"libx264", "aac"}));
  EncoderSet first = probe_encoders(ffmpeg);
  ASSERT_TRUE(first);
  EXPECT_EQ(probe_encoders(ffmpeg), first) << "the same shared set";
  EXPECT_EQ(runs_in(runs), 1u);

  // The listing is in a separate file, so changing it leaves the script as it was. The added shell
  // comment changes the script's size, which tells the versions apart even if both were written at
  // the same moment.
  fake_encoders_ffmpeg(ffmpeg, runs, encoder_listing({"libx265", "aac"}), "# another size\n");
  EncoderSet second = probe_encoders(ffmpeg);
  ASSERT_TRUE(second);
  EXPECT_TRUE(second->contains("libx265"));
  EXPECT_EQ(runs_in(runs), 2u);

  // UTIME_OMIT leaves the access time alone. The new modification time lies far before the old one
  // while size and content stay, so the third run shows that a different time is enough, not just
  // a later one.
  timespec times[2] = {{0, UTIME_OMIT}, {1'000'000'000, 0}};  // only the modification time
  ASSERT_EQ(::utimensat(AT_FDCWD, ffmpeg.c_str(), times, 0), 0);
  probe_encoders(ffmpeg);
  EXPECT_EQ(runs_in(runs), 3u);
}

TEST(ProbeEncoders, RealFfmpeg) {
  EncoderSet real = probe_encoders(real_ffmpeg());
  ASSERT_TRUE(real);
  // libx265 is not asked for, so the test also passes with an ffmpeg built without it.
  for (const char* name : {"aac", "libx264", "pcm_s16le", "dnxhd", "prores_ks"})
    EXPECT_TRUE(real->contains(name)) << name;
}

TEST(ProbeEncoders, FailuresAreNotRemembered) {
  TempDir t;
  fs::path runs = t / "runs";
  // "exit 3" comes after the count and before the listing, so each call leaves a line in `runs`
  // but gets no names; two lines mean the failure was not kept.
  fs::path failing = fake_encoders_ffmpeg(t / "failing", runs, encoder_listing({"aac"}), "exit 3\n");
  EXPECT_EQ(probe_encoders(failing), nullptr);
  EXPECT_EQ(probe_encoders(failing), nullptr);
  EXPECT_EQ(runs_in(runs), 2u);
  // This script ends with success, so it is the unreadable listing alone that makes the probe
  // fail.
  fs::path unlisted = fake_encoders_ffmpeg(t / "unlisted", t / "runs2", "Encoders:\n V....D libx264 x\n");
  EXPECT_EQ(probe_encoders(unlisted), nullptr) << "no rule line: no list";
}

TEST(ProbeEncoders, AHungProbeIsKilledAtTenSeconds) {
  TempDir t;
  fs::path runs = t / "runs", started = t / "started";
  // The script leaves its mark in `started` and then becomes the sleep, so the listing is never
  // printed.
  fs::path ffmpeg = fake_encoders_ffmpeg(t / "ffmpeg", runs, encoder_listing({"aac"}),
                                         ": > '" + started.string() + "'\nexec sleep 60\n");
  ManualClock clock;
  {
    // The inner block ends this helper before a second one is made for the same clock and file.
    TimeOnceStarted time(clock, started);
    EXPECT_EQ(probe_encoders(ffmpeg, clock), nullptr);
  }
  // The file left by the first run would otherwise pass for the start of the second.
  fs::remove(started);
  TimeOnceStarted time(clock, started);
  EXPECT_EQ(probe_encoders(ffmpeg, clock), nullptr);
  EXPECT_EQ(runs_in(runs), 2u) << "the next call tries again";
}
