/*
 * Runs the lane's job by calling `make_vod_storyboards` directly, then reads the storyboard back
 * from disk and the VOD's `thumb` from the library. No lane thread runs behind the fixture, so
 * what is queued stays in the queue, where the tests read it. The videos are generated with
 * lengths that give known slot counts, one slot for 2 s. Scrub frames go through the command
 * dispatch, which also fills the cache of open boards that some tests look into.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "apps/desktop/storyboards/storyboards.h"
#include "apps/desktop/tests/app_state_fixture.h"
#include "core/files.h"
#include "core/media/tests/media_test_util.h"
#include "core/paths/paths.h"
#include "core/storyboard/storyboard.h"

namespace larkspool::desktop::testing {
namespace {
namespace fs = std::filesystem;
using larkspool::Json;
using larkspool::Storyboard;

// Flicks in one second. `items` holds its starts and ends in this unit, so 10 s is stored as
// 7,056,000,000.
constexpr int64_t flicks = 705'600'000;

// A video with a key frame every 2 s.
fs::path make_video(const fs::path& out, int seconds, const std::string& size = "160x90") {
  // At 2 frames a second, a group of 4 frames puts key frames at 0, 2, 4 s and so on;
  // `-sc_threshold 0` keeps the encoder from adding more at scene cuts.
  return larkspool::testing::make_fixture(
      out, {"-f", "lavfi", "-i", "testsrc=size=" + size + ":rate=2:duration=" + std::to_string(seconds), "-c:v",
            "libx264", "-preset", "ultrafast", "-g", "4", "-sc_threshold", "0", "-pix_fmt", "yuv420p"});
}

struct StoryboardsTest : AppStateTest {
  // Only the cancel test raises it; a raised flag would stop the later jobs of the same test too.
  larkspool::CancelFlag flag = larkspool::new_cancel_flag();

  // A listed VOD added from the file.
  int64_t local_vod(const fs::path& file, double duration) {
    int64_t vod = add_listed_vod({.duration = duration});
    lib.prepare("UPDATE vods SET platform = 'local', source_path = ?2 WHERE id = ?1")
        .bind(1, vod)
        .bind(2, file.string())
        .run();
    return vod;
  }
  // No library row is written for it: footage is found by its folder and by the VOD's id.
  fs::path footage_of(int64_t vod) {
    fs::create_directories(folders.storage / "footage");
    return make_video(folders.storage / "footage" / (std::to_string(vod) + "-0-8000.mkv"), 8);
  }
  // The path depends on the VOD as well as on the media file, so two VODs made from one video have
  // a storyboard each.
  fs::path board_of(int64_t vod, const fs::path& file) {
    return larkspool::storyboard_path(folders.storage, vod, file);
  }
  std::string thumb_of(int64_t vod) { return text_of("SELECT thumb FROM vods WHERE id = ?1", vod); }
  LaneKeys lane() {
    return lane_keys(state->jobs->storyboards, [](int64_t v) { return v; });
  }
};

TEST_F(StoryboardsTest, ATenMinuteFileGetsThreeHundredSlotsAllMadeAndItsPicture) {
  state->events = events.sink();
  fs::path video = make_video(dir / "ten.mp4", 600);
  int64_t vod = local_vod(video, 600);
  std::string log = larkspool::testing::stderr_of([&] { make_vod_storyboards(*state, vod, flag); });
  EXPECT_EQ(log, "");
  Storyboard b = larkspool::open_storyboard(board_of(vod, video));
  // Width, height, seconds a slot, slot count and duration: 600 s / 2 s = 300 slots.
  EXPECT_EQ(b.header.geometry, (larkspool::StoryboardGeometry{160, 90, 2.0, 300, 600.0}));
  EXPECT_EQ(b.header.source, larkspool::media_identity(video));
  EXPECT_TRUE(b.complete());
  EXPECT_EQ(b.frames.size(), 300u);
  // The last whole record ends where the file does, so no cut record trails behind it.
  EXPECT_EQ(b.end_offset, fs::file_size(board_of(vod, video)));
  // Its picture: slot 37, an eighth of the way in.
  std::string thumb = thumb_of(vod);
  ASSERT_TRUE(thumb.starts_with(std::to_string(vod) + "-") && thumb.ends_with(".jpg")) << thumb;
  // 600 / 8 = 75 s falls in slot 37, which begins at 74 s. The thumbnail is that stored picture
  // byte for byte, not a second encoding.
  EXPECT_EQ(larkspool::read_file(folders.storage / "thumbs" / thumb), larkspool::read_storyboard_frame(b, 74.0));
  // One event for the whole job: at 8 pictures a run, 300 slots take at least 38 runs, and none of
  // them may send its own.
  EXPECT_EQ(vod_events(), 1u);
}

TEST_F(StoryboardsTest, ACutFileContinuesAndChangedMediaReplacesIt) {
  fs::path video = make_video(dir / "v.mp4", 40);
  int64_t vod = local_vod(video, 40);
  make_vod_storyboards(*state, vod, flag);
  const fs::path board = board_of(vod, video);
  Storyboard whole = larkspool::open_storyboard(board);
  ASSERT_TRUE(whole.complete());
  ASSERT_EQ(whole.header.geometry.count, 20u);
  std::string before = larkspool::read_file(board);

  // Killed in the middle of the tenth record.
  Storyboard part = whole;
  // The header takes 56 bytes plus the media file's path. Each record is a 16-byte head, with the
  // picture's length in its last 4 bytes, and then the picture. After nine rounds `kept` is the
  // offset at which the tenth record begins.
  uint64_t kept = whole.header.source.path.size() + 56;
  std::string head = before.substr(0, kept);
  for (int i = 0; i < 9; ++i) {
    uint32_t length;
    std::memcpy(&length, before.data() + kept + 12, 4);
    kept += 16 + length;
  }
  // Ten bytes leave the tenth record's head unfinished: its length, at byte 12, is gone as well.
  fs::resize_file(board, kept + 10);
  make_vod_storyboards(*state, vod, flag);
  std::string after = larkspool::read_file(board);
  // The nine whole records must survive untouched, with the new ones written from `kept` on over
  // the torn bytes.
  EXPECT_EQ(after.substr(0, kept), before.substr(0, kept));
  Storyboard again = larkspool::open_storyboard(board);
  EXPECT_TRUE(again.complete());
  EXPECT_EQ(again.end_offset, after.size());
  EXPECT_EQ(again.frames.size(), whole.frames.size());

  // Another file under the same name: a new storyboard, not an extended one.
  make_video(video, 20, "320x180");
  make_vod_storyboards(*state, vod, flag);
  Storyboard fresh = larkspool::open_storyboard(board);
  EXPECT_EQ(fresh.header.source, larkspool::media_identity(video));
  // 20 s / 2 s = 10 slots, where the old storyboard had 20: had the old file been extended, the
  // count and the source would still be those of the first video.
  EXPECT_EQ(fresh.header.geometry.count, 10u);
  // The new video is 320 wide, so its pictures are scaled down to 160.
  EXPECT_EQ(fresh.header.geometry.width, 160u);
  EXPECT_TRUE(fresh.complete());
  EXPECT_EQ(fresh.frames.size(), 10u);
}

TEST_F(StoryboardsTest, WithoutAPictureTheVodGetsAnEmptyThumbAndNoStoryboard) {
  fs::path audio =
      larkspool::testing::make_fixture(dir / "a.m4a", {"-f", "lavfi", "-i", "sine=duration=3", "-c:a", "aac"});
  int64_t vod = local_vod(audio, 3);
  make_vod_storyboards(*state, vod, flag);
  EXPECT_FALSE(fs::exists(board_of(vod, audio)));
  EXPECT_EQ(thumb_of(vod), "");
}

TEST_F(StoryboardsTest, TheThumbnailGoesThroughATemporaryName) {
  auto clock = std::make_shared<larkspool::ManualClock>();
  // The clock stands still, so the thumbnail's name, made of the VOD's id and the wall time in
  // milliseconds, is known beforehand and is the same for both runs.
  state->clock = clock;
  fs::path video = make_video(dir / "v.mp4", 8);
  int64_t vod = local_vod(video, 8);
  auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(clock->wall_now().time_since_epoch()).count();
  const std::string stem = std::to_string(vod) + "-" + std::to_string(ms);
  // The temporary can't be made: no picture, and none half written.
  fs::create_directories(folders.storage / "thumbs" / (stem + ".part"));
  // A folder sits under the temporary name, so no file can be opened there for writing.
  make_vod_storyboards(*state, vod, flag);
  EXPECT_TRUE(larkspool::open_storyboard(board_of(vod, video)).complete());
  // The column is still null. That differs from the empty text of a VOD without a picture, and it
  // lets the next run try again.
  EXPECT_EQ(thumb_of(vod), "NULL");
  EXPECT_FALSE(fs::exists(folders.storage / "thumbs" / (stem + ".jpg")));
  fs::remove(folders.storage / "thumbs" / (stem + ".part"));
  // The storyboard is already complete here, so this run has only the thumbnail left to make.
  make_vod_storyboards(*state, vod, flag);
  EXPECT_EQ(thumb_of(vod), stem + ".jpg");
}

TEST_F(StoryboardsTest, AnUnreadableFileIsLoggedAndTheNextOneStillMade) {
  fs::path broken = dir / "broken.mp4";
  std::ofstream(broken) << "not a video";
  int64_t vod = local_vod(broken, 8);
  // The VOD's own file comes before its footage in the list of sources, so the failure is met
  // first and the job has to get past it.
  fs::path footage = footage_of(vod);
  std::string log = larkspool::testing::stderr_of([&] { make_vod_storyboards(*state, vod, flag); });
  EXPECT_EQ(log, "VOD " + std::to_string(vod) + ": storyboard of " + larkspool::display_path(broken) +
                     ": broken.mp4 has no picture and no sound.\n");
  EXPECT_TRUE(larkspool::open_storyboard(board_of(vod, footage)).complete());
}

TEST_F(StoryboardsTest, TheLaneWaitsWhileThePlayerPlaysAnotherVodAndGoesOnForAnEditOfThisOne) {
  fs::path video = make_video(dir / "v.mp4", 60);
  int64_t vod = local_vod(video, 60), other = add_listed_vod();
  lib.exec("INSERT INTO clips (id, title, created_at, position) VALUES (900, 'edit', 0, 1)");
  lib.prepare("INSERT INTO items (clip_id, position, kind, vod_id, start, end) VALUES (900, 0, 'piece', ?1, 0, ?2)")
      .bind(1, vod)
      .bind(2, 10 * flicks)
      .run();
  // Shared and captured by value, because the callback stays in `state`, which outlives this
  // test's locals.
  auto playing = std::make_shared<std::atomic<int>>(0);  // 0 nothing, 1 the other VOD, 2 the edit
  auto asked = std::make_shared<std::atomic<int>>(0);
  *state->open_player.playing.lock() = [=]() -> std::optional<Doc> {
    ++*asked;
    if (*playing == 1) return Doc{Doc::Kind::vod, other};
    if (*playing == 2) return Doc{Doc::Kind::edit, 900};
    return std::nullopt;
  };
  *playing = 1;
  // The job blocks while the other VOD plays, so it needs a thread of its own.
  std::thread job([&] { make_vod_storyboards(*state, vod, flag); });
  auto made = [&] {
    try {
      Storyboard b = larkspool::open_storyboard(board_of(vod, video));
      return size_t(std::count_if(b.slots.begin(), b.slots.end(), [](const auto& s) { return s.has_value(); }));
    } catch (const std::exception&) {
      // The storyboard may not exist yet while the job is starting; that counts as nothing made.
      return size_t(0);
    }
  };
  // The limit makes a lane that never asks fail the test here instead of looping for ever.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
  // One question could fall in an ordinary gap between batches. A lane that asked once a batch and
  // went on regardless would have 24 pictures by the third question, not 8.
  while (*asked < 3 && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_GE(*asked, 3);
  EXPECT_EQ(made(), 8u);  // one batch, then it waits
  *playing = 2;
  // The edit holds a piece of this VOD, so its player no longer holds the job back. If it still
  // did, this join would never return.
  job.join();
  // 60 s / 2 s = 30 slots: the whole file is made, although the edit plays only its first 10 s.
  EXPECT_EQ(made(), 30u);
}

TEST_F(StoryboardsTest, ACancelStopsBeforeTheNextBatchAndSkipsTheOtherFiles) {
  fs::path video = make_video(dir / "v.mp4", 8);
  int64_t vod = local_vod(video, 8);
  fs::path footage = footage_of(vod);
  larkspool::raise_flag(flag);
  std::string log = larkspool::testing::stderr_of([&] { make_vod_storyboards(*state, vod, flag); });
  // A cancelled job is not a failure and logs nothing.
  EXPECT_EQ(log, "");
  // The first file's header is written before the flag stops the work, so its storyboard opens but
  // holds no pictures. The footage does not get as far as a header.
  EXPECT_TRUE(larkspool::open_storyboard(board_of(vod, video)).frames.empty());
  EXPECT_FALSE(fs::exists(board_of(vod, footage)));
}

TEST_F(StoryboardsTest, QueueingSkipsARunningOrQueuedVodButNotACancelledOne) {
  IdLane& l = state->jobs->storyboards;
  // Stands in for the lane's thread: VOD 7 is marked as running with its flag down.
  l.change([](LaneState<int64_t>& s) {
    s.current = RunningJob<int64_t>{7, larkspool::new_cancel_flag()};
    return LaneChange::none;
  });
  queue_storyboard(*state, 7);
  queue_storyboard(*state, 8);
  queue_storyboard(*state, 8);
  // 7 is left out because it runs, and the second 8 because it already waits.
  EXPECT_EQ(lane().queued, (std::vector<int64_t>{8}));
  // Raises the flag of the running job, which will stop short of the end; a new request for 7 must
  // therefore be queued and not be taken as covered.
  cancel_storyboard(l, 7);
  queue_storyboard(*state, 7);
  EXPECT_EQ(lane().queued, (std::vector<int64_t>{8, 7}));
}

// Having no picture is a normal answer, status 200 with an empty body, so the status is checked
// here and the emptiness by the caller.
Bytes frame_answer(AppStateTest& t, const Json& doc, double time, double within) {
  Answered a = t.call("storyboard_frame", {{"doc", doc}, {"time", time}, {"within", within}});
  EXPECT_EQ(a.status, 200) << a.body;
  return {a.body};
}
// Needs at least 8 bytes, so the tests check the size first. The copy avoids reading a double at
// an address that may not be aligned for it.
double time_of(const Bytes& b) {
  double t;
  std::memcpy(&t, b.data.data(), 8);
  return t;
}

TEST_F(StoryboardsTest, ScrubFramesOfAVodAndOfAnEdit) {
  fs::path video = make_video(dir / "v.mp4", 40);
  int64_t vod = local_vod(video, 40), bare = local_vod(dir / "none.mp4", 40);
  Json doc = {{"kind", "vod"}, {"id", vod}};
  EXPECT_TRUE(frame_answer(*this, doc, 11, 0).data.empty());  // no storyboard yet: the lane is urged
  EXPECT_EQ(lane().queued, (std::vector<int64_t>{vod}));
  make_vod_storyboards(*state, vod, flag);
  Bytes got = frame_answer(*this, doc, 11.5, 0);
  ASSERT_GT(got.data.size(), 10u);
  // Slots are 2 s long, so 11.5 s lies in slot 5, which begins at 10 s: the answer carries the
  // picture's time, not the one asked for.
  EXPECT_EQ(time_of(got), 10.0);
  // FF D8 opens every JPEG; the picture starts right after the 8 bytes of the time.
  EXPECT_EQ(got.data.substr(8, 2), "\xFF\xD8");
  EXPECT_TRUE(frame_answer(*this, {{"kind", "vod"}, {"id", bare}}, 11, 0).data.empty());  // no file: no urge
  // Still the entry from the first call: running the job by hand does not take it off the queue.
  EXPECT_EQ(lane().queued, (std::vector<int64_t>{vod}));

  // An edit playing 20-30 with 22-24 struck, then 0-5: its timeline is VOD 20-22 at 0, VOD
  // 24-30 at 2 and VOD 0-5 at 8.
  lib.exec("INSERT INTO clips (id, title, created_at, position) VALUES (900, 'edit', 0, 1)");
  // `struck` is JSON text, a list of [start, end] pairs in flicks, counted on the VOD's timeline
  // and not from the piece's start.
  lib.prepare(
         "INSERT INTO items (clip_id, position, kind, vod_id, start, end, struck) VALUES (900, 0, 'piece', ?1, ?2, ?3, "
         "?4)")
      .bind(1, vod)
      .bind(2, 20 * flicks)
      .bind(3, 30 * flicks)
      .bind(4, "[[" + std::to_string(22 * flicks) + "," + std::to_string(24 * flicks) + "]]")
      .run();
  lib.prepare("INSERT INTO items (clip_id, position, kind, vod_id, start, end) VALUES (900, 1, 'piece', ?1, 0, ?2)")
      .bind(1, vod)
      .bind(2, 5 * flicks)
      .run();
  Json edit = {{"kind", "edit"}, {"id", 900}};
  Bytes e = frame_answer(*this, edit, 3, 0);  // VOD 25: the picture at 24, edit time 2
  ASSERT_GT(e.data.size(), 8u);
  EXPECT_EQ(time_of(e), 2.0);
  Bytes second = frame_answer(*this, edit, 9, 0);  // the second piece at VOD 1: picture 0 at edit 8
  ASSERT_GT(second.data.size(), 8u);
  EXPECT_EQ(time_of(second), 8.0);

  // "clip" is no kind of document this command takes, so it is refused outright instead of
  // answered with an empty body.
  Answered bad = call("storyboard_frame", {{"doc", {{"kind", "clip"}, {"id", 1}}}, {"time", 1}, {"within", 0}});
  EXPECT_NE(bad.status, 200);
}

TEST_F(StoryboardsTest, AFileChangedSinceItsStoryboardGetsNoFrameAndIsMadeAgain) {
  fs::path video = make_video(dir / "v.mp4", 8);
  int64_t vod = local_vod(video, 8);
  make_vod_storyboards(*state, vod, flag);
  Json doc = {{"kind", "vod"}, {"id", vod}};
  ASSERT_GT(frame_answer(*this, doc, 1, 0).data.size(), 8u);  // the board is now cached
  ASSERT_TRUE(state->storyboard_caches.boards.lock()->contains(board_of(vod, video)));
  ASSERT_TRUE(lane().queued.empty());

  // Four more bytes are enough for the file to differ from the identity kept in the storyboard's
  // header.
  std::ofstream(video, std::ios::app) << "more";
  EXPECT_TRUE(frame_answer(*this, doc, 1, 0).data.empty());
  // The request itself drops the cached board and queues the VOD; no tidy or job has run in
  // between.
  EXPECT_FALSE(state->storyboard_caches.boards.lock()->contains(board_of(vod, video)));
  EXPECT_EQ(lane().queued, (std::vector<int64_t>{vod}));
}

TEST_F(StoryboardsTest, TheTidyKeepsWhatCanBeUsedAndQueuesWhatIsUnfinished) {
  fs::path video = make_video(dir / "v.mp4", 8);
  // Both VODs use one video, but only `vod` gets a storyboard, so `waiting` is the one with work
  // left.
  int64_t vod = local_vod(video, 8), waiting = local_vod(video, 8);
  make_vod_storyboards(*state, vod, flag);
  const fs::path boards = folders.storage / "storyboards";
  // Writes a header without records and with a made-up identity for the media, which need not
  // exist.
  auto board_for = [&](int64_t id, const fs::path& media) {
    larkspool::write_file_atomic(larkspool::storyboard_path(folders.storage, id, media),
                                 larkspool::encode_storyboard_header({{media.string(), 1, 1}, {2, 90, 2, 1, 1}}));
    return larkspool::storyboard_path(folders.storage, id, media);
  };
  // `unknown` belongs to a VOD the library doesn't have. `gone_file` lost its media while the
  // folder is still there, so it goes; for `gone_folder` the folder is missing too, as with an
  // unmounted drive, so it stays. `junk` has a storyboard's ending but no readable header, and
  // `other` is not a storyboard by its name.
  fs::path unknown = board_for(9999, video), gone_file = board_for(vod, dir / "gone.mp4"),
           gone_folder = board_for(vod, dir / "unmounted" / "x.mp4"), junk = boards / (std::to_string(vod) + "-1.sb"),
           leftover = boards / (std::to_string(vod) + "-1.sb-new"), other = boards / "notes.txt";
  for (const fs::path& p : {junk, leftover, other}) std::ofstream(p) << "x";
  tidy_storyboards(*state);
  EXPECT_TRUE(fs::exists(board_of(vod, video)));
  EXPECT_TRUE(fs::exists(gone_folder));
  EXPECT_TRUE(fs::exists(other));
  for (const fs::path& p : {unknown, gone_file, junk, leftover}) EXPECT_FALSE(fs::exists(p)) << p;
  // `vod` is not queued for the unfinished `gone_folder` board, since that media is not on disk to
  // work from.
  EXPECT_EQ(lane().queued, (std::vector<int64_t>{waiting}));
}

TEST_F(StoryboardsTest, ForgettingAVodStopsItsWorkAndErasesItsStoryboards) {
  fs::path video = make_video(dir / "v.mp4", 8);
  int64_t vod = local_vod(video, 8), kept = local_vod(video, 8);
  make_vod_storyboards(*state, vod, flag);
  make_vod_storyboards(*state, kept, flag);
  // Asked only to put the board in the cache, which the last check wants empty again.
  frame_answer(*this, {{"kind", "vod"}, {"id", vod}}, 1, 0);
  queue_storyboard(*state, vod);
  forget_vod_storyboard(*state, vod);
  EXPECT_FALSE(fs::exists(board_of(vod, video)));
  EXPECT_TRUE(fs::exists(board_of(kept, video)));
  EXPECT_TRUE(lane().queued.empty());
  EXPECT_TRUE(state->storyboard_caches.boards.lock()->empty());
}

}  // namespace
}  // namespace larkspool::desktop::testing
