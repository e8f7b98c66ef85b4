#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "core/error.h"
#include "core/files.h"
#include "core/media/probe.h"
#include "core/process/group_state.h"
#include "core/process/tests/child_test_util.h"
#include "core/sites/download.h"
#include "core/sites/download_files.h"
#include "core/sites/messages.h"
#include "core/sites/playable.h"
#include "core/sites/tests/site_checks.h"
#include "core/thread.h"
#include "tests/support/fake_ytdlp.h"
#include "tests/support/temp_dir.h"

using namespace larkspool;
using namespace larkspool::testing;
using namespace std::chrono_literals;
namespace fs = std::filesystem;
using Args = std::vector<std::string>;

namespace {

struct Download : ::testing::Test {
  // Declared before the fake, which is built from a path inside it; members are initialised in
  // this order.
  TempDir dir;
  FakeYtDlp fake{dir / "bin"};
  CancelFlag cancel = new_cancel_flag();
  std::vector<double> fractions;
  // Tests that steer the script replace this callback and must then push the fractions themselves.
  DownloadProgress progress = [this](double f) { fractions.push_back(f); };

  Download() {
    fs::create_directories(dir / "media");
    fs::create_directories(dir / "work");
  }
  // The details file and the output lie in two different folders, both made by the constructor, so
  // the search beside the output base never meets the details of this download.
  YtDlpDownload request(DownloadKind kind) const {
    return YtDlpDownload{YtDlpTool{fake.program(), JsRuntime{"deno", "/opt/deno/deno"}},
                         "https://www.youtube.com/watch?v=v1", dir / "work" / "7.info.json", dir / "media" / "7",
                         std::move(kind)};
  }
  fs::path base() const { return dir / "media" / "7"; }
  fs::path run(DownloadKind kind) { return ytdlp_download(request(std::move(kind)), cancel, progress); }
  // Runs a download that is expected to throw and gives back the error's message for comparison.
  std::string failure(DownloadKind kind) {
    return thrown_by([&] { run(std::move(kind)); }).message();
  }
};

// A run that leaves {base}.mp4 and names it.
const Json finishing = Json::array({{{"touch", "{base}.mp4"}}, {{"out", "[larkspool-file]{base}.mp4"}}});

// The arguments that come before those of the download's kind. The JavaScript runtime is passed as
// name and path joined by a colon, and the video comes from the saved details file instead of a
// link.
Args head(const Download& t) {
  return {"--ignore-config",  "--no-plugin-dirs", "--js-runtimes",    "deno:/opt/deno/deno",
          "--use-extractors", "default,-generic", "--load-info-json", (t.dir / "work" / "7.info.json").string()};
}

// The arguments that follow those of the kind. The progress template prints five fields in the
// order read_progress_line takes them: bytes done, total, estimated total, fragment index,
// fragment count. The output template has to stay last, because another test reads it with back().
Args tail(const Download& t) {
  return {"-N",
          "8",
          "--no-mtime",
          "--newline",
          "--progress",
          "--progress-template",
          "download:[larkspool] %(progress.downloaded_bytes)s %(progress.total_bytes)s "
          "%(progress.total_bytes_estimate)s %(progress.fragment_index)s %(progress.fragment_count)s",
          "--max-filesize",
          "40G",
          "--print",
          "after_move:[larkspool-file]%(filepath)s",
          "-o",
          (t.dir / "media" / "7").string() + ".%(ext)s"};
}

Args joined(std::initializer_list<Args> parts) {
  Args out;
  for (const Args& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

// Post-processing reads files already on disk, so its only input protocol is file. The ranges in
// EachKindRunsItsCommandLine need a different list, with https, tls, tcp and the hls format, since
// there ffmpeg fetches the media itself.
const std::string guard = "ffmpeg_i:-format_whitelist " + std::string(INPUT_FORMATS) + " -codec_whitelist " +
                          std::string(AUDIO_DECODERS) + "," + std::string(VIDEO_DECODERS) + " -protocol_whitelist file";

}  // namespace

// A fraction is the bytes done over the total, else over the estimate, else the fragment index
// over the count. Nothing done yet gives no fraction instead of 0, and a ratio above one is cut to
// 1.0: 500 of 100 would be 5. A line with only three fields still counts when the first two are
// enough.
TEST(ReadProgressLine, TurnsTheNumbersIntoAFraction) {
  struct Case {
    std::string text;
    std::optional<double> fraction;
  } cases[] = {
      {" 1048576 NA 4194304 NA NA", 0.25},  // the estimate stands in for the total
      {" 100 400 800 NA NA", 0.25},         // the total wins over the estimate
      {" NA NA NA 3 12", 0.25},             // fragments
      {" 0 100 NA NA NA", std::nullopt},
      {" 500 100 NA", 1.0},
      {" 0 NA NA 3", std::nullopt},  // fewer than five
      {" NA NA NA 0 12", std::nullopt},
      {" NA NA NA 30 12", 1.0},
      {"\u2003250\u00a0NA\t1000 NA NA", 0.25},  // Unicode white space
      {"", std::nullopt},
      {"   ", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(read_progress_line(c.text), c.fraction);
  }
}

// With everything off the list is empty, so yt-dlp gets no --downloader-args without a value. What
// is on shares one ffmpeg_o: argument, in a fixed order.
TEST(YtDlpFfmpegOutputArgs, AsksOnlyForWhatIsOn) {
  EXPECT_EQ(ytdlp_ffmpeg_output_args(false, false, false), Args{});
  EXPECT_EQ(ytdlp_ffmpeg_output_args(false, true, false), (Args{"--downloader-args", "ffmpeg_o:-f matroska"}));
  EXPECT_EQ(ytdlp_ffmpeg_output_args(true, true, true), (Args{"--downloader-args", "ffmpeg_o:-ss 0 -f matroska -vn"}));
  EXPECT_EQ(ytdlp_input_guard_args(), guard);
}

// Compares whole command lines, so an added, dropped or moved argument fails here. Range ends are
// written in seconds with three decimals: 12.5 to 90 is "*12.500-90.000". A start past zero
// doesn't bring "-ss 0" by itself: the range from 12.5 with both flags off has no output options
// at all.
TEST_F(Download, EachKindRunsItsCommandLine) {
  fake.run(finishing);
  const std::string sections_input = "ffmpeg_i:-protocol_whitelist https,tls,tcp -format_whitelist " +
                                     std::string(INPUT_FORMATS) + ",hls -codec_whitelist " +
                                     std::string(AUDIO_DECODERS) + "," + std::string(VIDEO_DECODERS);
  struct Case {
    const char* name;
    DownloadKind kind;
    Args middle;
  } cases[] = {
      {"audio only", AudioOnly{}, {"-f", audio_only_format(), "--fixup", "never", "--downloader", "m3u8:native"}},
      {"format",
       Format{"bv*+ba", "/usr/bin/ffmpeg"},
       {"-f", "bv*+ba", "--merge-output-format", "mp4", "--remux-video", "flv>mp4/mov>mp4", "--downloader",
        "m3u8:native", "--postprocessor-args", guard, "--ffmpeg-location", "/usr/bin/ffmpeg"}},
      {"sections from 0 into Matroska",
       Sections{0, 90, "ba", "/usr/bin/ffmpeg", true, false},
       {"-f", "ba", "--merge-output-format", "mp4", "--download-sections", "*0.000-90.000", "--downloader-args",
        sections_input, "--downloader-args", "ffmpeg_o:-f matroska", "--postprocessor-args", guard, "--ffmpeg-location",
        "/usr/bin/ffmpeg", "--print", "before_dl:[larkspool-rate]%(tbr)s"}},
      {"sections from 10, audio into Matroska",
       Sections{10, 12.5, "ba", "/usr/bin/ffmpeg", true, true},
       {"-f", "ba", "--merge-output-format", "mp4", "--download-sections", "*10.000-12.500", "--downloader-args",
        sections_input, "--downloader-args", "ffmpeg_o:-ss 0 -f matroska -vn", "--postprocessor-args", guard,
        "--ffmpeg-location", "/usr/bin/ffmpeg", "--print", "before_dl:[larkspool-rate]%(tbr)s"}},
      {"sections without output options",
       Sections{12.5, 90, "b", "/usr/bin/ffmpeg", false, false},
       {"-f", "b", "--merge-output-format", "mp4", "--download-sections", "*12.500-90.000", "--downloader-args",
        sections_input, "--postprocessor-args", guard, "--ffmpeg-location", "/usr/bin/ffmpeg", "--print",
        "before_dl:[larkspool-rate]%(tbr)s"}},
  };
  // The fake's record grows across the cases, so the expected size rises by one each time; a
  // second yt-dlp run for any case would show up as an extra call.
  size_t n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(run(c.kind), base().string() + ".mp4");
    auto calls = fake.calls();
    ASSERT_EQ(calls.size(), ++n);
    EXPECT_EQ(calls.back(), joined({head(*this), c.middle, tail(*this)}));
    // The link itself never reaches yt-dlp.
    for (const std::string& a : calls.back()) EXPECT_EQ(a.find("watch?v="), std::string::npos);
  }
}

// yt-dlp reads the -o value as a template in which a percent sign opens a field, so a literal one
// must be doubled. The returned path keeps the single sign, as it names the real folder.
TEST_F(Download, APercentInTheOutputFolderStaysLiteral) {
  fake.run(finishing);
  YtDlpDownload r = request(AudioOnly{});
  fs::create_directories(dir / "100%");
  r.output_base = dir / "100%" / "7";
  EXPECT_EQ(ytdlp_download(r, cancel, progress), dir / "100%" / "7.mp4");
  EXPECT_EQ(fake.calls().back().back(), (dir / "100%%" / "7").string() + ".%(ext)s");
}

// The progress line counts before any rate is known, giving 0.25. After that the part file's size
// is measured against the expected bytes: 5,625,000 of 11,250,000 is 0.5, and 12,000,000 would be
// about 1.07 but is held at 0.98.
TEST_F(Download, ARangeReportsItsPartFilesByTheChosenBitRate) {
  // 1500 kbit/s over 60 s: 11,250,000 bytes expected.
  fake.run(Json::array({{{"out", "[larkspool] 1048576 NA 4194304 NA NA"}},
                        {{"out", "[larkspool-rate]1500"}},
                        {{"write", Json::array({"{base}.f1.mp4.part", 5625000})}},
                        {{"wait_for", "half"}},
                        {{"write", Json::array({"{base}.f1.mp4.part", 12000000})}},
                        {{"wait_for", "full"}},
                        {{"rename", Json::array({"{base}.f1.mp4.part", "{base}.mp4"})}},
                        {{"out", "[larkspool-file]{base}.mp4"}}}));
  // Each of the two fractions releases the script's next wait, so the part file can't grow or be
  // renamed before its size has been seen.
  progress = [&](double f) {
    fractions.push_back(f);
    if (f == 0.5) write_file_atomic(fake.dir() / "half", "");
    if (f == 0.98) write_file_atomic(fake.dir() / "full", "");
  };
  // The length is 90 - 30 = 60 seconds, which the expected byte count rests on.
  EXPECT_EQ(run(Sections{30, 90, "ba", "/usr/bin/ffmpeg", true, true}), base().string() + ".mp4");
  ASSERT_FALSE(fractions.empty());
  EXPECT_EQ(fractions.front(), 0.25);
  // Only the presence of 0.5 is checked, because how often the part file is polled depends on
  // timing.
  EXPECT_NE(std::find(fractions.begin(), fractions.end(), 0.5), fractions.end());
  // The rate is only an estimate, so a part file larger than expected must not look finished; the
  // rename and the file marker add no 1.0 either.
  EXPECT_EQ(*std::max_element(fractions.begin(), fractions.end()), 0.98);
}

// The part file reaches 11,250,000 bytes, the full 1500 kbit/s for 60 seconds. Had polling gone
// on, a fraction other than 0.25 and 0.75 could appear at the end.
TEST_F(Download, AnInvalidRateTurnsPartFilePollingOff) {
  // Each progress line is handled after the lines before it, so once 0.25 is seen the NA line
  // has been read; the part file then grows to the whole expected size unreported.
  fake.run(Json::array({{{"out", "[larkspool-rate]1500"}},
                        {{"write", Json::array({"{base}.f1.mp4.part", 5625000})}},
                        {{"wait_for", "half"}},
                        {{"out", "[larkspool-rate]NA"}},
                        {{"out", "[larkspool] 1 4 NA NA NA"}},
                        {{"wait_for", "quarter"}},
                        {{"write", Json::array({"{base}.f1.mp4.part", 11250000})}},
                        {{"out", "[larkspool] 3 4 NA NA NA"}},
                        {{"touch", "{base}.mp4"}}}));
  // Reporting 0.5 proves that the first rate was in use before the script replaces it with NA.
  progress = [&](double f) {
    fractions.push_back(f);
    if (f == 0.5) write_file_atomic(fake.dir() / "half", "");
    if (f == 0.25) write_file_atomic(fake.dir() / "quarter", "");
  };
  EXPECT_EQ(run(Sections{0, 60, "ba", "/usr/bin/ffmpeg", false, false}), base().string() + ".mp4");
  // What was polled before the rate became invalid may vary, so the comparison starts at the first
  // 0.25.
  auto quarter = std::find(fractions.begin(), fractions.end(), 0.25);
  ASSERT_NE(quarter, fractions.end());
  EXPECT_EQ(std::vector<double>(quarter, fractions.end()), (std::vector<double>{0.25, 0.75}));
}

// The script offers a rate and a half-grown part file, which a range would report as 0.5. The two
// other kinds must report only the 0.25 of the progress line. The exit code decides the outcome
// even though a file marker was printed, and the message keeps just the line that is no marker.
TEST_F(Download, OnlyRangesPollPartFilesAndMarkersStayOutOfTheMessage) {
  fake.run(Json::array({{{"out", "[larkspool-rate]1500"}},
                        {{"write", Json::array({"{base}.f1.mp4.part", 5625000})}},
                        {{"err", "a line of its own"}},
                        {{"out", "[larkspool] 1 4 NA NA NA"}},
                        {{"out", "[larkspool-file]{base}.mp4"}},
                        {{"exit", 1}}}));
  for (DownloadKind kind : {DownloadKind(AudioOnly{}), DownloadKind(Format{"b", "/usr/bin/ffmpeg"})}) {
    // Both runs share the fixture's vector, so the first run's 0.25 has to go before the second.
    fractions.clear();
    EXPECT_EQ(failure(kind), "Couldn't get this video: a line of its own");
    EXPECT_EQ(fractions, std::vector<double>{0.25});
  }
}

TEST_F(Download, TheNamedFileMustLieBesideTheOutputBase) {
  fs::create_directories(dir / "elsewhere");
  fake.run(Json::array({{{"touch", (dir / "elsewhere" / "7.mp4").string()}},
                        {{"out", "[larkspool-file]" + (dir / "elsewhere" / "7.mp4").string()}},
                        {{"out", "[larkspool-file]{base}.webm"}},  // not there
                        {{"touch", "{base}.mkv"}},
                        {{"touch", "{base}.mkv.part"}},
                        {{"touch", "{base}.info.json"}}}));
  EXPECT_EQ(run(AudioOnly{}), base().string() + ".mkv");

  // Two finished candidates and no accepted marker: no file.
  write_file_atomic(base().string() + ".mp4", "");
  // The .mkv of the first run still lies beside the new .mp4, and neither is chosen over the
  // other.
  EXPECT_EQ(failure(AudioOnly{}), "yt-dlp finished without producing a file");
}

// The three scripts answer three calls in turn: the refused download, the lookup of the link, the
// second download. A second 403 ends it with the site's refusal, without another lookup.
TEST_F(Download, ARefusedDownloadLooksTheLinkUpOnceAndRunsOnceMore) {
  const Json refused = Json::array({{{"err", "ERROR: [youtube] v1: HTTP Error 403: Forbidden"}}, {{"exit", 1}}});
  const std::string details = R"({"id":"v1","webpage_url":"https://www.youtube.com/watch?v=v1"})";
  fake.runs(Json::array({refused, Json::array({{{"out", details}}}), refused}));
  EXPECT_EQ(failure(AudioOnly{}), sites_texts::site_refused);
  auto calls = fake.calls();
  ASSERT_EQ(calls.size(), 3u);
  // The second download has the same command line because the lookup rewrites the details file at
  // the same path.
  EXPECT_EQ(calls[0], calls[2]);
  // The "--" ends yt-dlp's options, so the link after it can't be read as one.
  EXPECT_EQ(std::vector<std::string>(calls[1].end() - 5, calls[1].end()),
            (Args{"-J", "--no-playlist", "--no-warnings", "--", "https://www.youtube.com/watch?v=v1"}));
  // Holds what the lookup printed, line end included; the second download loads this in place of
  // the older details.
  EXPECT_EQ(read_file(dir / "work" / "7.info.json"), details + "\n");

  // The second run's success is the result.
  fake.runs(Json::array({refused, Json::array({{{"out", details}}}), finishing}));
  // Clears the record of the first three calls, so the count below covers this scenario alone.
  fs::remove(dir / "bin" / "argv.jsonl");
  EXPECT_EQ(run(AudioOnly{}), base().string() + ".mp4");
  EXPECT_EQ(fake.calls().size(), 3u);
}

// A 429 means too many requests, so a lookup and another run would only add to them. The single
// call shows that neither happens.
TEST_F(Download, OtherFailuresAreNotRetried) {
  fake.run(Json::array({{{"err", "ERROR: [youtube] v1: HTTP Error 429: Too Many Requests"}}, {{"exit", 1}}}));
  EXPECT_EQ(failure(AudioOnly{}), sites_texts::site_limiting);
  EXPECT_EQ(fake.calls().size(), 1u);
}

// One call in the record means that a cancelled run isn't mistaken for a refusal and followed by a
// lookup.
TEST_F(Download, ACancelKillsTheGroupWhileYtDlpIsSilent) {
  expect_cancel_ends_a_silent_run(fake, cancel, [&] { run(AudioOnly{}); });
  EXPECT_EQ(fake.calls().size(), 1u);
}

TEST_F(Download, YtDlpsFfmpegWritesTheRange) {
  // The fake hands the range to the ffmpeg it was told of, as yt-dlp does.
  fake.run(
      Json::array({{{"ffmpeg", Json::array({"-hide_banner", "-loglevel", "error", "-f", "lavfi", "-i",
                                            "sine=frequency=440:duration=2", "-f", "matroska", "{base}.mkv.part"})}},
                   {{"rename", Json::array({"{base}.mkv.part", "{base}.mkv"})}},
                   {{"out", "[larkspool-file]{base}.mkv"}}}));
  // This test needs a real ffmpeg on the path and fails at once without one.
  auto ffmpeg = find_on_path("ffmpeg");
  ASSERT_TRUE(ffmpeg);
  // The sound is always two seconds long, whatever range is asked for; 10 to 12 is chosen to agree
  // with it.
  fs::path file = run(Sections{10, 12, "ba", *ffmpeg, true, true});
  EXPECT_EQ(file, base().string() + ".mkv");
  auto probe = probe_media(*ffmpeg, file);
  EXPECT_TRUE(probe.has_audio);
  ASSERT_TRUE(probe.duration);
  // The container's duration needn't be exactly two seconds, as audio is stored in whole frames,
  // hence the tolerance.
  EXPECT_NEAR(*probe.duration, 2.0, 0.1);
}

// A name belongs to base "7" only when a dot follows the 7, so "70.mp4.part" and "x7.mp4" are left
// out. The symbolic link is no part file, though its target is one. Of the rest, "7.info.json" and
// "7.ytdl" are neither part files nor finished ones, which leaves "7.mp4" as the single result.
TEST(DownloadFiles, PartFilesAndTheFinishedFile) {
  TempDir dir;
  // Each stream is a temporary that closes at the end of its statement, so the three bytes are on
  // disk before the sizes are read.
  for (const char* name :
       {"7.part", "7.mp4.part", "7.f137.mp4.part", "70.mp4.part", "7.mp4", "7.info.json", "7.ytdl", "x7.mp4"})
    std::ofstream(dir / name) << "xxx";
  fs::create_symlink(dir / "7.mp4.part", dir / "7.link.part");
  std::vector<std::string> names;
  for (const PartFile& p : part_files_of(dir / "7")) {
    names.push_back(p.path.filename().string());
    EXPECT_EQ(p.size, 3u);
  }
  // A folder is listed in no particular order, so the names are sorted before they are compared.
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (Args{"7.f137.mp4.part", "7.mp4.part", "7.part"}));
  EXPECT_EQ(finished_download_file(dir / "7"), dir / "7.mp4");
  EXPECT_TRUE(part_files_of("7").empty());  // no folder part
  EXPECT_TRUE(part_files_of(dir / "missing" / "7").empty());

  // A link to a regular file counts as finished; then there are two.
  fs::create_symlink(dir / "7.mp4", dir / "7.webm");
  // With two candidates there is no result, the same rule that makes a download without an
  // accepted marker fail.
  EXPECT_EQ(finished_download_file(dir / "7"), std::nullopt);
}
