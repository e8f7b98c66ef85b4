/*
 * Runs the video download job against a scripted yt-dlp and a fake HTTPS site, then the commands
 * that queue, stop and delete videos and whole VODs. A download test scripts the runs, starts
 * run_video_job on a thread and holds it at a "go" file while it moves a manual clock, which makes
 * the sent progress predictable. Results are read from three places that have to agree: the VOD's
 * row, the files in the storage folder and the events. The last fixture covers deleting a VOD that
 * edits may still use, where pieces, chat and transcript have to move along to a VOD of their own.
 */
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <thread>

#include <gtest/gtest.h>

#include "apps/desktop/commands/videos/video_commands.h"
#include "apps/desktop/commands/vods/vod_delete.h"
#include "apps/desktop/lanes/video_lane.h"
#include "apps/desktop/tests/app_state_fixture.h"
#include "core/media/tests/media_test_util.h"
#include "core/paths/paths.h"
#include "tests/support/fake_ytdlp.h"
#include "tests/support/https_fake.h"

using namespace larkspool::desktop;
using larkspool::Json;
namespace fs = std::filesystem;

namespace {

// Members are built in this order after the base, so folders and events exist when fake, sink and
// vod use them. The VOD's link is on the one host the fake site serves.
struct Videos : larkspool::desktop::testing::AppStateTest {
  larkspool::testing::HttpsFake site{{"videos.example"}};
  larkspool::testing::FakeYtDlp fake{folders.storage / "bin"};
  std::shared_ptr<larkspool::ManualClock> clock = std::make_shared<larkspool::ManualClock>();
  larkspool::EventSink sink = events.sink();
  int64_t vod = add_listed_vod();

