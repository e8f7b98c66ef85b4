// The clip commands through the dispatch on a real library: what each answers, changes,
// records for undo and queues. The clip lane's thread is not run; its queue is read back.
#include <gtest/gtest.h>

#include "apps/desktop/tests/clips_fixture.h"
#include "core/clips/read.h"
#include "core/files.h"
#include "core/paths/layout.h"

namespace larkspool::desktop::testing {
namespace {
using larkspool::Json;
namespace fs = std::filesystem;

struct ClipCommands : ClipsTest {
  Json ok(const std::string& name, Json args) {
    Answered a = call(name, std::move(args));
    EXPECT_EQ(a.status, 200) << name << ": " << a.body;
    // After a failure the test goes on with a null value, so the expectations that read fields
    // from it fail too and show which step broke first.
    return a.status == 200 ? a.json() : Json();
  }
  std::string refusal(const std::string& name, Json args) {
    Answered a = call(name, std::move(args));
    // The prefix keeps an accepted call from ever passing as a refusal: its body cannot equal the
    // expected text, and the failure output shows what was answered.
    return a.status == 200 ? "answered " + a.body : a.body;
  }
  // The command is a parameter because add_piece_clip takes the same arguments, so both ways of
  // adding a clip can be run on identical input.
  Json add(double start, double end, bool shown = true, const char* command = "add_clip") {
    return ok(command, {{"vodId", vod}, {"start", start}, {"end", end}, {"shown", shown}});
  }
  // Hidden clips are counted as well, since the query does not look at the shown column.
  int64_t clips() { return one("SELECT count(*) FROM clips WHERE bar_of = ?1", owner); }
};

TEST_F(ClipCommands, AddClipMakesAWaitingClipAtTheBackOfTheQueue) {
  // 999 belongs to no clip. It is there to have a place in the queue, so that front and back can
  // be told apart.
  push_job(state->jobs->clips, int64_t{999});
  Json clip = add(10, 12.5);
  EXPECT_EQ(clip["status"], "waiting");
  EXPECT_EQ(clip["start"], 10.0);
  EXPECT_EQ(clip["end"], 12.5);
  // With no title given, the clip is named after its start: 10 seconds reads as 0:10.
  EXPECT_EQ(clip["title"], "Clip at 0:10");
  EXPECT_EQ(clip["shown"], true);
  EXPECT_EQ(queue(), (std::vector<int64_t>{999, clip["id"].get<int64_t>()}));
  EXPECT_EQ(newest_label(vod_doc()), "Clip added");
  EXPECT_TRUE(events.named("clip").empty());  // the lane reports it

  // Past the VOD's end: it ends there.
  EXPECT_EQ(add(90, 130)["end"], 100.0);
}

// Start and end are treated differently at the VOD's length of 100 seconds: an end beyond it is
// trimmed, as with 90 to 130 above, while a start at 100 leaves nothing to cut and is refused.
TEST_F(ClipCommands, RangeRefusalsChangeNothing) {
  struct Case {
    Json ranges;
    const char* text;
  };
  // Each entry is a whole list of ranges. In the last one the range 1 to 2 is good and 3 to 2 is
  // not, which shows that one bad range refuses the entire call.
  for (const Case& c : std::vector<Case>{{{{5, 5}}, "A clip has to end after it starts."},
                                         {{{-1, 5}}, "A clip has to end after it starts."},
                                         {{{100, 120}}, "That's past the end of the video."},
                                         {{{1, 2}, {3, 2}}, "A clip has to end after it starts."}}) {
    SCOPED_TRACE(c.ranges.dump());
    EXPECT_EQ(refusal("add_clips", {{"vodId", vod}, {"ranges", c.ranges}}), c.text);
  }
  EXPECT_EQ(refusal("add_clip", {{"vodId", 4242}, {"start", 1}, {"end", 2}, {"shown", true}}), "That VOD is gone.");
  // Zero clips proves that the good range of the mixed list was not stored before the bad one was
  // met.
  EXPECT_EQ(clips(), 0);
  EXPECT_EQ(undo_entries(vod_doc()), 0u);
  EXPECT_TRUE(queue().empty());
}

TEST_F(ClipCommands, ARangeOnTheBarIsAnsweredByTheClipThere) {
  Json first = add(10, 20);
  // The first clip still waits but is taken out of the queue here, so the empty queue checked
  // below shows that finding a waiting clip does not queue it again.
  state->jobs->clips.lock()->queue.clear();
  // Within 1 ms: the same clip, nothing recorded or queued.
  EXPECT_EQ(add(10.0004, 19.9996)["id"], first["id"]);
  EXPECT_EQ(clips(), 1);
  EXPECT_EQ(undo_entries(vod_doc()), 1u);
  EXPECT_TRUE(queue().empty());

  // Twice in one call: one clip answered twice, queued once (it still waits).
  Json both = ok("add_clips", {{"vodId", vod}, {"ranges", {{30, 31}, {30, 31}}}});
  ASSERT_EQ(both.size(), 2u);
  EXPECT_EQ(both[0]["id"], both[1]["id"]);
  EXPECT_EQ(queue(), std::vector<int64_t>{both[0]["id"].get<int64_t>()});
  // The label is plural because two ranges were asked for, although both were answered by one
  // clip.
  EXPECT_EQ(newest_label(vod_doc()), "Clips added");

  // A failed cut is cut again.
  int64_t id = first["id"];
  // The failure is written straight into the row, since no lane runs here to produce one.
  lib.prepare("UPDATE renders SET status = 'error', error = 'boom' WHERE clip_id = ?1").bind_all(id).run();
  state->jobs->clips.lock()->queue.clear();
  EXPECT_EQ(add(10, 20)["status"], "waiting");
  EXPECT_EQ(queue(), std::vector<int64_t>{id});

  // A file in another encoding likewise; a current one is left alone.
  make_ready(id);
  state->jobs->clips.lock()->queue.clear();
  EXPECT_EQ(add(10, 20)["status"], "ready");
  EXPECT_TRUE(queue().empty());
  // Changing the codec setting makes the clip's existing file out of date without touching its row
  // or the file. The next add has the same arguments as the one answered ready just before, so the
  // setting alone explains the new cut.
  larkspool::write_file_atomic(larkspool::settings_file(folders), R"({"clip_codec":"h265"})");
  EXPECT_EQ(add(10, 20)["status"], "waiting");
  EXPECT_EQ(queue(), std::vector<int64_t>{id});

  // An empty list changes nothing.
  size_t entries = undo_entries(vod_doc());
  // An empty list is answered with an empty list and not refused, and it must not leave an undo
  // entry that would undo nothing.
  EXPECT_EQ(ok("add_clips", {{"vodId", vod}, {"ranges", Json::array()}}), Json::array());
  EXPECT_EQ(undo_entries(vod_doc()), entries);
}

TEST_F(ClipCommands, PieceCommandsTakeOnlyAPlainClipAsTheOneThere) {
  int64_t struck = bar_clip(10, 20);
  // The clip keeps its range of 10 to 20 but has the second from 12 to 13 struck out. It therefore
  // no longer plays the plain range, though its ends still match.
  lib.prepare("UPDATE items SET struck = ?2 WHERE clip_id = ?1")
      .bind_all(struck,
                larkspool::write_struck({{larkspool::flicks_from_seconds(12), larkspool::flicks_from_seconds(13)}}))
      .run();
  EXPECT_EQ(add(10, 20)["id"], struck);
  // add_clip compares the range alone and settles for the struck clip. The piece command must not,
  // so a second clip with the same range is made beside it.
  int64_t plain = add(10, 20, true, "add_piece_clip")["id"];
  EXPECT_NE(plain, struck);
  // Two clips now share the range, and the command for several ranges has to pick the plain one
  // too, instead of making a third.
  Json again = ok("add_piece_clips", {{"vodId", vod}, {"ranges", {{10, 20}}}});
  EXPECT_EQ(again[0]["id"], plain);
}

TEST_F(ClipCommands, AHiddenAddGoesToTheFrontAndRecordsNothing) {
  push_job(state->jobs->clips, int64_t{999});
  Json a = ok("add_clips", {{"vodId", vod}, {"ranges", {{50, 51}}}});  // shown
  // The queue is set back to one known job, because the shown add has just put its own clip there.
  state->jobs->clips.lock()->queue = {999};
  size_t entries = undo_entries(vod_doc());
  int64_t h1 = add(1, 2, false)["id"], h2 = add(3, 4, false)["id"];
  // Each hidden clip goes in front of whatever is queued, so two adds in a row end up in reverse:
  // the later one, h2, stands before h1.
  EXPECT_EQ(queue(), (std::vector<int64_t>{h2, h1, 999}));
  EXPECT_EQ(undo_entries(vod_doc()), entries);
  EXPECT_EQ(text_of("SELECT shown FROM clips WHERE id = ?1", h1), "0");
  // A shown clip stays shown; a hidden one is shown by a shown add, and that is recorded.
  EXPECT_EQ(add(50, 51, false)["shown"], true);
  EXPECT_EQ(add(1, 2, true)["shown"], true);
  // Two adds came after the count was taken, but only one entry: asking for a hidden clip where a
  // shown one stands changes nothing, while showing the hidden clip from 1 to 2 is a change to
  // undo.
  EXPECT_EQ(undo_entries(vod_doc()), entries + 1);
  EXPECT_EQ(a[0]["shown"], true);
}

TEST_F(ClipCommands, RenameAndKeep) {
  int64_t id = add(1, 2)["id"];
  EXPECT_EQ(refusal("rename_clip", {{"id", id}, {"title", " \t "}}), "A clip needs a name.");
  EXPECT_EQ(refusal("rename_clip", {{"id", 4242}, {"title", "x"}}), "That clip is gone.");
  std::string long_title(250, 'a');
  // The spaces around the title are dropped first and the rest is then cut to 200 characters, so
  // 250 letters with padding come back as exactly 200 letters.
  EXPECT_EQ(ok("rename_clip", {{"id", id}, {"title", "  " + long_title + " "}})["title"], std::string(200, 'a'));
  EXPECT_EQ(newest_label(vod_doc()), "Clip renamed");
  size_t entries = undo_entries(vod_doc()), sent = events.named("clip").size();
  ok("rename_clip", {{"id", id}, {"title", std::string(200, 'a')}});  // the same title
  EXPECT_EQ(undo_entries(vod_doc()), entries);
  // An unchanged title still sends the clip event, so whoever listens gets the clip's state, while
  // the undo history is spared an entry that changes nothing.
  EXPECT_EQ(events.named("clip").size(), sent + 1);

  ok("keep_clip", {{"id", id}});  // shown already
  EXPECT_EQ(undo_entries(vod_doc()), entries);
  EXPECT_EQ(events.named("clip").size(), sent + 2);
  int64_t hidden = add(5, 6, false)["id"];
  EXPECT_EQ(ok("keep_clip", {{"id", hidden}})["shown"], true);
  // Keeping a hidden clip puts it on the bar for the user, so it is recorded under the same label
  // as a shown add.
  EXPECT_EQ(newest_label(vod_doc()), "Clip added");
  EXPECT_EQ(events.named("clip").back()["shown"], true);
}

TEST_F(ClipCommands, SetClipRangeStopsTheRunningCutAndQueuesItAgain) {
  int64_t id = add(1, 2)["id"], other = add(3, 4)["id"];
  make_ready(id);
  state->jobs->clips.lock()->queue = {other};
  // From here on the clip counts as the one being cut and is not queued, while the other clip is
  // the only one waiting.
  auto flag = run_as_lane(id);

  // Refused: the cut runs on.
  EXPECT_EQ(refusal("set_clip_range", {{"id", id}, {"start", 2}, {"end", 2}}), "A clip has to end after it starts.");
  EXPECT_EQ(refusal("set_clip_range", {{"id", id}, {"start", 100}, {"end", 200}}), "That's past the end of the video.");
  EXPECT_EQ(refusal("set_clip_range", {{"id", 4242}, {"start", 1}, {"end", 2}}), "That clip is gone.");
  EXPECT_FALSE(larkspool::is_set(flag));

  Json clip = ok("set_clip_range", {{"id", id}, {"start", 5}, {"end", 150}});
  EXPECT_EQ(clip["status"], "waiting");
  // The end of 150 is trimmed to the VOD's length, as in an add; the refusals above cover a start
  // at that length.
  EXPECT_EQ(clip["end"], 100.0);
  EXPECT_TRUE(larkspool::is_set(flag));
  EXPECT_EQ(queue(), (std::vector<int64_t>{other, id}));
  EXPECT_EQ(newest_label(vod_doc()), "Clip resized");
  EXPECT_TRUE(fs::exists(*clip["file_path"].get_ptr<const std::string*>()));  // until the new cut replaces it

  // A clip that waits keeps its place; the same range records nothing but still waits.
  size_t entries = undo_entries(vod_doc());
  ok("set_clip_range", {{"id", other}, {"start", 3}, {"end", 4}});
  // The clip was already waiting first in line. Setting its range must neither add it a second
  // time nor move it behind the clip that was queued later.
  EXPECT_EQ(queue(), (std::vector<int64_t>{other, id}));
  EXPECT_EQ(undo_entries(vod_doc()), entries);
}

}  // namespace
}  // namespace larkspool::desktop::testing
