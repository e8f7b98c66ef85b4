// The player commands on a real library and real files: opening a VOD, its footage or an
// edit, the controls and the state they answer, the pictures for the page, the edit play
// plan, footage reaching an open player, the storyboard lane giving way, the sites' players.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <fstream>
#include <thread>

#include "apps/desktop/commands/player/opening.h"
#include "apps/desktop/commands/player/play_plan.h"
#include "apps/desktop/commands/player/scaling.h"
#include "apps/desktop/footage/footage.h"
#include "apps/desktop/lanes/video_lane.h"
#include "apps/desktop/start/playing_closure.h"
#include "apps/desktop/storyboards/storyboards.h"
#include "apps/desktop/tests/app_state_fixture.h"
#include "core/clips/write.h"
#include "core/flicks.h"
#include "core/media/tests/media_test_util.h"
#include "core/paths/paths.h"
#include "core/storyboard/storyboard.h"
#include "player/media_info.h"
#include "player/play_clock.h"
#include "player/timeline.h"

namespace larkspool::desktop::testing {
namespace {

namespace fs = std::filesystem;
using larkspool::Json;

// Reached only when a wait fails, since the waits end as soon as their condition holds.
constexpr auto generous = std::chrono::seconds(120);
constexpr const char* closed_while_opening = "The player was closed while opening.";

// Polls every 10 ms and gives false once the time limit has passed. The condition runs on the
// test's own thread while other threads work, so whatever it reads has to be atomic or taken under
// its lock.
template <class F>
bool eventually(F&& done) {
  const auto deadline = std::chrono::steady_clock::now() + generous;
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}

// Copies the bytes out because a field inside a string need not be aligned for T. There is no
// bounds check, so a test asserts the size of the answer before reading.
template <class T>
T read_at(const std::string& bytes, size_t at) {
  T v;
  std::memcpy(&v, bytes.data() + at, sizeof(T));
  return v;
}

// Sends commands by name through the application, as the page would, and keeps the events they
// send for later checks. The helpers below make files and VODs, unpack answers and look into the
// open player.
struct PlayerCommands : AppStateTest {
  PlayerCommands() {
    state->events = events.sink();
    state->open_player.setup.sound = [](std::shared_ptr<larkspool::PlayerShared>) {};  // no sound device here
  }
  // The player's sink holds the application: closing lets the player and its threads go.
  ~PlayerCommands() override { close_open_player(*state, app); }