  // The job reads its events, clock and HTTP client from the state, so all three have to be in
  // place before a job starts.
  Videos() {
    state->events = sink;
    state->clock = clock;
    state->http = std::make_shared<larkspool::HttpClient>(site.client_config());
    lib.prepare("UPDATE vods SET url = 'https://videos.example/v/1' WHERE id = ?1").bind_all(vod).run();
  }
  std::vector<std::string> progress() {
    std::vector<std::string> out;
    for (const Json& e : events.named("video-progress")) out.push_back(larkspool::write_json(e));
    return out;
  }
  // A downloaded video recorded on the VOD.
  fs::path give_video(int64_t on) {
    // The file and the row are made together, because the commands look at both.
    fs::path file = larkspool::media_file_path(folders.storage, on, "mp4");
    fs::create_directories(file.parent_path());
    std::ofstream(file) << "x";
    lib.prepare("UPDATE vods SET video_ext = 'mp4', media_path = ?2 WHERE id = ?1").bind_all(on, file.string()).run();
    return file;
  }
  // The update that takes a bar away. It is the same after a success and after a stop, so a test
  // has to look at the row to tell them apart.
  std::string cleared() {
    return R"({"id":)" + std::to_string(vod) + R"(,"progress":null,"error":null,"streamed":false})";
  }
  // A lookup answer, then a download that makes {base}.{ext} with these codecs.
  void script_download(const std::string& vcodec, const std::string& acodec, const std::string& ext = "mp4") {
    // The scripted runs are used up in the order yt-dlp is called: the lookup prints the video's
    // details, and the second run is the download.
    Json lookup = Json::array({{{"out", R"({"id":"v1","webpage_url":"https://videos.example/v/1","title":"T"})"}}});
    // 50 of 100 is the progress of 0.5 the test expects. The "[larkspool-file]" line comes last
    // and names the finished file, so ffmpeg must have written it by then; it makes one second of
    // test picture and sound in the codecs asked for.
    Json download = Json::array(
        {{{"wait_for", "go"}},
         {{"out", "[larkspool] 50 100"}},
         {{"out", "[larkspool] 60 100"}},  // too soon after the one before
         {{"ffmpeg",
           {"-loglevel", "error", "-y", "-f", "lavfi", "-i", "testsrc=size=64x48:rate=5:duration=1", "-f", "lavfi",
            "-i", "sine=duration=1", "-c:v", vcodec, "-c:a", acodec, "-shortest", "{base}." + ext}}},
         {{"out", "[larkspool-file]{base}." + ext}}});
    fake.runs(Json::array({lookup, download}));
  }
  // Runs the job on a thread of its own; the download waits until the test lets it go, a
  // moment of the manual clock later.
  void run_job() {
    std::thread job([&] { run_video_job(*state, {vod, 1080}, larkspool::new_cancel_flag()); });
    // Polling uses the system clock, since the manual one stands still until the test moves it.
    // Two calls mean that the lookup is over and the download has started.
    bool started = larkspool::poll_until(*larkspool::system_clock(), std::chrono::seconds(60),
                                         std::chrono::milliseconds(20), [&] { return fake.calls().size() >= 2; });
    // EXPECT and not ASSERT: leaving here would destroy a thread that hasn't been joined, which
    // ends the whole program.
    EXPECT_TRUE(started);
    // The clock moves before the download is let go, so its first progress line is due. It doesn't
    // move again, and the line at 60 is dropped for coming too soon.
    clock->advance(std::chrono::milliseconds(300));
    std::ofstream(fake.dir() / "go") << "";
    job.join();
  }
};

TEST(VideoTexts, AnUnplayableVideoNamesTheCodecsKnown) {
  struct Case {
    std::optional<std::string> video, audio;
    std::string text;
  };
  // Just the codecs that are known are named, and with neither known the brackets stay empty.
  const Case cases[] = {
      {"vp9", "opus", "This video came in a format that doesn't play here (vp9 video, opus sound)."},
      {"mpeg4", std::nullopt, "This video came in a format that doesn't play here (mpeg4 video)."},
      {std::nullopt, "mp2", "This video came in a format that doesn't play here (mp2 sound)."},
      {std::nullopt, std::nullopt, "This video came in a format that doesn't play here ()."},
  };
  for (const Case& c : cases) EXPECT_EQ(unplayable_video_text(c.video, c.audio), c.text);
}

TEST_F(Videos, AWholeVideoIsRecordedWithItsProgressInOrder) {
  script_download("libx264", "aac");
  run_job();
  EXPECT_EQ(text_of("SELECT video_ext FROM vods WHERE id = ?1", vod), "mp4");
  EXPECT_TRUE(fs::exists(larkspool::media_file_path(folders.storage, vod, "mp4")));
  // The link details were needed for the download alone and must not stay behind once the video is
  // recorded.
  EXPECT_FALSE(fs::exists(larkspool::video_info_path(folders.storage, vod)));
  std::string half = R"({"id":)" + std::to_string(vod) + R"(,"progress":0.5,"error":null,"streamed":false})";
  // No 0.0 comes first here: that update is sent by keep_video, which this test doesn't call.
  EXPECT_EQ(progress(), (std::vector<std::string>{half, cleared()}));
  ASSERT_EQ(vod_events(), 1u);
  EXPECT_EQ(events.named("vod")[0]["media"], true);
  // The lookup got the checked link, the download only the link-details file.
  auto calls = fake.calls();
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[0].back(), "https://videos.example/v/1");
  // Looks through all the arguments, so the link can't have slipped in at another position either.
  EXPECT_EQ(std::count(calls[1].begin(), calls[1].end(), "https://videos.example/v/1"), 0);
}

// Another site's VOD of known length comes as one footage section copied into MP4.
struct SectionVideos : Videos {
  // The base constructor has already added the VOD. The known duration, the media server's address
  // and token, and the folders are set up here so that the job can take the section way.
  SectionVideos() {
    lib.prepare("UPDATE vods SET platform = 'videos', duration = 2 WHERE id = ?1").bind_all(vod).run();
    state->media_base = "http://127.0.0.1:4321";
    state->footage_token = std::string(32, 'f');
    fs::create_directories(larkspool::footage_folder(state->folders));
    fs::create_directories(larkspool::work_folder(state->folders));
    std::ofstream(larkspool::footage_info_path(folders.storage, vod)) << "{}";  // fresh details: no lookup
  }
  // Progress is passed as text so that the number is compared exactly as it is written in the
  // event.
  std::string update(const std::string& progress, bool streamed) {
    return R"({"id":)" + std::to_string(vod) + R"(,"progress":)" + progress + R"(,"error":null,"streamed":)" +
           (streamed ? "true" : "false") + "}";
  }
  // The clip is two seconds long like the VOD's duration. It arrives as Matroska, and its H.264
  // and AAC streams can be put into an MP4 without encoding them again.
  static Json section_run() {
    return Json::array(
        {{{"wait_for", "go"}},
         {{"out", "[larkspool] 50 100"}},
         {{"ffmpeg",
           {"-loglevel", "error", "-y", "-f", "lavfi", "-i", "testsrc=size=64x48:rate=5:duration=2", "-f", "lavfi",
            "-i", "sine=duration=2", "-c:v", "libx264", "-c:a", "aac", "-shortest", "-f", "matroska", "{base}.mkv"}}},
         {{"out", "[larkspool-file] {base}.mkv"}}});
  }
  // Runs the job; the first yt-dlp run waits until the clock moved on past the gap.
  void run_section_job() {
    std::thread job([&] { run_video_job(*state, {vod, 1080}, larkspool::new_cancel_flag()); });
    // One call is enough to wait for, because with the details at hand the section itself is the
    // first run.
    EXPECT_TRUE(larkspool::poll_until(*larkspool::system_clock(), std::chrono::seconds(60),
                                      std::chrono::milliseconds(20), [&] { return fake.calls().size() >= 1; }));
    clock->advance(std::chrono::milliseconds(300));
    std::ofstream(fake.dir() / "go") << "";
    job.join();
  }
};

TEST_F(SectionVideos, TheSectionIsCopiedIntoTheMediaFolderAndThenGoes) {
  fake.runs(Json::array({section_run()}));
  keep_video(*state, sink, vod, 1080);
  run_section_job();
  const fs::path target = larkspool::media_file_path(folders.storage, vod, "mp4");
  EXPECT_EQ(text_of("SELECT video_ext FROM vods WHERE id = ?1", vod), "mp4");
  EXPECT_TRUE(fs::is_regular_file(target));
  // A hidden .part file beside the target would be a copy that was never finished or never
  // renamed.
  EXPECT_FALSE(fs::exists(target.parent_path() / ("." + target.filename().string() + ".part")));
  EXPECT_TRUE(larkspool::vod_footage_files(larkspool::footage_folder(state->folders), vod).empty());
  // keep_video sends the 0.0, already marked as streamed. Half of the section shows as 0.475,
  // which is 0.5 × 0.95, so a fully downloaded section would not yet fill the bar.
  EXPECT_EQ(progress(), (std::vector<std::string>{update("0.0", true), update("0.475", true), cleared()}));
  EXPECT_EQ(fake.calls().size(), 1u);  // no whole download
}

TEST_F(SectionVideos, AFailedSectionFallsBackToTheWholeDownload) {
  Json lookup = Json::array({{{"out", R"({"id":"v1","webpage_url":"https://videos.example/v/1","title":"T"})"}}});
  Json whole =
      Json::array({{{"ffmpeg",
                     {"-loglevel", "error", "-y", "-f", "lavfi", "-i", "testsrc=size=64x48:rate=5:duration=1", "-f",
                      "lavfi", "-i", "sine=duration=1", "-c:v", "libx264", "-c:a", "aac", "-shortest", "{base}.mp4"}}},
                   {{"out", "[larkspool-file]{base}.mp4"}}});
  // The section run waits for the test like the others, then fails with exit code 1 before it
  // reports progress. The lookup and the whole download follow without waiting, which makes three
  // calls.
  fake.runs(Json::array({Json::array({{{"wait_for", "go"}}, {{"err", "ERROR: no"}}, {{"exit", 1}}}), lookup, whole}));
  run_section_job();
  EXPECT_EQ(text_of("SELECT video_ext FROM vods WHERE id = ?1", vod), "mp4");
  EXPECT_EQ(fake.calls().size(), 3u);
  std::vector<std::string> seen = progress();
  ASSERT_FALSE(seen.empty());
  EXPECT_EQ(seen.front(), update("0.0", false));  // the whole way starts its bar again
  EXPECT_EQ(seen.back(), cleared());
}

TEST_F(Videos, AVideoThatDoesNotPlayIsRemovedWithTheCodecMessage) {
  script_download("mpeg4", "mp2", "mkv");  // MP4 would label mp2 sound as mp3
  run_job();
  std::string text = "This video came in a format that doesn't play here (mpeg4 video, mp2 sound).";
  // The last update carries the error, and its null progress takes the bar away as well.
  Json failed = events.named("video-progress").back();
  EXPECT_EQ(failed["error"], text);
  EXPECT_TRUE(failed["progress"].is_null());
  // Nothing of the failed video may remain: no extension on the row, no file in the folder, and no
  // record sent for a VOD that didn't change.
  EXPECT_EQ(text_of("SELECT coalesce(video_ext, 'none') FROM vods WHERE id = ?1", vod), "none");
  EXPECT_FALSE(fs::exists(larkspool::media_file_path(folders.storage, vod, "mkv")));
  EXPECT_EQ(vod_events(), 0u);
}

TEST_F(Videos, AStoppedDownloadLeavesNoFilesAndNoError) {
  Json lookup = Json::array({{{"out", R"({"id":"v1","webpage_url":"https://videos.example/v/1","title":"T"})"}}});
  // The run leaves a partial file of 100 bytes and then hangs, so it can't finish by itself before
  // the test stops it.
  Json download = Json::array({{{"write", {"{base}.mp4.part", 100}}}, {{"hang", true}}});
  fake.runs(Json::array({lookup, download}));
  // The same stem that {base} stands for in the script, so this is the file the run writes.
  fs::path partial = larkspool::vod_media_stem_path(folders.storage, vod).string() + ".mp4.part";
  auto flag = larkspool::new_cancel_flag();
  std::thread job([&] { run_video_job(*state, {vod, 1080}, flag); });
  // Waiting for the file makes sure that the flag is raised in the middle of the download and not
  // before it.
  bool partway = larkspool::poll_until(*larkspool::system_clock(), std::chrono::seconds(60),
                                       std::chrono::milliseconds(20), [&] { return fs::exists(partial); });
  EXPECT_TRUE(partway);
  larkspool::raise_flag(flag);
  // This returns only if the job gives up the hanging run when the flag is raised.
  job.join();
  EXPECT_FALSE(fs::exists(partial));
  EXPECT_EQ(progress(), (std::vector<std::string>{cleared()}));
  // A stop does send the VOD's record, unlike a video that doesn't play.
  EXPECT_EQ(vod_events(), 1u);
  EXPECT_EQ(text_of("SELECT coalesce(video_ext, 'none') FROM vods WHERE id = ?1", vod), "none");
}

TEST_F(Videos, AJobWithNothingToDoEndsAsASuccess) {
  fs::path kept = give_video(vod);
  // The fixture added a single VOD, so this id has no row.
  const int64_t gone = vod + 100;
  for (int64_t id : {vod, gone}) {
    run_video_job(*state, {id, 1080}, larkspool::new_cancel_flag());
    EXPECT_EQ(larkspool::write_json(events.named("video-progress").back()),
              R"({"id":)" + std::to_string(id) + R"(,"progress":null,"error":null,"streamed":false})");
    // Both ids are queued for a storyboard, even the one without a row, because the job ends the
    // same way as after a download.
    EXPECT_TRUE(state->jobs->storyboards.inspect([&](const auto& s) {
      return std::find(s.queue.begin(), s.queue.end(), id) != s.queue.end();
    })) << id;
  }
  EXPECT_TRUE(fake.calls().empty());
  EXPECT_TRUE(fs::exists(kept));
  EXPECT_EQ(vod_events(), 1u);  // a VOD that is gone sends no record
}

TEST_F(Videos, AStoredLinkToThisComputerNeverReachesYtDlp) {
  // The stored link is checked again when the job runs: a loopback address, plain http and a host
  // name without a dot each end in an error before yt-dlp is started.
  for (const char* url : {"https://127.0.0.1/v", "http://videos.example/v/1", "https://videos/v"}) {
    lib.prepare("UPDATE vods SET url = ?2 WHERE id = ?1").bind_all(vod, std::string(url)).run();
    run_video_job(*state, {vod, 1080}, larkspool::new_cancel_flag());
    EXPECT_TRUE(fake.calls().empty()) << url;
    EXPECT_FALSE(events.named("video-progress").back()["error"].is_null()) << url;
  }
}

TEST_F(Videos, KeepVideoQueuesOnceAndStopVideoTakesAQueuedJobOut) {
  EXPECT_EQ(larkspool::testing::error_of([&] { keep_video(*state, sink, vod, 900); }),
            "That isn't one of the video qualities.");
  EXPECT_EQ(larkspool::testing::error_of([&] { keep_video(*state, sink, 999, 720); }), "That VOD is gone.");
  // The second call changes nothing: the queue still holds one job, at the 720 asked for first,
  // and no second 0.0 is sent.
  keep_video(*state, sink, vod, 720);
  keep_video(*state, sink, vod, 480);
  EXPECT_EQ(larkspool::write_json(video_downloads(*state)), "[" + std::to_string(vod) + "]");
  EXPECT_EQ(state->jobs->videos.inspect([](const auto& s) { return s.queue.front().height; }), 720);
  std::string started = R"({"id":)" + std::to_string(vod) + R"(,"progress":0.0,"error":null,"streamed":false})";
  EXPECT_EQ(progress(), (std::vector<std::string>{started}));

  // A queued job can have a partial file from an earlier try, and taking the job out has to remove
  // that too.
  fs::path partial = larkspool::vod_media_stem_path(folders.storage, vod).string() + ".mp4.part";
  fs::create_directories(partial.parent_path());
  std::ofstream(partial) << "part";
  stop_video(*state, sink, vod);
  EXPECT_EQ(larkspool::write_json(video_downloads(*state)), "[]");
  EXPECT_EQ(progress().back(), cleared());
  EXPECT_FALSE(fs::exists(partial));
}

TEST_F(Videos, StoppingTheRunningJobRaisesItsFlagAndSendsNothing) {
  auto flag = larkspool::new_cancel_flag();
  state->jobs->videos.change([&](LaneState<VideoJob>& s) {
    // The job is put in as running with no thread behind it, so whatever is sent or raised below
    // comes from the commands alone.
    s.current = RunningJob<VideoJob>{{vod, 1080}, flag};
    return LaneChange::none;
  });
  EXPECT_TRUE(stop_and_delete_video(*state, vod));
  EXPECT_TRUE(larkspool::is_set(flag));
  // Nothing is sent for a running job, since the job itself sends the clearing update when it
  // ends; a second one from here would double it.
  stop_video(*state, sink, vod);
  EXPECT_TRUE(progress().empty());
  // A stopped running job does not keep the VOD from being queued again.
  keep_video(*state, sink, vod, std::nullopt);
  // The VOD is listed twice, once for the stopped job that still counts as current and once for
  // the new one in the queue.
  EXPECT_EQ(larkspool::write_json(video_downloads(*state)),
            "[" + std::to_string(vod) + "," + std::to_string(vod) + "]");
}

TEST_F(Videos, DeleteVideoWaitsForTranscriptionAndOtherwiseRemovesTheVideo) {
  fs::path file = give_video(vod);
  // Work that is still queued already counts as using the video, although no run has begun.
  int64_t stretch = add_stretch(vod, 0, std::nullopt, "queued");
  EXPECT_EQ(larkspool::testing::error_of([&] { delete_video(*state, sink, vod); }),
            "Its video is still in use: wait until it's transcribed.");
  EXPECT_TRUE(fs::exists(file));
  EXPECT_EQ(larkspool::testing::error_of([&] { delete_video(*state, sink, vod + 100); }), "That VOD is gone.");

  lib.prepare("UPDATE stretches SET status = 'done' WHERE id = ?1").bind_all(stretch).run();
  delete_video(*state, sink, vod);
  EXPECT_FALSE(fs::exists(file));
  // coalesce gives the first value that isn't null, so "none" proves that both columns were
  // cleared.
  EXPECT_EQ(text_of("SELECT coalesce(video_ext, media_path, 'none') FROM vods WHERE id = ?1", vod), "none");
  ASSERT_EQ(vod_events(), 1u);
  EXPECT_EQ(events.named("vod")[0]["media"], false);
  // Removing the video queues the VOD for a new storyboard.
  EXPECT_EQ(state->jobs->storyboards.inspect([](const auto& s) { return s.queue.size(); }), 1u);
}

TEST_F(Videos, DeleteAllVideosKeepsAndCountsWhatTranscriptionNeeds) {
  // Three VODs for three cases: this one has a video that transcription needs, "done" has one that
  // can go, and "bare" has no file, just a queued download.
  add_stretch(vod, 0, std::nullopt, "transcribing");
  int64_t done = add_listed_vod(), bare = add_listed_vod();
  fs::path needed = give_video(vod), spare = give_video(done);
  keep_video(*state, sink, bare, std::nullopt);

  // The answer is the number of videos kept, not of those deleted; here both would be 1, so the
  // file checks below tell which is which.
  EXPECT_EQ(delete_all_videos(*state, sink), 1);
  EXPECT_TRUE(fs::exists(needed));
  EXPECT_FALSE(fs::exists(spare));
  EXPECT_EQ(text_of("SELECT coalesce(video_ext, 'none') FROM vods WHERE id = ?1", done), "none");
  EXPECT_EQ(larkspool::write_json(video_downloads(*state)), "[]");
  // The queued job's bar is cleared; only the VOD whose video went sends its record.
  EXPECT_EQ(events.named("video-progress").back()["id"], bare);
  EXPECT_TRUE(events.named("video-progress").back()["progress"].is_null());
  ASSERT_EQ(vod_events(), 1u);
  EXPECT_EQ(events.named("vod")[0]["id"], done);
}

}  // namespace

namespace {

// The state gets the same sink that the commands are passed, so events sent either way land in one
// list.
struct DeleteVod : larkspool::desktop::testing::AppStateTest {
  larkspool::EventSink sink = events.sink();
  int64_t vod = add_listed_vod({.duration = 30.0});

  DeleteVod() { state->events = sink; }
  // An edit (a clip on no bar) with one piece over [start, end] seconds of the VOD.
  int64_t add_edit_piece(int64_t start, int64_t end) {
    lib.exec("INSERT INTO clips (title, created_at) VALUES ('edit', 0)");
    int64_t edit = lib.last_insert_rowid();
    // Items count time in units of 705600000 to the second. Ten seconds are 7056000000, more than
    // 32 bits hold, which is why the parameters are int64_t.
    lib.prepare("INSERT INTO items (clip_id, position, kind, vod_id, start, end) VALUES (?1, 0, 'piece', ?2, ?3, ?4)")
        .bind_all(edit, vod, start * 705600000, end * 705600000)
        .run();
    // The id of the piece and not of the edit, since the tests change and read the item's row.
    return lib.last_insert_rowid();
  }
  size_t erases_queued() {
    return state->jobs->erase.inspect([](const auto& s) { return s.queue.size(); });
  }
  // A listed VOD has a clip whose whole_of names it. The edits made above leave that column out
  // and aren't counted.
  int64_t listed() { return one("SELECT count(*) FROM clips WHERE whole_of = ?1", vod); }
};

TEST_F(DeleteVod, AVodAnEditUsesIsUnlistedAndLeftForItWithoutAnErase) {
  add_edit_piece(10, 20);
  // A null answer means the deletion went through; a refusal comes back as a sentence. The edit's
  // piece still points at this VOD, so its row has to stay while its listing goes.
  EXPECT_TRUE(delete_vod(*state, sink, vod, false, false).is_null());
  EXPECT_EQ(listed(), 0);
  EXPECT_EQ(one("SELECT count(*) FROM vods WHERE id = ?1", vod), 1);
  EXPECT_EQ(erases_queued(), 0u);
  ASSERT_EQ(events.named("vod-removed").size(), 1u);
  EXPECT_EQ(events.named("vod-removed")[0], vod);
}

TEST_F(DeleteVod, AVodNothingUsesIsQueuedForErasingOnce) {
  delete_vod(*state, sink, vod, false, false);
  // Deleting again finds the erase already queued and adds none, yet the clearing progress update
  // is sent on both calls.
  delete_vod(*state, sink, vod, false, false);
  EXPECT_EQ(erases_queued(), 1u);
  EXPECT_TRUE(state->jobs->erase.inspect([](const auto& s) { return s.queue.front().keep_row; }));
  EXPECT_EQ(events.named("video-progress").size(), 2u);
}

TEST_F(DeleteVod, APieceWithoutAnEndIsAnsweredAndNothingIsRemoved) {
  int64_t piece = add_edit_piece(10, 20);
  // Without an end there is no stretch to cut for the edit. That has to be noticed before the
  // first row changes, so the VOD stays listed and no event is sent.
  lib.prepare("UPDATE items SET end = NULL WHERE id = ?1").bind_all(piece).run();
  EXPECT_EQ(delete_vod(*state, sink, vod, true, false), "A piece without an end.");
  EXPECT_EQ(listed(), 1);
  EXPECT_TRUE(events.named("vod-removed").empty());
}

TEST_F(DeleteVod, AnEditsPieceBecomesARealizedVodOfItsStretch) {
  const int64_t second = 705600000;
  // A real file of 30 seconds is needed because the piece is cut from it and the result is
  // measured below.
  fs::path source = larkspool::testing::make_fixture(
      dir.path() / "source.mp4",
      {"-f", "lavfi", "-i", "testsrc=size=64x48:rate=10:duration=30", "-f", "lavfi", "-i", "sine=duration=30",
       "-pix_fmt", "yuv420p", "-c:v", "libx264", "-c:a", "aac", "-shortest"});
  lib.prepare("UPDATE vods SET platform = 'local', source_path = ?2 WHERE id = ?1")
      .bind_all(vod, source.string())
      .run();
  // One chat message and one transcript line fall within the piece's 10 to 20 seconds; the others
  // lie outside and must not be copied.
  add_chat(vod, 5, "a", "before");
  add_chat(vod, 12.5, "b", "inside");
  add_chat(vod, 25, "c", "after");
  add_segment(vod, 2, 4, "said before");
  add_segment(vod, 11, 13, "said inside");
  int64_t piece = add_edit_piece(10, 20);
  // The struck part is stored in the VOD's time, seconds 12 to 13, and has to move with the piece.
  lib.prepare("UPDATE items SET struck = ?2 WHERE id = ?1")
      .bind_all(piece, "[[" + std::to_string(12 * second) + "," + std::to_string(13 * second) + "]]")
      .run();

  EXPECT_TRUE(delete_vod(*state, sink, vod, true, false).is_null());
  int64_t made = one("SELECT vod_id FROM items WHERE id = ?1", piece);
  // The piece must point at a new VOD by now, or the checks below would read the old one.
  ASSERT_NE(made, vod);
  EXPECT_EQ(rows("SELECT platform, duration, status FROM vods WHERE id = " + std::to_string(made)),
            "realized|10.0|done\n");
  // The new VOD starts where the piece did, so 10 seconds come off every time: the piece runs from
  // 0 to 10 and the struck part from 2 to 3. The old start of 10 is kept as the origin.
  EXPECT_EQ(rows("SELECT start, end, struck, origin FROM items WHERE id = " + std::to_string(piece)),
            "0|" + std::to_string(10 * second) + "|[[" + std::to_string(2 * second) + "," + std::to_string(3 * second) +
                "]]|" + std::to_string(10 * second) + "\n");
  // Chat and transcript move by the same 10 seconds: 12.5 becomes 2.5, and 11 to 13 becomes 1 to
  // 3.
  EXPECT_EQ(rows("SELECT time, text FROM chat WHERE vod_id = " + std::to_string(made)), "2.5|inside\n");
  EXPECT_EQ(rows("SELECT start, end, text FROM segments WHERE vod_id = " + std::to_string(made)),
            "1.0|3.0|said inside\n");
  // Its own file, cut from the stretch; the removed VOD has no piece left and went.
  fs::path cut = larkspool::media_file_path(folders.storage, made, "mp4");
  EXPECT_EQ(text_of("SELECT media_path FROM vods WHERE id = ?1", made), cut.string());
  std::optional<double> length = larkspool::probe_media(larkspool::testing::real_ffmpeg(), cut).duration;
  ASSERT_TRUE(length);
  // A cut of encoded picture and sound needn't end exactly on the second, so 0.3 either way is
  // allowed.
  EXPECT_NEAR(*length, 10.0, 0.3);
  EXPECT_EQ(one("SELECT count(*) FROM vods WHERE id = ?1", vod), 0);
  EXPECT_EQ(events.named("vod-removed").size(), 1u);
}

TEST_F(DeleteVod, WithItsVideoTheFilesGoOnlyAfterTheRowsChange) {
  // The three kinds of file that go with a VOD: its video, a kept section of footage and its
  // storyboard.
  fs::path media = larkspool::media_file_path(folders.storage, vod, "mp4");
  fs::path footage = folders.storage / "footage" / (larkspool::footage_key(vod, 0, 10) + ".mkv");
  fs::path board = folders.storage / "storyboards" / (std::to_string(vod) + "-1.sb");
  for (const fs::path& p : {media, footage, board}) {
    fs::create_directories(p.parent_path());
    std::ofstream(p) << "x";
  }
  // The trigger makes SQLite refuse to delete the VOD's listing, so the command fails in its
  // database step. A rollback can't bring back files, so none of them may be gone at that point.
  lib.exec("CREATE TRIGGER refuse BEFORE DELETE ON clips BEGIN SELECT RAISE(ABORT, 'refused'); END");
  EXPECT_NE(larkspool::testing::error_of([&] { delete_vod(*state, sink, vod, true, true); }), "(no error)");
  for (const fs::path& p : {media, footage, board}) EXPECT_TRUE(fs::exists(p)) << p;

  lib.exec("DROP TRIGGER refuse");
  // The same call succeeds once the trigger is dropped, so the failed try left nothing behind that
  // blocks another.
  EXPECT_TRUE(delete_vod(*state, sink, vod, true, true).is_null());
  EXPECT_EQ(one("SELECT count(*) FROM vods WHERE id = ?1", vod), 0);
  for (const fs::path& p : {media, footage, board}) EXPECT_FALSE(fs::exists(p)) << p;
}

}  // namespace
