#include "core/pipeline/audio_download.h"

#include <gtest/gtest.h>

#include "core/media/peaks.h"
#include "core/paths/paths.h"
#include "core/pipeline/tests/pipeline_test_util.h"
#include "tests/support/fake_ytdlp.h"
#include "tests/support/library.h"
#include "tests/support/scoped_env.h"

namespace larkspool {
namespace {

using testing::write_text;
using worker::testing::make_speech;

TEST(SplicePeaks, ARangeIsLaidInAtItsTenthsOfASecond) {
  struct Case {
    std::string vod;
    std::string range;
    double start;
    std::string spliced;
  };
  // A start of 0.3 s is offset 3, and the gap before it is filled with zero bytes. At 0.34 the
  // offset is 3 as well, so one old peak is overwritten and the string grows from 4 to 5. A
  // negative start is laid in at 0.
  const Case cases[] = {
      {"", "ab", 0.3, std::string(3, '\0') + "ab"},
      {"xxxxxx", "ab", 0.15, "xxabxx"},  // 1.5 tenths round away from zero
      {"xxxx", "ab", 0.34, "xxxab"},
      {"xx", "ab", -5, "ab"},
  };
  for (const Case& c : cases) EXPECT_EQ(splice_peaks(c.vod, c.range, c.start), c.spliced) << c.start;
}

// An online VOD whose audio comes through the fake yt-dlp, which makes real audio files.
class AudioDownloadTest : public testing::LibraryTest {
protected:
  // The members below are built in this order after the base class, whose folders and dir they
  // use.
  testing::FakeYtDlp fake{folders.storage / "bin"};
  testing::RecordingEnv rec{testing::real_worker_folder()};
  fs::path speech = dir / "speech.wav";
  CancelFlag cancel = new_cancel_flag();
  double progress = 0;

  void SetUp() override { make_speech(speech, "la do"); }