  // Always 30 frames a second with a key frame at least every 30 frames, so a time in seconds
  // turns into a frame by multiplying by 30.
  fs::path video(const std::string& name, const std::string& size, int seconds) {
    return larkspool::testing::make_fixture(
        dir.path() / name,
        {"-f", "lavfi", "-i", "testsrc=size=" + size + ":rate=30:duration=" + std::to_string(seconds), "-c:v",
         "libx264", "-preset", "ultrafast", "-g", "30", "-pix_fmt", "yuv420p"});
  }
  // The duration is what the library stores and need not match the file; some tests make them
  // differ on purpose to see which one is used.
  int64_t vod_of(const fs::path& file, double duration) {
    int64_t vod = add_listed_vod({.duration = duration});
    lib.prepare("UPDATE vods SET source_path = ?2 WHERE id = ?1").bind_all(vod, file.string()).run();
    return vod;
  }
  // Another site's VOD with nothing downloaded: it plays from its footage.
  int64_t remote_vod(double duration) {
    int64_t vod = add_listed_vod({.duration = duration});
    lib.prepare("UPDATE vods SET platform = 'vimeo' WHERE id = ?1").bind_all(vod).run();
    return vod;
  }
  // Gives null both for an empty answer and for a failed command. A failure is recorded but
  // doesn't stop the test, so later checks on the null value may fail as well.
  Json ok(const std::string& name, Json args = Json::object()) {
    Answered a = call(name, std::move(args));
    EXPECT_EQ(a.status, 200) << name << ": " << a.body;
    return a.status == 200 && !a.body.empty() ? a.json() : Json();
  }
  // For answers that are binary and can't be parsed as JSON. An empty body with status 200 is a
  // valid answer here, meaning there is no picture to give.
  std::string bytes(const std::string& name, Json args = Json::object()) {
    Answered a = call(name, std::move(args));
    EXPECT_EQ(a.status, 200) << name << ": " << a.body;
    return a.body;
  }
  std::string refused(const std::string& name, Json args = Json::object()) {
    Answered a = call(name, std::move(args));
    EXPECT_NE(a.status, 200) << name;
    return a.body;
  }
  // Null when nothing is open. The lock is let go on return, but the shared pointer keeps the
  // player's state alive, and comparing two of them tells whether the same player is still in use.
  std::shared_ptr<larkspool::PlayerShared> player() {
    auto open = state->open_player.open.lock();
    return open->player ? open->player->shared : nullptr;
  }
  // The lock lasts until the end of the statement, so the value is copied while it is held.
  std::optional<larkspool::Doc> showing() { return state->open_player.open.lock()->showing; }
  std::vector<uint64_t> event_seqs() {
    std::vector<uint64_t> out;
    for (const Json& e : events.named("player-time")) out.push_back(e["seq"].get<uint64_t>());
    return out;
  }
};

TEST_F(PlayerCommands, AVodOpensOnItsFileAndTheControlsAnswerItsState) {
  // The library says 25 s and the file lasts 20 s, so the duration checked below shows which of
  // the two the player goes by.
  int64_t vod = vod_of(video("twenty.mp4", "160x90", 20), 25);
  Json opened = ok("player_open", {{"id", vod}, {"at", 10}, {"play", false}});
  EXPECT_EQ(opened["fps"], 30.0);
  EXPECT_NEAR(opened["duration"].get<double>(), 20, 0.05) << "the file's own length";
  EXPECT_EQ(opened["width"], 160);
  EXPECT_EQ(opened["height"], 90);
  EXPECT_EQ(opened["status"]["time"], 10.0);
  EXPECT_EQ(opened["status"]["playing"], false);
  EXPECT_EQ(opened["status"]["fps"], 30.0);

  // 10 s is frame 300 at 30 frames a second, so one step back lands on frame 299, at 9.9667 s.
  Json stepped = ok("player_step", {{"frames", -1}});
  EXPECT_NEAR(stepped["time"].get<double>(), 299.0 / 30, 1e-9);
  EXPECT_EQ(stepped["playing"], false);
  Json playing = ok("player_seek", {{"time", 5}, {"play", true}});
  EXPECT_EQ(playing["playing"], true);
  Json paused = ok("player_step", {{"frames", 1}});
  EXPECT_EQ(paused["playing"], false) << "a step always pauses";
  // A speed above the limit is brought down to 4, not refused.
  EXPECT_EQ(ok("player_set_speed", {{"speed", 8}})["speed"], 4.0);
  Json again = ok("player_set_speed", {{"speed", 4}});
  EXPECT_EQ(again["speed"], 4.0);
  EXPECT_EQ(ok("player_pause")["playing"], false);

  // Listed in the order the commands were called, so the numbers must rise strictly from one to
  // the next.
  const std::vector<uint64_t> answered = {opened["status"]["seq"], stepped["seq"], playing["seq"], paused["seq"],
                                          again["seq"]};
  for (size_t i = 1; i < answered.size(); ++i) EXPECT_LT(answered[i - 1], answered[i]);
  // Seven commands have answered a state by now: the open, two steps, a seek, two speeds and a
  // pause. Each sends at least one event, hence the 7 expected below.
  const size_t sent = event_seqs().size();
  // The volume command answers null and no state, so its effect is read from the player itself,
  // where 1.5 has been cut to 1.
  EXPECT_EQ(ok("player_set_volume", {{"volume", 1.5}}), Json()) << "null";
  EXPECT_EQ(**player()->volume.lock(), 1.0f);
  // Every state sent, the picture sink's among them, carries a larger number than the last.
  std::vector<uint64_t> seqs = event_seqs();
  EXPECT_GE(seqs.size(), 7u);
  for (size_t i = 1; i < seqs.size(); ++i) EXPECT_LT(seqs[i - 1], seqs[i]);
  EXPECT_GE(sent, 7u);

  // The VOD already open: no new player, the playhead moves.
  auto same = player();
  Json reopened = ok("player_open", {{"id", vod}, {"at", 3}, {"play", false}});
  EXPECT_EQ(player(), same);
  EXPECT_EQ(reopened["fps"], opened["fps"]);
  EXPECT_EQ(reopened["duration"], opened["duration"]);
  EXPECT_EQ(reopened["status"]["time"], 3.0);
}

TEST_F(PlayerCommands, WithNoPlayerEveryControlButCloseIsRefused) {
  // The arguments are all valid, so the refusal can only come from there being no player.
  for (auto [name, args] : std::vector<std::pair<std::string, Json>>{
           {"player_play", Json::object()},
           {"player_pause", Json::object()},
           {"player_seek", {{"time", 1}, {"play", true}}},
           {"player_step", {{"frames", 1}}},
           {"player_set_speed", {{"speed", 1}}},
           {"player_set_volume", {{"volume", 0.5}}},
       })
    EXPECT_EQ(refused(name, args), "No player is open.") << name;
  // Arguments are read before the player is looked for: half a frame is reported as a bad argument
  // even though nothing is open.
  EXPECT_EQ(refused("player_step", {{"frames", 1.5}}).find("invalid args `frames` for command `player_step`"), 0u);
  // Closing nothing succeeds and sends no event, so the page may close without knowing whether a
  // player is open.
  EXPECT_EQ(ok("player_close"), Json());
  EXPECT_TRUE(events.named("player-time").empty());
}

TEST_F(PlayerCommands, OpensThatCannotPlayAreRefusedInPlainWords) {
  int64_t twitch = add_listed_vod({.duration = 100});
  int64_t unknown_length = remote_vod(100);
  // A remote VOD with a known duration opens without any file; with the duration set to NULL it is
  // refused like one that has nothing to play.
  lib.prepare("UPDATE vods SET duration = NULL WHERE id = ?1").bind_all(unknown_length).run();
  int64_t sound_only = vod_of(larkspool::testing::make_fixture(dir.path() / "tone.m4a",
                                                               {"-f", "lavfi", "-i", "sine=duration=2", "-c:a", "aac"}),
                              2);
  // The row has a path but no file was ever made there, so a stored path alone must not count as
  // something to play.
  int64_t removed = vod_of(dir.path() / "gone.mp4", 4);
  lib.prepare("UPDATE vods SET platform = 'local' WHERE id = ?1").bind_all(removed).run();
  struct Case {
    Json args;
    std::string text;
  };
  for (const Case& c : std::vector<Case>{
           {{{"id", twitch}, {"at", 0}, {"play", false}}, "This VOD has no file here to play."},
           {{{"id", unknown_length}, {"at", 0}, {"play", false}}, "This VOD has no file here to play."},
           {{{"id", 999}, {"at", 0}, {"play", false}}, "That VOD is gone."},
           {{{"id", removed}, {"at", 0}, {"play", false}}, "This VOD has no file here to play."},
           {{{"id", sound_only}, {"at", 0}, {"play", false}}, "no picture in the file"},
       })
    EXPECT_EQ(refused("player_open", c.args), c.text) << c.args.dump();
  // An open that fails, even one that got as far as reading the sound file, leaves no player
  // behind.
  EXPECT_EQ(player(), nullptr);
}

// Holding the library's lock keeps each open inside its work until the next has begun.
TEST_F(PlayerCommands, TheNewerOpenOrACloseWinsOverAnOpenStillRunning) {
  int64_t first = vod_of(video("a.mp4", "64x48", 4), 4), second = vod_of(video("b.mp4", "64x48", 4), 4);
  // The same race is run twice: first a second open overtakes the first one, then a close does.
  for (bool close_instead : {false, true}) {
    auto r1 = std::make_shared<larkspool::shell::testing::Recorded>();
    auto r2 = std::make_shared<larkspool::shell::testing::Recorded>();
    // The counter runs on through both rounds, so each round measures from its own start.
    const uint64_t before = state->open_player.player_opens;
    {
      auto held = state->write_library.lock();
      auto a =
          larkspool::shell::testing::recorded_request("player_open", r1, {{"id", first}, {"at", 0}, {"play", false}});
      ASSERT_TRUE(dispatch_command(app, a));
      // The second command must not be sent before the first has begun, or the two could take
      // their turns the other way round. The counter going up is the sign that it has.
      ASSERT_TRUE(eventually([&] { return state->open_player.player_opens == before + 1; }));
      auto b = close_instead ? larkspool::shell::testing::recorded_request("player_close", r2)
                             : larkspool::shell::testing::recorded_request(
                                   "player_open", r2, {{"id", second}, {"at", 0}, {"play", false}});
      ASSERT_TRUE(dispatch_command(app, b));
      // A close raises the counter as well, so both rounds can wait for the same number. Only then
      // does the block end and release the library to the waiting open.
      ASSERT_TRUE(eventually([&] { return state->open_player.player_opens == before + 2; }));
    }
    // Waited for outside the block, because the open can't finish while this test holds the
    // library.
    ASSERT_TRUE(r1->wait());
    ASSERT_TRUE(r2->wait());
    // The answers are filled in from other threads, so their fields are read under their own
    // locks.
    std::lock_guard l1(r1->mutex), l2(r2->mutex);
    EXPECT_EQ(r1->body, closed_while_opening) << "close: " << close_instead;
    EXPECT_EQ(r2->status, 200) << r2->body;
    if (close_instead) EXPECT_EQ(showing(), std::nullopt);
    else EXPECT_EQ(showing(), (larkspool::Doc{larkspool::Doc::Kind::vod, second}));
  }
}

TEST(PictureFit, NeverEnlargesAndKeepsEachSideAtLeastOne) {
  struct Case {
    uint32_t W, H, w, h, out_w, out_h;
  };
  // The smaller of the two ratios decides: 1920x1080 in 480x480 is scaled by 480/1920 = 0.25,
  // giving 480x270. A larger box leaves the size as it is. 10000x1 in 100x100 would be 0.01 high,
  // and a box of 0 would leave nothing, so such sides are raised to 1.
  for (const Case& c : std::vector<Case>{
           {1920, 1080, 480, 480, 480, 270},
           {1920, 1080, 0, 0, 1, 1},
           {1920, 1080, 4000, 4000, 1920, 1080},
           {1080, 1920, 480, 480, 270, 480},
           {3, 1, 2, 2, 2, 1},  // 0.67 rounds up
           {10000, 1, 100, 100, 100, 1},
       }) {
    auto [w, h] = fit_picture(c.W, c.H, c.w, c.h);
    EXPECT_EQ(w, c.out_w) << c.W << "x" << c.H << " in " << c.w << "x" << c.h;
    EXPECT_EQ(h, c.out_h) << c.W << "x" << c.H << " in " << c.w << "x" << c.h;
  }
}

// Grey levels in full range: each output pixel of an area average is the rounded mean of
// the pixels it covers; a bilinear one blends its two neighbours.
TEST(PictureScale, AveragesAreasAndBlendsNeighbours) {
  larkspool::DecodedPicture p;
  p.width = 4;
  p.height = 2;
  p.full_range = 1;
  // Two rows of 0, 0, 255, 255 for brightness, then two bytes each of U and V, as colour has half
  // the resolution both ways. 128 is neutral, so the output is pure grey.
  p.data = {0, 0, 255, 255, 0, 0, 255, 255, 128, 128, 128, 128};  // Y, then U and V at 128
  std::string small;
  scale_picture(p, 1, 1, small);  // 4 : 1, area average
  ASSERT_EQ(small.size(), 4u);
  // Each row adds up to 510, and the 4 is half of the 8 pixels, which rounds the mean of 127.5 up
  // to 128.
  EXPECT_EQ(uint8_t(small[0]), 128);  // (510 + 510 + 4) / 8
  EXPECT_EQ(uint8_t(small[3]), 255);
  std::string half;
  scale_picture(p, 2, 1, half);  // 2 : 1, bilinear at x = 0.5 and 2.5
  ASSERT_EQ(half.size(), 8u);
  // x = 0.5 lies between two pixels of 0 and x = 2.5 between two of 255, so blending leaves both
  // values unchanged. A pixel takes four bytes, which puts the second one at index 4.
  EXPECT_EQ(uint8_t(half[0]), 0);
  EXPECT_EQ(uint8_t(half[4]), 255);
}

TEST_F(PlayerCommands, PicturesForThePageComeFittedAndNumbered) {
  int64_t vod = vod_of(video("big.mp4", "1920x1080", 2), 2);
  EXPECT_EQ(bytes("player_still"), "") << "no player";
  ok("player_open", {{"id", vod}, {"at", 0.5}, {"play", false}});
  // The open can answer before the first picture is decoded, so the picture has to be waited for.
  ASSERT_TRUE(eventually([&] { return larkspool::current_picture(*player()) != nullptr; }));

  std::string frame = bytes("player_frame", {{"since", nullptr}, {"width", 480}, {"height", 480}});
  // A 16 byte header, with width at 0, height at 4 and the picture's number at 8, then four bytes
  // a pixel. 1920x1080 fits the box as 480x270.
  ASSERT_EQ(frame.size(), 16u + 480 * 270 * 4);
  EXPECT_EQ(read_at<uint32_t>(frame, 0), 480u);
  EXPECT_EQ(read_at<uint32_t>(frame, 4), 270u);
  EXPECT_EQ(uint8_t(frame[16 + 3]), 255);
  const uint64_t number = read_at<uint64_t>(frame, 8);
  EXPECT_EQ(number, larkspool::current_picture(*player())->id);
  // Asking again with the number just received gives an empty answer, so an unchanged picture
  // isn't sent twice.
  EXPECT_EQ(bytes("player_frame", {{"since", number}, {"width", 480}, {"height", 480}}), "") << "the page has it";

  std::string still = bytes("player_still");
  // The still keeps the full size of the video, with an 8 byte header and three bytes a pixel.
  ASSERT_EQ(still.size(), 8u + 1920 * 1080 * 3);
  EXPECT_EQ(read_at<uint32_t>(still, 0), 1920u);
  EXPECT_EQ(read_at<uint32_t>(still, 4), 1080u);

  const Json doc = {{"kind", "vod"}, {"id", vod}};
  std::string preview = bytes("player_preview", {{"doc", doc}, {"time", 1.0}, {"width", 480}, {"height", 480}});
  // The header is 20 bytes here: the size, the time of the picture as a double at 8, and a 32 bit
  // value at 16. The time is that of a real frame, so it may be up to half a frame from the one
  // asked for.
  ASSERT_EQ(preview.size(), 20u + 480 * 270 * 4);
  EXPECT_EQ(read_at<uint32_t>(preview, 0), 480u);
  EXPECT_NEAR(read_at<double>(preview, 8), 1.0, 0.5 / 30);
  EXPECT_EQ(read_at<uint32_t>(preview, 16), 1u);
  // The document can be given as a pair as well as an object. 1.01 s is less than a frame, 1/30 s,
  // away from the preview before it.
  std::string near =
      bytes("player_preview", {{"doc", Json::array({"vod", vod})}, {"time", 1.01}, {"width", 64}, {"height", 64}});
  ASSERT_GE(near.size(), 20u);
  EXPECT_EQ(read_at<uint32_t>(near, 16), 1u) << "from the cache";
  // The id is the same but the kind is not: the player shows the VOD, so a preview for an edit is
  // empty.
  EXPECT_EQ(
      bytes("player_preview", {{"doc", {{"kind", "edit"}, {"id", vod}}}, {"time", 1.0}, {"width", 64}, {"height", 64}}),
      "");
  EXPECT_EQ(larkspool::position(*player()), 0.5) << "previews leave the playhead";
}

// Adds an empty edit to the library for each test, to be filled with pieces of VODs before or
// after it is opened.
struct EditPlayer : PlayerCommands {
  // Has to stay above the edit, whose initializer uses it; members are set up in the order they
  // are declared.
  larkspool::ManualClock made;
  int64_t edit = larkspool::insert_clip(lib, "Edit", std::nullopt, made);
  // Takes seconds and stores flicks. The struck ranges are in the VOD's time, not counted from the
  // start of the piece.
  int64_t piece(int64_t vod, double a, double b, const std::vector<larkspool::FlickPair>& struck = {}) {
    return larkspool::insert_root_piece(lib, edit, vod, larkspool::flicks_from_seconds(a),
                                        larkspool::flicks_from_seconds(b), "p", struck);
  }
  size_t queued() { return state->jobs->footage.queue.lock()->size(); }
};

TEST_F(EditPlayer, AnEditOpensOnItsPiecesAndANewerPlanReachesItsPlayer) {
  int64_t local = vod_of(video("local.mp4", "64x48", 20), 20), remote = remote_vod(100);
  // Seconds 2 to 6 of the file make an edit of 4 s, so its own time 1 is second 3 of the file.
  int64_t kept = piece(local, 2, 6);
  Json opened = ok("player_open_edit", {{"id", edit}, {"at", 1}, {"play", false}});
  EXPECT_EQ(opened["fps"], 30.0);
  EXPECT_NEAR(opened["duration"].get<double>(), 4, 1e-9);
  EXPECT_EQ(opened["status"]["time"], 1.0);
  EXPECT_EQ(showing(), (larkspool::Doc{larkspool::Doc::Kind::edit, edit}));
  auto pieces = larkspool::timeline_pieces(*player());
  ASSERT_EQ(pieces.size(), 1u);
  EXPECT_NEAR(pieces[0].in_point, 2, 1e-9);

  // A piece with no footage yet: a gap, and its fetch asked once however often it is planned.
  int64_t missing = piece(remote, 10, 15, {{larkspool::flicks_from_seconds(11), larkspool::flicks_from_seconds(12)}});
  Json plan = ok("player_plan", {{"id", edit}});
  Json expected = Json::parse(R"([{"at":0.0,"length":4.0,"piece_id":0,"footage":true},
      {"at":4.0,"length":1.0,"piece_id":0,"footage":false},{"at":5.0,"length":3.0,"piece_id":0,"footage":false}])");
  // The ids are given out by the library, so they are filled in after parsing. Both gaps belong to
  // the one struck piece.
  expected[0]["piece_id"] = kept;
  expected[1]["piece_id"] = missing;
  expected[2]["piece_id"] = missing;
  ASSERT_EQ(plan.size(), 3u) << plan.dump();
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_NEAR(plan[i]["at"].get<double>(), expected[i]["at"].get<double>(), 1e-6) << i;
    EXPECT_NEAR(plan[i]["length"].get<double>(), expected[i]["length"].get<double>(), 1e-6) << i;
    EXPECT_EQ(plan[i]["piece_id"], expected[i]["piece_id"]) << i;
    EXPECT_EQ(plan[i]["footage"], expected[i]["footage"]) << i;
  }
  EXPECT_NEAR(larkspool::timeline_length(*player()), 8, 1e-6) << "the plan reached the open player";
  // Two gaps from one piece make a single entry in the queue, and planning again below adds none.
  EXPECT_EQ(queued(), 1u);
  ok("player_plan", {{"id", edit}});
  EXPECT_EQ(queued(), 1u);
  EXPECT_EQ(refused("player_plan", {{"id", 999}}), "That edit is gone.");
}

