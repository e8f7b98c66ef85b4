// Edits through their commands on a real library: the answers, naming, renaming and deleting,
// putting material in, piece and stretch changes with their undo, and the edit's clip bar.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

#include "apps/desktop/tests/app_state_fixture.h"
#include "core/clips/read.h"
#include "core/clips/render_state.h"
#include "core/clips/write.h"
#include "core/flicks.h"

namespace larkspool::desktop::testing {
namespace {

namespace fs = std::filesystem;
using larkspool::Json;

class Edits : public AppStateTest {
protected:
  larkspool::ManualClock clock;
  int64_t a = 0, b = 0;  // two VODs of 60 s
  Edits() {
    state->events = events.sink();
    a = add_listed_vod({.title = "Alpha", .duration = 60.0});
    b = add_listed_vod({.title = "Beta", .duration = 60.0});
  }
  // The missing third argument means that the clip stands on no bar, which makes it an edit here.
  // Bar clips are refused by delete_edit.
  int64_t edit_titled(const std::string& title) { return larkspool::insert_clip(lib, title, std::nullopt, clock); }
  // A root piece at the end of the edit.
  int64_t piece(int64_t edit, int64_t vod, double s0, double s1) {
    int64_t p = larkspool::insert_root_piece(lib, edit, vod, larkspool::flicks_from_seconds(s0),
                                             larkspool::flicks_from_seconds(s1), "p", {});
    // A null index places the item last, so successive calls to piece() build the edit in play
    // order.
    larkspool::move_item(lib, edit, p, std::nullopt);
    return p;
  }
  // An edit of piece A (VOD a, 0 to 10 s) then piece B (VOD b, 0 to 20 s).
  int64_t edit_a_b() {
    int64_t e = edit_titled("A and B");
    piece(e, a, 0, 10);
    piece(e, b, 0, 20);
    return e;
  }
  // Reports a failed command with its answer and returns a null Json, so callers that read fields
  // from the result should pass a command they expect to succeed.
  Json ok(const std::string& name, Json args) {
    auto r = call(name, std::move(args));
    EXPECT_EQ(r.status, 200) << name << ": " << r.body;
    return r.status == 200 ? r.json() : Json();
  }
  // The pieces as "vod:start-end" in play order, times to the millisecond.
  std::string spans(int64_t clip) {
    // Rounding to milliseconds hides the conversion between seconds and flicks. Each piece is
    // followed by a space, so expected strings end in one, and an edit without pieces gives "".
    std::ostringstream out;
    for (const auto& p : larkspool::clip_pieces(lib, clip))
      out << (p.vod_id == a   ? "A"
              : p.vod_id == b ? "B"
                              : "?")
          << ":" << std::llround(p.start * 1000) << "-" << std::llround(p.end * 1000) << " ";
    return out.str();
  }
  // Folds the three possible answers into one string: "rejected: " with the reason, "null" when
  // there is nothing left to undo, or the label of the step undone.
  std::string undo(int64_t view_edit) {
    auto r = call("undo", {{"view", {{"kind", "edit"}, {"id", view_edit}}}});
    if (r.status != 200) return "rejected: " + r.body;
    Json j = r.json();
    return j.is_null() ? "null" : j["label"].get<std::string>();
  }
  // The labels on the edit's undo side, oldest first.
  std::vector<std::string> labels(int64_t edit) {
    std::vector<std::string> out;
    // The lock lives until the function returns, so the history can't change while its labels are
    // copied.
    auto h = state->undo_history.lock();
    for (const auto& entry : h->undo_side[Doc{Doc::Kind::edit, edit}]) out.push_back(entry.label);
    return out;
  }
  std::vector<int64_t> clip_queue() {
    return state->jobs->clips.inspect(
        [](const LaneState<int64_t>& s) { return std::vector<int64_t>(s.queue.begin(), s.queue.end()); });
  }
  void clear_clip_queue() {
    state->jobs->clips.change([](LaneState<int64_t>& s) {
      s.queue.clear();
      return LaneChange::moved;
    });
  }
  void exec(const std::string& sql) { lib.prepare(sql).run(); }
  // The events sent since the first `from`, by name and payload.
  std::vector<std::string> events_since(size_t from, const std::set<std::string>& names) {
    std::vector<std::string> out;
    auto all = events.all();
    // The caller takes from as events.all().size() just before the command it watches, which
    // leaves out the events of the setup. Events of different names stay in the order they were
    // sent, so a test can check that order too.
    for (size_t k = from; k < all.size(); ++k)
      if (names.count(all[k].name)) out.push_back(all[k].name + " " + larkspool::write_json(all[k].payload));
    return out;
  }
  // A snapshot for showing that a refused command changed nothing. It covers clips and items, not
  // marks, renders or the undo history.
  std::string tables() { return dump("SELECT * FROM clips ORDER BY id") + dump("SELECT * FROM items ORDER BY id"); }
};

TEST_F(Edits, CreateEditTakesTheFirstFreeNumberByExactTitle) {
  struct Case {
    std::vector<std::string> existing;
    std::string made;
  } cases[] = {
      {{}, "Edit 1"},
      {{"Edit 1", "Edit 3"}, "Edit 2"},
      {{"edit 1"}, "Edit 1"},
      {{"Edit 2", "Edit 1"}, "Edit 3"},
  };
  for (const Case& c : cases) {
    // Clears the edits of the case before, so that numbering starts over, but keeps the clips that
    // stand for whole VODs.
    exec("DELETE FROM clips WHERE whole_of IS NULL");
    for (const auto& t : c.existing) edit_titled(t);
    Json made = ok("create_edit", Json::object());
    // Gaps are filled first, so 1 and 3 give 2. The comparison is exact: "edit 1" in lower case
    // doesn't occupy "Edit 1".
    EXPECT_EQ(made["title"], c.made);
    EXPECT_EQ(made["status"], "waiting");
    EXPECT_EQ(made["pieces"], 0);
    // The new edit is listed first.
    Json listed = ok("list_edits", Json::object());
    ASSERT_FALSE(listed.empty());
    EXPECT_EQ(listed[0]["id"], made["id"]);
    // The VODs' whole clips are in the same table but must not be listed as edits, hence just the
    // existing ones plus the new one.
    EXPECT_EQ(listed.size(), c.existing.size() + 1);
  }
  // Creating and listing send no "edit" event, unlike get_edit in the next test.
  EXPECT_TRUE(events.named("edit").empty());
}

TEST_F(Edits, GetEditAnswersTheEditAndItsPiecesAndSendsIt) {
  int64_t e = edit_titled("Mine");
  int64_t top = piece(e, a, 1, 2);
  larkspool::GroupToInsert group{"Group",
                                 {{std::nullopt,
                                   b,
                                   larkspool::flicks_from_seconds(3),
                                   larkspool::flicks_from_seconds(4),
                                   std::nullopt,
                                   "inner",
                                   {}}},
                                 {}};
  int64_t g = larkspool::insert_group(lib, e, group, std::nullopt, clock);
  Json view = ok("get_edit", {{"id", e}});
  // The pieces are a flat list in play order: the one inside the group appears beside the root
  // piece and names its group, and the group itself is no entry.
  ASSERT_EQ(view["pieces"].size(), 2u);
  EXPECT_EQ(view["edit"]["title"], "Mine");
  EXPECT_EQ(view["edit"]["pieces"], 2);
  Json first = view["pieces"][0];
  Json keys = Json::array();
  for (auto& [k, v] : first.items()) keys.push_back(k);
  // This compares the order of the keys as well as their names, so a field that is added or moved
  // in the answer has to be changed here too.
  EXPECT_EQ(keys,
            Json::parse(R"(["id","edit_id","vod_id","start","end","title","struck","vod_title","hole","group"])"));
  EXPECT_EQ(first["id"], top);
  EXPECT_EQ(first["edit_id"], e);
  // A piece with nothing struck carries an empty array, not null, so a reader can loop over it
  // without a check.
  EXPECT_EQ(first["struck"], Json::array());
  EXPECT_EQ(first["vod_title"], "Alpha");
  EXPECT_TRUE(first["group"].is_null());
  EXPECT_EQ(view["pieces"][1]["group"], (Json{{"id", g}, {"title", "Group"}}));
  EXPECT_EQ(view["pieces"][1]["vod_id"], b);
  // The event carries the same edit object as the answer, and one request sends it once.
  ASSERT_EQ(events.named("edit").size(), 1u);
  EXPECT_EQ(events.named("edit")[0], view["edit"]);

  EXPECT_EQ(call("get_edit", {{"id", 999}}).body, "That edit is gone.");
  EXPECT_EQ(ok("get_edit", {{"id", edit_titled("Empty")}})["pieces"], Json::array());

  // A piece whose media file is missing from a folder still there, and no footage, is a hole.
  exec("UPDATE vods SET source_path = '" + (state->folders.storage / "gone.mp4").string() +
       "' WHERE id = " + std::to_string(b));
  Json holed = ok("get_edit", {{"id", e}});
  // The piece from the other VOD is untouched: the hole is judged for each piece by its own
  // source.
  EXPECT_EQ(holed["pieces"][0]["hole"], false);
  EXPECT_EQ(holed["pieces"][1]["hole"], true);
}

TEST_F(Edits, RenameEditCleansTheTitleAndUndoBringsTheOldOneBack) {
  int64_t e = edit_titled("Old");
  struct Case {
    std::string sent, answer;
  } cases[] = {
      {"  word  ", "word"},
      {"  " + std::string(250, 'x'), std::string(200, 'x')},
      {"   ", "An edit needs a name."},
  };
  // Spaces are trimmed before the title is cut to 200 characters. With 2 spaces and 250 letters,
  // cutting first would leave just 198 letters. A title of spaces alone is refused and leaves the
  // previous name in place.
  for (const Case& c : cases) {
    auto r = call("rename_edit", {{"id", e}, {"title", c.sent}});
    std::string got = r.status == 200 ? r.json()["edit"]["title"].get<std::string>() : r.body;
    EXPECT_EQ(got, c.answer) << c.sent;
  }
  EXPECT_EQ(call("rename_edit", {{"id", 999}, {"title", "x"}}).body, "That clip is gone.");
  // Two renames were accepted, so there are two steps to undo. The refused blank title and the
  // unknown id recorded none, or the title wouldn't be back at "Old" after two.
  EXPECT_EQ(undo(e), "Edit renamed");
  EXPECT_EQ(undo(e), "Edit renamed");
  EXPECT_EQ(*larkspool::clip_title(lib, e), "Old");
}

TEST_F(Edits, DeleteEditRemovesTheBarClipsThenTheEditAndKeepsAFileHandedOutForGood) {
  int64_t e = edit_titled("Doomed");
  piece(e, a, 0, 30);
  Json made = ok("add_edit_clips", {{"editId", e}, {"ranges", {{0, 5}, {10, 15}}}});
  ASSERT_EQ(made.size(), 2u);
  int64_t c1 = made[0]["id"], c2 = made[1]["id"];
  // The edit's render, delivered to another program; the first bar clip's, never handed out.
  exec("UPDATE renders SET status = 'ready', file_ext = 'mp4', make = 0, handed_out = 2 WHERE clip_id = " +
       std::to_string(e));
  // Its handed_out stays as it was, so the two files differ in what decides whether they survive
  // the deletion.
  exec("UPDATE renders SET status = 'ready', file_ext = 'mp4', make = 0 WHERE clip_id = " + std::to_string(c1));
  // The paths are read after the rows have been updated, because a render's path is built from its
  // make number and extension.
  fs::path kept = *larkspool::render_state(lib, e, {})->file_path, gone = *larkspool::get_clip(lib, c1)->file_path;
  for (const auto& f : {kept, gone}) {
    fs::create_directories(f.parent_path());
    std::ofstream(f) << "x";
  }
  ASSERT_EQ(ok("get_edit", {{"id", e}})["edit"]["status"], "ready");

  // A bar clip is no edit: nothing changes.
  std::string before = tables();
  EXPECT_EQ(call("delete_edit", {{"id", c1}}).body, "That isn't an edit.");
  // The clip that stands for a whole VOD is refused as well. Deleting it as if it were an edit
  // would strike at the VOD's own bar.
  EXPECT_EQ(call("delete_edit", {{"id", whole_clip(a)}}).body, "That isn't an edit.");
  EXPECT_EQ(tables(), before);

  size_t from = events.all().size();
  auto r = call("delete_edit", {{"id", e}});
  ASSERT_EQ(r.status, 200) << r.body;
  EXPECT_EQ(r.body, "null");
  // The order is part of the check: the bar clips go first, in bar order, and the edit last, so a
  // listener doesn't lose the edit while its clips are still there.
  EXPECT_EQ(events_since(from, {"clip-removed", "edit-removed"}),
            (std::vector<std::string>{"clip-removed " + std::to_string(c1), "clip-removed " + std::to_string(c2),
                                      "edit-removed " + std::to_string(e)}));
  EXPECT_EQ(
      one("SELECT count(*) FROM clips WHERE id IN (?1, " + std::to_string(c1) + ", " + std::to_string(c2) + ")", e), 0);
  // The edit's file had been delivered to another program, which may still refer to it by path, so
  // it outlives its row. The bar clip's file was handed to nobody and goes with the clip.
  EXPECT_TRUE(fs::exists(kept));
  EXPECT_FALSE(fs::exists(gone));
  // Deleting an edit leaves nothing to undo in its view.
  EXPECT_EQ(undo(e), "null");
}

TEST_F(Edits, RemoveStretchTableOnPiecesOfTenAndTwentySecondsAndUndoRestoresEverything) {
  int64_t e = edit_a_b();
  // The mark lies at 6 s of VOD a, inside some of the stretches below. Undo has to bring it back
  // along with the pieces.
  larkspool::insert_mark_row(lib, e, {a, "cut", larkspool::flicks_from_seconds(6), std::nullopt, {}}, clock);
  const std::string whole = "A:0-10000 B:0-20000 ";
  // Stretches are in the edit's own time, where A plays from 0 to 10 and B from 10 to 30. Removing
  // 5 to 25 cuts A at 5 and takes the first 15 s of B. Removing 12 to 18 takes 2 to 8 out of B and
  // so splits it. From 0.03 to 5, the remaining 0.03 s of A is too short to keep and is dropped;
  // 9.97 to 10 is itself too short and changes nothing.
  struct Case {
    double from, to;
    std::string answer;  // the pieces after, or the rejection
  } cases[] = {
      {5, 25, "A:0-5000 B:15000-20000 "},
      {0, 10, "B:0-20000 "},
      {10, 30, "A:0-10000 "},
      {12, 18, "A:0-10000 B:0-2000 B:8000-20000 "},
      {0.03, 5, "A:5000-10000 B:0-20000 "},
      {9.97, 10, whole},
      {5, 5, "A clip has to end after it starts."},
      {30, 31, "That's past the end of the video."},
  };
  for (const Case& c : cases) {
    auto r = call("remove_stretch", {{"id", e}, {"from", c.from}, {"to", c.to}});
    std::string got = r.status == 200 ? spans(e) : r.body;
    EXPECT_EQ(got, c.answer) << c.from << "-" << c.to;
    if (r.status == 200) {
      EXPECT_EQ(r.json()["pieces"].size(), larkspool::clip_pieces(lib, e).size());
    }
    // A stretch can be accepted and still change nothing, as with 9.97 to 10. Such a call must not
    // record a step, or the user would undo something with no effect.
    bool changed = r.status == 200 && got != whole;
    EXPECT_EQ(undo(e), changed ? "Stretch removed" : "null") << c.from << "-" << c.to;
    // The undo is also what resets the edit for the next case, so a failure here spoils the cases
    // after it.
    EXPECT_EQ(spans(e), whole);
    EXPECT_EQ(one("SELECT count(*) FROM marks WHERE clip_id = ?1", e), 1);
  }
  EXPECT_EQ(call("remove_stretch", {{"id", edit_titled("Empty")}, {"from", 0}, {"to", 1}}).body,
            "Nothing of the edit plays there.");
}

TEST_F(Edits, SplitPieceOnlyMoreThanFourHundredthsInside) {
  int64_t e = edit_titled("Split");
  int64_t p = piece(e, a, 10, 20);
  // The split time is in the VOD's seconds, not the edit's: this piece covers 10 to 20 s of the
  // VOD. Exactly 0.04 s from either end is still refused, and 10.05 is accepted.
  for (double at : {10.04, 19.96, 10.0, 25.0})
    EXPECT_EQ(call("split_piece", {{"id", p}, {"at", at}}).body, "That's not inside the piece.") << at;
  EXPECT_EQ(spans(e), "A:10000-20000 ");
  Json view = ok("split_piece", {{"id", p}, {"at", 10.05}});
  EXPECT_EQ(spans(e), "A:10000-10050 A:10050-20000 ");
  EXPECT_EQ(view["pieces"].size(), 2u);
  // The first half keeps the id of the old piece and the second half is the new row, so a
  // selection held by id stays on the first half.
  EXPECT_EQ(view["pieces"][0]["id"], p);
  EXPECT_EQ(undo(e), "Piece split");
  EXPECT_EQ(spans(e), "A:10000-20000 ");
}

TEST_F(Edits, PieceCommandsOnADeletedPieceAnswerThatItIsGone) {
  int64_t e = edit_titled("Gone");
  int64_t p = piece(e, a, 0, 10);
  // The row is removed straight from the table, not by a command, so no undo step comes from it
  // and the last check can expect an empty history.
  exec("DELETE FROM items WHERE id = " + std::to_string(p));
  std::string before = tables();
  // The other arguments would be valid for the piece that was there, so its absence is the one
  // reason for the refusals.
  const std::vector<std::pair<std::string, Json>> calls = {
      {"split_piece", {{"id", p}, {"at", 5}}},
      {"remove_piece", {{"id", p}}},
      {"trim_piece", {{"id", p}, {"start", 1}, {"end", 2}}},
      {"move_piece", {{"id", p}, {"index", 0}}},
  };
  for (const auto& [name, args] : calls) EXPECT_EQ(call(name, args).body, "That piece is gone.") << name;
  EXPECT_EQ(tables(), before);
  EXPECT_EQ(undo(e), "null");
}

TEST_F(Edits, TrimAndMovePieceAndTheirLabels) {
  int64_t e = edit_titled("Trim");
  int64_t p1 = piece(e, a, 0, 10);
  piece(e, b, 0, 10);
  // A start at the video's very end, 60 s, is refused, while an end beyond it is shortened: 50 to
  // 90 below becomes 50 to 60.
  EXPECT_EQ(call("trim_piece", {{"id", p1}, {"start", 60}, {"end", 70}}).body, "That's past the end of the video.");
  EXPECT_EQ(call("trim_piece", {{"id", p1}, {"start", 5}, {"end", 5}}).body, "A clip has to end after it starts.");
  ok("trim_piece", {{"id", p1}, {"start", 50}, {"end", 90}});
  EXPECT_EQ(spans(e), "A:50000-60000 B:0-10000 ");
  // An index past the last place means the end, so 7 in an edit of two pieces moves the first one
  // to second place.
  ok("move_piece", {{"id", p1}, {"index", 7}});
  EXPECT_EQ(spans(e), "B:0-10000 A:50000-60000 ");
  // Positions are numbered again from 0 without gaps after a move, even though the index asked for
  // was 7.
  EXPECT_EQ(rows("SELECT position FROM items WHERE clip_id = " + std::to_string(e) + " ORDER BY position"), "0\n1\n");
  // Steps come back newest first, and the two refused trims left none between them.
  EXPECT_EQ(undo(e), "Piece moved");
  EXPECT_EQ(undo(e), "Piece resized");
  EXPECT_EQ(spans(e), "A:0-10000 B:0-10000 ");
}

TEST_F(Edits, RemoveFromEditTakesBothStretchesExactlyWhateverTheirOrder) {
  int64_t e = edit_titled("Two holes");
  piece(e, a, 0, 60);
  int64_t other = edit_titled("Other");
  int64_t foreign = piece(other, b, 0, 5);
  // Both stretches refer to the edit as it was before the call. Taking out 10 to 20 and then
  // applying 30 to 40 to the shortened edit would remove 40 to 50 of the VOD instead. The piece id
  // from another edit is ignored without an error.
  Json view = ok("remove_from_edit",
                 {{"id", e}, {"pieces", {foreign}}, {"stretches", {{10, 20}, {30, 40}}}, {"clips", Json::array()}});
  EXPECT_EQ(spans(e), "A:0-10000 A:20000-30000 A:40000-60000 ");
  EXPECT_EQ(view["pieces"].size(), 3u);
  EXPECT_EQ(spans(other), "B:0-5000 ");
  // One step covers the whole removal, so a single undo restores both stretches.
  EXPECT_EQ(undo(e), "Pieces removed");
  EXPECT_EQ(spans(e), "A:0-60000 ");
}

TEST_F(Edits, RemoveFromEditDeletesBarClipsAfterTheCommitOrHidesOnesACopyStillUses) {
  int64_t e = edit_titled("Bar");
  piece(e, a, 0, 30);
  Json made = ok("add_edit_clips", {{"editId", e}, {"ranges", {{0, 5}, {10, 15}}}});
  int64_t kept = made[0]["id"], dropped = made[1]["id"];
  // Gives this clip a render file to be copied. The other one stays without, so nothing can refer
  // to it.
  exec("UPDATE renders SET status = 'ready', file_ext = 'mp4', make = 0 WHERE clip_id = " + std::to_string(kept));
  std::string file = *larkspool::get_clip(lib, kept)->file_path;
  larkspool::ClipboardEntry copied;
  // The clipboard refers to the clip's file by path. Deleting the clip would pull the file from
  // under a later paste, which is why it is hidden instead.
  copied.render = larkspool::CopiedRender{.file_path = file};
  *state->app_clipboard.lock() = ClipboardContent{{copied}, "", {}};
  int64_t vod_clip = add_bar_clip(whole_clip(b));
  int64_t other = edit_titled("Other");
  piece(other, a, 0, 30);
  int64_t other_clip = ok("add_edit_clips", {{"editId", other}, {"ranges", {{0, 5}}}})[0]["id"];
  size_t from = events.all().size();
  // The last two ids belong to the bars of a VOD and of another edit. They have to be passed over,
  // not deleted, and they don't make the command fail.
  ok("remove_from_edit", {{"id", e},
                          {"pieces", Json::array()},
                          {"stretches", Json::array()},
                          {"clips", {kept, dropped, vod_clip, other_clip}},
                          {"cut", true}});
  EXPECT_EQ(rows("SELECT id, shown FROM clips WHERE bar_of = " + std::to_string(e)), std::to_string(kept) + "|0\n");
  // The clipboard's list of cut clips holds just the hidden one: the deleted clip leaves no row
  // behind that the list could name.
  EXPECT_EQ((*state->app_clipboard.lock())->cut, std::vector<int64_t>{kept});
  EXPECT_EQ(events_since(from, {"clip-removed"}),
            (std::vector<std::string>{"clip-removed " + std::to_string(dropped)}));
  // Names are matched whole, so "clip" doesn't pick up "clip-removed". Hiding is sent as an
  // ordinary change of the clip with shown set to false.
  auto clip_events = events_since(from, {"clip"});
  ASSERT_EQ(clip_events.size(), 1u);
  EXPECT_NE(clip_events[0].find("\"shown\":false"), std::string::npos) << clip_events[0];
  EXPECT_EQ(one("SELECT count(*) FROM clips WHERE id = ?1", vod_clip), 1);
  EXPECT_EQ(rows("SELECT id, shown FROM clips WHERE bar_of = " + std::to_string(other)),
            std::to_string(other_clip) + "|1\n");
  EXPECT_EQ(labels(e).back(), "Clips cut");
}

TEST_F(Edits, AddEditClipsQueuesInRangeOrderAndTheSameStretchGivesTheSameClip) {
  int64_t e = edit_titled("Bar");
  piece(e, a, 0, 30);
  Json made = ok("add_edit_clips", {{"editId", e}, {"ranges", {{0, 5}, {10, 15}, {20, 25}}}});
  ASSERT_EQ(made.size(), 3u);
  EXPECT_EQ(clip_queue(), (std::vector<int64_t>{made[0]["id"], made[1]["id"], made[2]["id"]}));

  int64_t c = ok("add_edit_clip", {{"editId", e}, {"from", 1}, {"to", 2}})["id"];
  // Asking for an existing stretch queues it again just when there is no usable render to come:
  // after an error, or when the ready file has another extension than the mp4 wanted now. A job
  // that is waiting or being cut isn't queued by asking again, and a ready mp4 is used as it is.
  struct Case {
    const char* render;  // the SET of its render row before asking again
    bool queued;
  } cases[] = {
      {"status = 'waiting'", false},
      {"status = 'cutting'", false},
      {"status = 'error', error = 'boom'", true},
      {"status = 'ready', file_ext = 'mp4', make = 0", false},
      {"status = 'ready', file_ext = 'mov', make = 0", true},
  };
  for (const Case& k : cases) {
    // Emptied for each case, so whatever is in the queue afterwards was put there by the request
    // being tested.
    clear_clip_queue();
    exec(std::string("UPDATE renders SET ") + k.render + " WHERE clip_id = " + std::to_string(c));
    Json again = ok("add_edit_clip", {{"editId", e}, {"from", 1}, {"to", 2}});
    EXPECT_EQ(again["id"], c) << k.render;
    EXPECT_EQ(clip_queue(), k.queued ? std::vector<int64_t>{c} : std::vector<int64_t>{}) << k.render;
    if (k.queued) {
      EXPECT_EQ(again["status"], "waiting") << k.render;
    }
  }
  // Three from the ranges and one for 1 to 2 s. The five repeated requests added no rows.
  EXPECT_EQ(one("SELECT count(*) FROM clips WHERE bar_of = ?1", e), 4);
  // Asking again for what is there changed nothing, so only the first asks were recorded.
  EXPECT_EQ(labels(e), (std::vector<std::string>{"Clips added", "Clip added"}));
  // An unshown clip goes to the front of the queue.
  clear_clip_queue();
  // A job already in the queue, to show that the hidden clip goes ahead of it where shown clips
  // are added behind.
  push_job(state->jobs->clips, int64_t(4242));
  int64_t hidden = ok("add_edit_clip", {{"editId", e}, {"from", 3}, {"to", 4}, {"shown", false}})["id"];
  EXPECT_EQ(clip_queue(), (std::vector<int64_t>{hidden, 4242}));
  // Ranges are measured in the edit's time: the edit is 30 s long, so 40 to 50 is refused although
  // the VOD below it lasts 60 s.
  EXPECT_EQ(call("add_edit_clips", {{"editId", e}, {"ranges", {{40, 50}}}}).body, "That's past the end of the video.");

  // The bar lists every clip, the hidden one too, in bar order.
  std::string listed;
  size_t count = 0;
  for (const Json& clip : ok("edit_clips", {{"id", e}})) {
    listed += std::to_string(clip["id"].get<int64_t>()) + "\n";
    ++count;
  }
  EXPECT_EQ(count, 5u);
  EXPECT_EQ(listed, rows("SELECT id FROM clips WHERE bar_of = " + std::to_string(e) + " ORDER BY bar_position, id"));
}

TEST_F(Edits, PutInEditAddsItemsAndQueuesTheClipsMadeOnTheBar) {
  int64_t e = edit_titled("Put");
  Json items = Json::array(
      {{{"kind", "range"}, {"vodId", a}, {"start", 1}, {"end", 2}, {"title", "R"}}, {{"kind", "vod"}, {"id", b}}});
  // A "vod" item becomes one piece over the whole video, 0 to 60 s here, and a "range" item a
  // piece of just that part.
  Json view = ok("put_in_edit", {{"editId", e}, {"items", items}, {"bar", false}});
  EXPECT_EQ(spans(e), "A:1000-2000 B:0-60000 ");
  EXPECT_EQ(view["pieces"][0]["title"], "R");
  // With bar set, the same item becomes a clip on the edit's bar and not a piece of the edit, so
  // it needs a render and is queued.
  ok("put_in_edit", {{"editId", e}, {"items", Json::array({items[0]})}, {"bar", true}});
  auto bar = larkspool::bar_clips(lib, e);
  ASSERT_EQ(bar.size(), 1u);
  EXPECT_EQ(clip_queue(), std::vector<int64_t>{bar[0].id});
  EXPECT_EQ(labels(e), (std::vector<std::string>{"Pieces added", "Clip added"}));
  // One bad item puts nothing in.
  Json bad = Json::array({items[0], {{"kind", "range"}, {"vodId", 999}, {"start", 1}, {"end", 2}}});
  EXPECT_EQ(call("put_in_edit", {{"editId", e}, {"items", bad}, {"bar", false}}).body, "That VOD is gone.");
  // The first item was valid, yet it isn't there either: the list goes in whole or not at all, and
  // the refused call records no undo step.
  EXPECT_EQ(spans(e), "A:1000-2000 B:0-60000 ");
  EXPECT_EQ(labels(e).size(), 2u);
  // For an unknown kind of item the test asks just for a refusal and leaves the wording open.
  EXPECT_NE(call("put_in_edit", {{"editId", e}, {"items", Json::array({{{"kind", "page"}}})}, {"bar", false}}).status,
            200);
  EXPECT_EQ(call("put_in_edit", {{"editId", 999}, {"items", items}, {"bar", false}}).body, "That edit is gone.");
}

TEST_F(Edits, AddRangeAndAddToEditAndTheirRefusals) {
  int64_t e = edit_titled("Ranges");
  // The spoken line gives the piece below its title: a blank title is replaced by the words said
  // in the range.
  add_line(a, 1, 3, "hello there");
  Json view = ok("add_range_to_edit", {{"editId", e}, {"vodId", a}, {"start", 1}, {"end", 99}, {"title", "   "}});
  // The end of 99 is shortened to the video's 60 s, whereas a range that starts at 60 is refused.
  EXPECT_EQ(spans(e), "A:1000-60000 ");
  EXPECT_EQ(view["pieces"][0]["title"], "hello there");
  EXPECT_EQ(call("add_range_to_edit", {{"editId", e}, {"vodId", a}, {"start", 60}, {"end", 70}}).body,
            "That's past the end of the video.");
  EXPECT_EQ(call("add_range_to_edit", {{"editId", e}, {"vodId", 999}, {"start", 1}, {"end", 2}}).body,
            "That VOD is gone.");
  // Index 0 puts the piece in front of the others; without an index it goes to the end.
  ok("add_range_to_edit", {{"editId", e}, {"vodId", b}, {"start", 0}, {"end", 1}, {"title", "First"}, {"index", 0}});
  EXPECT_EQ(spans(e), "B:0-1000 A:1000-60000 ");
  EXPECT_EQ(call("add_to_edit", {{"editId", e}, {"clipId", e}}).body, "A clip can't go inside itself.");
  EXPECT_EQ(call("add_to_edit", {{"editId", e}, {"clipId", 999}}).body, "That clip is gone.");
  int64_t other = edit_titled("Source");
  piece(other, b, 5, 6);
  ok("add_to_edit", {{"editId", e}, {"clipId", other}});
  // The source edit's piece arrives at the end with its own VOD and times, so adding an edit adds
  // what it is made of.
  EXPECT_EQ(spans(e), "B:0-1000 A:1000-60000 B:5000-6000 ");
  EXPECT_EQ(undo(e), "Piece added");
}

TEST_F(Edits, UndoInAnEditsViewReachesAVodChangeMadeFromItAndNamesTheVod) {
  int64_t e = edit_titled("View");
  // The view has to be set before the mark is added, since this is what ties the VOD's change to
  // the edit being looked at.
  ok("set_view", {{"view", {{"kind", "edit"}, {"id", e}}}});
  ok("add_range_to_edit", {{"editId", e}, {"vodId", a}, {"start", 1}, {"end", 2}, {"title", "R"}});
  ok("add_mark", {{"vodId", a}, {"time", 30}});
  // The mark was the last change, so it is undone first, though it belongs to the VOD. The
  // answer's doc tells the page which document changed, which may not be the one on view.
  Json first = ok("undo", {{"view", {{"kind", "edit"}, {"id", e}}}});
  EXPECT_EQ(first["doc"], (Json{{"kind", "vod"}, {"id", a}}));
  EXPECT_EQ(first["label"], "Cut added");
  Json second = ok("undo", {{"view", {{"kind", "edit"}, {"id", e}}}});
  EXPECT_EQ(second["doc"], (Json{{"kind", "edit"}, {"id", e}}));
  EXPECT_EQ(second["label"], "Piece added");
  // An empty string means that no pieces are left: the second undo took out the range that was
  // added first.
  EXPECT_EQ(spans(e), "");
}

}  // namespace
}  // namespace larkspool::desktop::testing