  int64_t online_vod(const std::string& platform, std::optional<double> duration) {
    int64_t vod = add_listed_vod({.duration = duration});
    lib.prepare("UPDATE vods SET platform = ?2 WHERE id = ?1").bind_all(vod, platform).run();
    fs::create_directories(folders.storage / "work");
    write_text(info_json_path(folders.storage, vod), "{}");  // fresh: no lookup
    return vod;
  }
  // A run that makes {base}.{ext} from the speech and names it.
  Json makes(const std::string& ext, const std::string& codec) const {
    return Json::array(
        {{{"ffmpeg", {"-loglevel", "error", "-y", "-i", speech.string(), "-c:a", codec, "{base}." + ext}}},
         {{"out", "[larkspool-file]{base}." + ext}}});
  }
  // Takes a stretch through both steps as the pipeline would: claim, fetch, then peaks from the
  // work the fetch handed back. A failed ASSERT here only leaves this helper, so the test that
  // called it goes on to its own checks. An error thrown by the fetch passes through to the
  // caller.
  void fetch(int64_t stretch) {
    auto claimed = next_stretch(lib, StretchStatus::Queued, false);
    ASSERT_TRUE(claimed);
    ASSERT_EQ(claimed->stretch.id, stretch);
    PeaksWork peaks = fetch_stretch_audio(lib, rec.env, *claimed, cancel, progress);
    make_stretch_peaks(peaks, cancel, *rec.env.clock);
  }
  // The arguments of the fake's first start, each followed by a space.
  std::string first_argv() const {
    std::string out;
    // Without any start the result is empty, so a search for an argument that must be absent would
    // pass too. Such a test has to check the number of calls first.
    auto calls = fake.calls();
    if (!calls.empty())
      for (const auto& a : calls[0]) out += a + " ";
    return out;
  }
  std::string peaks(int64_t vod) { return read_peaks_file(folders.storage / "peaks", vod); }
};

TEST_F(AudioDownloadTest, ARangeIsDownloadedAloneAndItsPeaksSplicedIn) {
  int64_t vod = online_vod("twitch", 1000);
  write_peaks_file(folders.storage / "peaks", vod, "0123456789");
  int64_t s = add_stretch(vod, 600, 900, "queued");
  fake.run(makes("mka", "flac"));
  fetch(s);

  ASSERT_EQ(fake.calls().size(), 1u);
  // The space at the end pins the end of the argument, so a longer number wouldn't match.
  EXPECT_NE(first_argv().find("--download-sections *600.000-900.000 "), std::string::npos);
  fs::path audio = stretch_audio_path(folders.storage, vod, s);
  // Appends to the file name; the stretch's path is a stem without an extension.
  audio += ".mka";
  EXPECT_EQ(load_stretch(lib, s)->audio, audio);
  EXPECT_EQ(text_of("SELECT status FROM stretches WHERE id = ?1", s), "ready");
  std::string range = compute_peaks("/usr/bin/ffmpeg", audio, cancel);
  ASSERT_FALSE(range.empty());
  // There are ten peaks to the second, so second 600 is offset 6000. The old file has 10 of them,
  // 5990 zero bytes fill the gap, and the peaks of the range follow.
  EXPECT_EQ(peaks(vod), "0123456789" + std::string(5990, '\0') + range);
  std::vector<Json> sent = rec.events->named("vod-progress");
  ASSERT_FALSE(sent.empty());
  EXPECT_EQ(write_json(sent[0]), "[" + std::to_string(vod) + "," + std::to_string(s) + ",\"downloading\",0.0]");
}

TEST_F(AudioDownloadTest, AFailedRangeFallsBackToTheWholeAudio) {
  int64_t vod = online_vod("kick", 1000);
  int64_t s = add_stretch(vod, 600, 900, "queued");
  fs::path partial = stretch_audio_path(folders.storage, vod, s);
  partial += ".mka.part";
  // The first start leaves a partial file, prints an error and exits with 1; the second makes the
  // whole audio. Touching the file matters, as otherwise the check that it is gone would prove
  // nothing.
  fake.runs(
      Json::array({Json::array({{{"touch", partial.string()}}, {{"err", "ERROR: no sections here"}}, {{"exit", 1}}}),
                   makes("m4a", "aac")}));
  std::string logged = testing::stderr_of([&] { fetch(s); });
  EXPECT_NE(logged.find("VOD " + std::to_string(vod) +
                        ": its section 600-900 didn't download, so all of it does: Couldn't get this video: "
                        "no sections here\n"),
            std::string::npos)
      << logged;
  EXPECT_FALSE(fs::exists(partial));
  EXPECT_EQ(text_of("SELECT audio_ext FROM vods WHERE id = ?1", vod), "m4a");
  EXPECT_TRUE(fs::exists(work_file_path(folders.storage, vod, "m4a")));
  // The whole audio belongs to the VOD, under its audio_ext in the work folder, so the stretch has
  // no file of its own.
  EXPECT_FALSE(load_stretch(lib, s)->audio);
  EXPECT_FALSE(peaks(vod).empty());
}

// A stretch from 0 without an end wants everything, and for this platform that means the video,
// written straight into the media folder.
TEST_F(AudioDownloadTest, AWholeVodOfAnotherSiteKeepsItsVideoWhenItPlays) {
  int64_t vod = online_vod("vimeo", std::nullopt);
  int64_t s = add_stretch(vod, 0, std::nullopt, "queued");
  fake.run(makes("mp4", "aac"));
  fetch(s);
  EXPECT_NE(first_argv().find("-o " + vod_media_stem_path(folders.storage, vod).string() + ".%(ext)s"),
            std::string::npos);
  // In SQL, joining text to NULL gives NULL, so the missing extension needs the coalesce to show
  // up.
  EXPECT_EQ(text_of("SELECT video_ext || ' ' || coalesce(audio_ext, 'none') FROM vods WHERE id = ?1", vod), "mp4 none");
}

// The download goes to the media folder first, but its codec is refused. The same file then ends
// up in the work folder and is recorded as audio_ext, with no video_ext.
TEST_F(AudioDownloadTest, AVideoThatDoesNotPlayServesAsAudioOnly) {
  int64_t vod = online_vod("vimeo", std::nullopt);
  int64_t s = add_stretch(vod, 0, std::nullopt, "queued");
  fake.run(makes("mkv", "flac"));  // flac plays nowhere by default
  std::string logged = testing::stderr_of([&] { fetch(s); });
  EXPECT_EQ(logged, "VOD " + std::to_string(vod) + ": flac doesn't play here, so it isn't kept\n");
  EXPECT_EQ(text_of("SELECT coalesce(video_ext, 'none') || ' ' || audio_ext FROM vods WHERE id = ?1", vod), "none mkv");
  EXPECT_TRUE(fs::exists(work_file_path(folders.storage, vod, "mkv")));
  EXPECT_FALSE(fs::exists(vod_media_stem_path(folders.storage, vod).string() + ".mkv"));
}

// The same platform as the two tests above, but starting at 600. With neither an end nor a
// duration no section is asked for, and since the stretch isn't the whole VOD, the output goes to
// the work folder and no video is recorded.
TEST_F(AudioDownloadTest, AnOpenRangeOfUnknownLengthFetchesTheWholeAudioOnly) {
  int64_t vod = online_vod("vimeo", std::nullopt);
  int64_t s = add_stretch(vod, 600, std::nullopt, "queued");
  fake.run(makes("m4a", "aac"));
  fetch(s);
  ASSERT_EQ(fake.calls().size(), 1u);
  EXPECT_EQ(first_argv().find("--download-sections"), std::string::npos);
  EXPECT_NE(first_argv().find("-o " + work_stem_path(folders.storage, vod).string() + ".%(ext)s"), std::string::npos);
  EXPECT_EQ(text_of("SELECT coalesce(video_ext, 'none') || ' ' || audio_ext FROM vods WHERE id = ?1", vod), "none m4a");
  EXPECT_FALSE(load_stretch(lib, s)->audio);
  EXPECT_EQ(text_of("SELECT status FROM stretches WHERE id = ?1", s), "ready");
}

TEST_F(AudioDownloadTest, ADownloadedVideoIsUsedAsItIs) {
  int64_t vod = online_vod("twitch", 3);
  fs::path video = folders.storage / "media" / (std::to_string(vod) + ".wav");
  fs::create_directories(video.parent_path());
  fs::copy_file(speech, video);
  set_vod_media_file(lib, vod, path_text(video));
  int64_t s = add_stretch(vod, 0, 2, "queued");
  fetch(s);
  EXPECT_TRUE(fake.calls().empty());
  // The peaks are those of the whole file, although the stretch covers only its first two seconds.
  EXPECT_EQ(peaks(vod), compute_peaks("/usr/bin/ffmpeg", video, cancel));
  write_peaks_file(folders.storage / "peaks", vod, "kept");
  // Only a queued stretch can be claimed, so it is put back for a second pass.
  lib.exec("UPDATE stretches SET status = 'queued'");
  fetch(s);
  EXPECT_EQ(peaks(vod), "kept");  // a file in the library never has its peaks made again
}

TEST_F(AudioDownloadTest, WithoutTheDownloaderNothingCanBeFetched) {
  // Both the program in the storage folder and the rest of PATH have to go, since either could
  // supply a downloader.
  fs::remove(fake.program());
  testing::ScopedEnv path("PATH", "/usr/bin:/bin");
  int64_t s = add_stretch(online_vod("kick", std::nullopt), 30, std::nullopt, "queued");
  EXPECT_EQ(testing::error_of([&] { fetch(s); }), "The video downloader isn't installed yet.");
}

}  // namespace
}  // namespace larkspool