TEST_F(EditPlayer, AFootageSectionPlaysFromTheTimeInItsOwnFile) {
  int64_t remote = remote_vod(100);
  // The name carries the VOD and the range it covers, here 10 to 40 s.
  const fs::path section = larkspool::footage_folder(folders) / (footage_name(remote, 10, 40) + ".mkv");
  fs::create_directories(section.parent_path());
  std::ofstream(section) << "x";  // the plan goes by the section's name
  piece(remote, 25, 30);
  EditPlayPlan plan = plan_edit_play(*state, edit);
  ASSERT_EQ(plan.timeline.size(), 1u);
  // Stops the test here when the plan has a gap, since the next line reads through the source.
  ASSERT_TRUE(plan.timeline[0].source);
  EXPECT_EQ(*plan.timeline[0].source, section);
  EXPECT_NEAR(plan.timeline[0].in_point, 15, 1e-9) << "25 s of the VOD lies 15 s into a section from 10 s";
  EXPECT_NEAR(plan.timeline[0].length, 5, 1e-9);
}

TEST_F(EditPlayer, AnEditWithNoPiecesPlansNothingAndOpensOnAnEmptyTimeline) {
  EXPECT_EQ(ok("player_plan", {{"id", edit}}), Json::array());
  // The edit has no length, so the time asked for falls back to 0 and playing is not started,
  // although both were asked for.
  Json opened = ok("player_open_edit", {{"id", edit}, {"at", 2}, {"play", true}});
  EXPECT_EQ(opened["fps"], nullptr);
  EXPECT_EQ(opened["duration"], 0.0);
  EXPECT_EQ(opened["status"]["time"], 0.0);
  EXPECT_EQ(opened["status"]["playing"], false);
  EXPECT_EQ(showing(), (larkspool::Doc{larkspool::Doc::Kind::edit, edit}));
  EXPECT_EQ(ok("player_play")["playing"], false);
  // Refused even with another edit open: the id is looked up again for each open.
  EXPECT_EQ(refused("player_open_edit", {{"id", 999}, {"at", 0}, {"play", false}}), "That edit is gone.");
}

// The window's commands never wait on a probe: the open has probed every piece's file.
TEST_F(EditPlayer, RightAfterTheOpenASeekLandsOnTheFramesOfThePieceUnderIt) {
  int64_t thirty = vod_of(video("thirty.mp4", "64x48", 4), 4);
  fs::path file = larkspool::testing::make_fixture(
      dir.path() / "twenty-five.mp4", {"-f", "lavfi", "-i", "testsrc=size=64x48:rate=25:duration=4", "-c:v", "libx264",
                                       "-preset", "ultrafast", "-pix_fmt", "yuv420p"});
  int64_t twenty_five = vod_of(file, 4);
  piece(thirty, 0, 2);
  // Lies from 2 to 5 s in the edit. Opening at 2.5 is 0.5 s into it, which is 12.5 frames at 25 a
  // second; frame 12 starts at 0.48, so the playhead stands at 2.48.
  piece(twenty_five, 0, 3);
  // Opened inside the second piece, so a picture already shown is of that piece too.
  EXPECT_NEAR(ok("player_open_edit", {{"id", edit}, {"at", 2.5}, {"play", false}})["status"]["time"].get<double>(),
              2.48, 1e-9);
  // Declared after the open, which does need its probes. From here to the end of the test the seek
  // has to manage with what the open found out.
  larkspool::NoProbesHere as_on_the_window;
  Json seeked = ok("player_seek", {{"time", 3.5}, {"play", false}});
  // 1.5 s into the piece is 37.5 frames, and frame 37 starts at 1.48. At 30 frames a second 3.5
  // would be a frame of its own and stay as it is, so 3.48 shows that the second piece's rate was
  // used.
  EXPECT_NEAR(seeked["time"].get<double>(), 3.48, 1e-9);
  EXPECT_EQ(seeked["fps"], 25.0);
}

TEST_F(EditPlayer, AnOlderPlanNeverOverwritesANewerOne) {
  int64_t local = vod_of(video("local.mp4", "64x48", 20), 20);
  piece(local, 0, 4);
  ok("player_open_edit", {{"id", edit}, {"at", 0}, {"play", false}});
  *state->open_player.plan_applied.lock() = state->open_player.plan_tickets + 1;  // a newer plan applied meanwhile
  // The new piece is stored either way; what is tested is whether the plan reaches the player. The
  // next plan counts as older than the one marked as applied, so the timeline stays at 4 s. The
  // plan after that has a later ticket and brings both pieces, 8 s.
  piece(local, 4, 8);
  ok("player_plan", {{"id", edit}});
  EXPECT_NEAR(larkspool::timeline_length(*player()), 4, 1e-6);
  ok("player_plan", {{"id", edit}});
  EXPECT_NEAR(larkspool::timeline_length(*player()), 8, 1e-6);
}

TEST_F(PlayerCommands, FootageArrivingWhileARemoteVodPlaysExtendsItsTimeline) {
  int64_t vod = remote_vod(60);
  Json opened = ok("player_open", {{"id", vod}, {"at", 0}, {"play", true}});
  EXPECT_EQ(opened["fps"], nullptr) << "nothing downloaded yet";
  ASSERT_TRUE(player()->footage_mode);
  // With nothing downloaded the whole VOD is one piece without a source, so it can open and wait
  // for footage.
  ASSERT_EQ(larkspool::timeline_pieces(*player()).size(), 1u);
  EXPECT_FALSE(larkspool::timeline_pieces(*player())[0].source);

  fs::path growing = larkspool::work_folder(folders) / ("footage-" + footage_name(vod, 0, 60) + ".mkv.part");
  // Plays the part of a running fetch: it puts the number of seconds usable so far in the fetch
  // slot, then tells the player to look again. The file itself is never written.
  auto reach = [&](double usable) {
    *state->jobs->footage.fetch.lock() = FootageFetch{growing, vod, 0, 60, usable};
    refresh_player_footage(*state, vod);
  };
  reach(21);
  // Noted after the first footage has arrived, so that only the growth from 21 to 31 s is judged.
  const uint64_t generation = player()->clock.lock()->generation;
  reach(31);
  auto pieces = larkspool::timeline_pieces(*player());
  ASSERT_EQ(pieces.size(), 2u);
  EXPECT_TRUE(pieces[0].source);
  EXPECT_EQ(pieces[0].start, 0);
  // Of the 31 s reported usable the player takes 30, and the rest of the VOD starts exactly there.
  EXPECT_NEAR(pieces[0].length, 30, 1e-9);
  EXPECT_NEAR(pieces[1].start, 30, 1e-9) << "no gap before the rest";
  EXPECT_EQ(player()->clock.lock()->generation, generation) << "the playing piece goes on without a restart";
  EXPECT_TRUE(larkspool::is_playing(*player()));
  *state->jobs->footage.fetch.lock() = std::nullopt;
}

// The stored duration is the site's; the player takes the finished file's own length.
TEST_F(PlayerCommands, AFinishedDownloadReplacesTheFootageForItsOwnLength) {
  int64_t vod = remote_vod(25);
  ok("player_open", {{"id", vod}, {"at", 0}, {"play", false}});
  const fs::path file = larkspool::media_file_path(folders.storage, vod, "mp4");
  fs::create_directories(file.parent_path());
  fs::copy_file(video("done.mp4", "64x48", 20), file);
  // Nothing else tells the player about the file: recording it is enough to turn the open player
  // over to it before the call returns.
  record_video_file(*state, vod, file, larkspool::new_cancel_flag());  // as the video lane does
  EXPECT_FALSE(player()->footage_mode);
  auto pieces = larkspool::timeline_pieces(*player());
  ASSERT_EQ(pieces.size(), 1u);
  EXPECT_EQ(pieces[0].source, file);
  EXPECT_NEAR(pieces[0].length, 20, 0.05);
}

// The lane asks through the state's closure, which reads the real player slot; the test
// only counts the questions.
TEST_F(PlayerCommands, TheStoryboardLaneGivesWayWhileAnotherVodPlays) {
  // Comes first because the block below wraps the closure found in the slot; installed later, it
  // would replace the counting one.
  install_playing_closure(*state);
  // Shared and atomic because the lane asks from its own thread, and the closure keeps its own
  // hold on the counter.
  auto asked = std::make_shared<std::atomic<int>>(0);
  {
    // The block ends the lock before the lane starts asking.
    auto playing = state->open_player.playing.lock();
    *playing = [real = *playing, asked] {
      ++*asked;
      return real();
    };
  }
  fs::path board_source = larkspool::testing::make_fixture(
      dir.path() / "long.mp4", {"-f", "lavfi", "-i", "testsrc=size=160x90:rate=2:duration=60", "-c:v", "libx264",
                                "-preset", "ultrafast", "-g", "4", "-sc_threshold", "0", "-pix_fmt", "yuv420p"});
  int64_t boarded = vod_of(board_source, 60);
  lib.prepare("UPDATE vods SET platform = 'local' WHERE id = ?1").bind_all(boarded).run();
  int64_t other = vod_of(video("other.mp4", "64x48", 120), 120);
  ok("player_open", {{"id", other}, {"at", 0}, {"play", true}});
  // Counts the filled slots of the storyboard on disk. A file that can't be opened, such as one
  // not made yet, counts as 0.
  auto made = [&] {
    try {
      auto b = larkspool::open_storyboard(larkspool::storyboard_path(folders.storage, boarded, board_source));
      return size_t(std::count_if(b.slots.begin(), b.slots.end(), [](const auto& s) { return s.has_value(); }));
    } catch (const std::exception&) {
      return size_t(0);
    }
  };

  auto flag = larkspool::new_cancel_flag();
  // Needs its own thread, because the call doesn't return while it gives way to the player.
  std::thread job([&] { make_vod_storyboards(*state, boarded, flag); });
  // One question alone could come before any work is done. By the third the lane has made its
  // first batch, 8 of the 30 pictures, and is asking again.
  EXPECT_TRUE(eventually([&] { return *asked >= 3; }));
  EXPECT_EQ(made(), 8u) << "one batch, then it waits";
  // The closure now answers that nothing plays, which lets the lane go on. Joining before this
  // would leave the test waiting on a lane that is itself waiting.
  ok("player_pause");
  job.join();
  EXPECT_EQ(made(), 30u);
}

TEST_F(PlayerCommands, TheSitesPlayersAreNeverTakenOver) {
  const std::string no = "a site's player isn't taken over in this build";
  struct Case {
    std::string name;
    Json args;
    std::string answer;  // a rejection, or the JSON answered
    bool refused;
  };
  // Taking over answers false and closing answers null for a token never given out, so the page
  // can call both freely. Opening and appending are refused, but a missing `at` is reported first,
  // as the arguments are read before the command runs.
  for (const Case& c : std::vector<Case>{
           {"embed_takeover", Json::object(), "false", false},
           {"embed_open", {{"vodId", 1}, {"at", 0}}, no, true},
           {"embed_open",
            {{"vodId", 1}},
            "invalid args `at` for command `embed_open`: command embed_open missing required key at",
            true},
           {"embed_append", Json::object(), no, true},
           {"embed_close", {{"token", 7}}, "null", false},
       }) {
    Answered a = call(c.name, c.args);
    EXPECT_EQ(a.status != 200, c.refused) << c.name;
    EXPECT_EQ(a.body, c.answer) << c.name;
  }
}

}  // namespace
}  // namespace larkspool::desktop::testing
