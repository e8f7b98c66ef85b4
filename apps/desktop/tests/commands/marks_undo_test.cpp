// Marks on a real library through the commands, and undo and redo of their changes.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <limits>
#include <thread>

#include "apps/desktop/commands/clips/mark_commands.h"
#include "apps/desktop/commands/clips/undo_commands.h"
#include "apps/desktop/commands/vods/vod_delete.h"
#include "apps/desktop/tests/app_state_fixture.h"
#include "core/clips/write.h"
#include "core/flicks.h"

namespace larkspool::desktop::testing {
namespace {

using larkspool::Json;
using larkspool::testing::error_of;
// Expected times are written as integers of this unit, for example F * 9 / 2 for 4.5 seconds, so
// they compare exactly.
constexpr int64_t F = larkspool::flicks_per_second;

// Each test starts with one listed VOD of 100 seconds. Changes go through the commands as the page
// would send them, and the results are read back from the tables, the events and the undo history.
class MarksUndo : public AppStateTest {
protected:
  larkspool::ManualClock clock;
  int64_t vod = 0;
  MarksUndo() {
    state->events = events.sink();
    vod = add_listed_vod({.duration = 100.0});
  }
  // The key of the VOD's entries in the undo history; vod_view is the same thing in the form a
  // command takes.
  Doc vod_doc() const { return Doc{Doc::Kind::vod, vod}; }
  Json vod_view() const { return {{"kind", "vod"}, {"id", vod}}; }
  static Json edit_view(int64_t id) { return {{"kind", "edit"}, {"id", id}}; }
  Json add(Json args) {
    args["vodId"] = vod;
    auto a = call("add_mark", args);
    // EXPECT and not ASSERT, because gtest's ASSERT macros can only be used in functions that
    // return void.
    EXPECT_EQ(a.status, 200) << a.body;
    return a.json();
  }
  // Leaves the ids out, so a mark that comes back under a new id gives the same text. A NULL text
  // prints as ~.
  std::string marks() { return rows("SELECT kind, at, text, source FROM marks ORDER BY at, id"); }
  // An edit playing [s0, s1) seconds of each VOD given, in that order.
  int64_t edit_of(const std::vector<std::tuple<int64_t, double, double>>& parts) {
    int64_t e = larkspool::insert_clip(lib, "Edit", std::nullopt, clock);
    // Pieces go in one after another in the order given, and a VOD may appear more than once.
    for (auto [v, s0, s1] : parts)
      larkspool::insert_root_piece(lib, e, v, larkspool::flicks_from_seconds(s0), larkspool::flicks_from_seconds(s1),
                                   "p", {});
    return e;
  }
  // Packs three outcomes into one string: a refusal with its text, "null" when there is nothing
  // left to undo, or the label of the entry. It serves redo as well, through `command`.
  std::string undo_label(const Json& view, const char* command = "undo") {
    auto a = call(command, {{"view", view}});
    if (a.status != 200) return "rejected: " + a.body;
    Json j = a.json();
    return j.is_null() ? "null" : j["label"].get<std::string>();
  }
};

TEST_F(MarksUndo, AddMarkLabelsRoundingAndRefusals) {
  // Negative zero passes because it is not less than zero, and a time far past the VOD's 100
  // seconds passes too. "Cut" is refused, as kinds are matched with their case.
  struct Case {
    const char* what;
    double time;
    std::optional<std::string> kind, text;
    std::string answer;  // the rejection, or the label recorded
  } cases[] = {
      {"no kind is a cut", 5, std::nullopt, std::nullopt, "Cut added"},
      {"chapter", 6, "chapter", "Intro", "Chapter added"},
      {"highlight", 7, "highlight", std::nullopt, "Highlight added"},
      {"zero", 0, "cut", std::nullopt, "Cut added"},
      {"negative zero", -0.0, "cut", std::nullopt, "Cut added"},
      {"far past the end", 1e6, "cut", std::nullopt, "Cut added"},
      {"negative", -0.001, "cut", std::nullopt, "A mark has to be within the video."},
      {"infinite", std::numeric_limits<double>::infinity(), "cut", std::nullopt, "A mark has to be within the video."},
      {"not a number", std::nan(""), "cut", std::nullopt, "A mark has to be within the video."},
      {"another kind", 5, "Cut", std::nullopt, "That isn't a kind of mark."},
  };
  for (const Case& c : cases) {
    // Calls the C++ function directly because JSON cannot carry infinity or NaN.
    std::string got = error_of([&] { cmd_add_mark(*state, vod, c.time, c.kind, c.text); });
    // On success the label is read from the newest entry, which is the one this call recorded.
    if (got == "(no error)") got = state->undo_history.lock()->undo_side[vod_doc()].back().label;
    EXPECT_EQ(got, c.answer) << c.what;
  }
  EXPECT_EQ(error_of([&] { cmd_add_mark(*state, 999, 1, std::nullopt, std::nullopt); }), "That VOD is gone.");

  // The answer's start is the stored flick time; texts are trimmed and cut to 200 characters.
  Json m = add({{"time", 1.0000000001}, {"text", "   "}});
  // Worked out: 705,600,000 times 1.0000000001 is 705,600,000.07, which rounds to 705,600,000
  // flicks, so the answer's start is exactly 1.
  EXPECT_EQ(m["start"].get<double>(), double(std::llround(705600000.0 * 1.0000000001)) / 705600000.0);
  // A text of spaces only is empty after trimming and is stored as no text.
  EXPECT_TRUE(m["text"].is_null());
  EXPECT_FALSE(m.contains("cast"));
  EXPECT_EQ(m["source"], "user");
  // Collected as the object gives them, so this fixes the order of the keys and not just their
  // presence.
  Json keys = Json::array();
  for (auto& [k, v] : m.items()) keys.push_back(k);
  EXPECT_EQ(keys, Json::parse(R"(["id","vod_id","kind","start","text","end","category","note","icon","source"])"));
  // Trimming must come first: cutting "  xxx…" to 200 characters before trimming would leave only
  // 198.
  Json long_text = add({{"time", 2}, {"text", "  " + std::string(250, 'x')}});
  EXPECT_EQ(long_text["text"], std::string(200, 'x'));
}

TEST_F(MarksUndo, UndoAndRedoOfMarkChangesBothWaysWithEventsAfterTheCommit) {
  // Each `restored` is checked against another connection: it sees only what was committed.
  std::vector<int64_t> seen;
  // Counts the marks before passing the event on. An event sent before its commit would still show
  // the old count.
  state->events = [&](std::string_view name, const Json& payload) {
    if (name == "restored") seen.push_back(one("SELECT count(*) FROM marks"));
    events.sink()(name, payload);
  };
  Json m = add({{"time", 3}, {"kind", "chapter"}, {"text", "One"}});
  int64_t id = m["id"];
  ASSERT_EQ(call("set_mark_text", {{"id", id}, {"text", "Two"}}).status, 200);
  ASSERT_EQ(call("move_mark", {{"id", id}, {"time", 4.5}}).status, 200);
  EXPECT_EQ(marks(), "chapter|" + std::to_string(F * 9 / 2) + "|Two|user\n");

  EXPECT_EQ(undo_label(vod_view()), "Mark moved");
  EXPECT_EQ(marks(), "chapter|" + std::to_string(F * 3) + "|Two|user\n");
  EXPECT_EQ(undo_label(vod_view()), "Text changed");
  EXPECT_EQ(undo_label(vod_view()), "Chapter added");
  EXPECT_EQ(marks(), "");
  // An empty undo list answers null with status 200, and the redo list behaves the same below.
  EXPECT_EQ(undo_label(vod_view()), "null");
  EXPECT_EQ(undo_label(vod_view(), "redo"), "Chapter added");
  EXPECT_EQ(undo_label(vod_view(), "redo"), "Text changed");
  EXPECT_EQ(undo_label(vod_view(), "redo"), "Mark moved");
  EXPECT_EQ(undo_label(vod_view(), "redo"), "null");
  EXPECT_EQ(marks(), "chapter|" + std::to_string(F * 9 / 2) + "|Two|user\n");
  // One count for each undo or redo that did something: 1 and 1 while the move and the text are
  // undone, 0 once the adding is, then 1 three times for the redos. The two null answers sent no
  // event.
  EXPECT_EQ(seen, (std::vector<int64_t>{1, 1, 0, 1, 1, 1}));

  auto restored = events.named("restored");
  ASSERT_EQ(restored.size(), 6u);
  int64_t whole = whole_clip(vod);
  // The event names the document as the page knows it, but its revision is that of the VOD's whole
  // clip.
  EXPECT_EQ(restored.back(),
            (Json{{"kind", "vod"}, {"id", vod}, {"revision", one("SELECT revision FROM clips WHERE id = ?1", whole)}}));
  // Undo with a malformed view is refused before anything happens.
  EXPECT_NE(call("undo", {{"view", {{"kind", "page"}, {"id", 1}}}}).status, 200);
  EXPECT_EQ(events.named("restored").size(), 6u);
}

TEST_F(MarksUndo, AChangeThatChangesNothingRecordsNothing) {
  int64_t id = add({{"time", 3}, {"text", "Same"}})["id"];
  // The text is compared after trimming, so " Same " equals what is stored.
  ASSERT_EQ(call("set_mark_text", {{"id", id}, {"text", " Same "}}).status, 200);
  ASSERT_EQ(call("delete_mark", {{"id", 12345}}).status, 200);
  // Only the adding is recorded; an entry for a change without effect would make the next undo
  // seem to do nothing.
  EXPECT_EQ(state->undo_history.lock()->undo_side[vod_doc()].size(), 1u);
  EXPECT_EQ(undo_label(vod_view()), "Cut added");
}

TEST_F(MarksUndo, CancelMarkRightAfterAddingWithdrawsItAndGivesTheRedoListBack) {
  add({{"time", 1}, {"kind", "highlight"}});
  EXPECT_EQ(undo_label(vod_view()), "Highlight added");
  // This placing sets aside the redo of the highlight. It must be kept with the new entry, since
  // cancelling brings it back.
  int64_t placed = add({{"time", 2}})["id"];
  EXPECT_EQ(undo_label(vod_view(), "redo"), "null");  // the new change displaced it
  ASSERT_EQ(call("cancel_mark", {{"id", placed}}).status, 200);
  EXPECT_EQ(marks(), "");
  EXPECT_EQ(undo_label(vod_view()), "null");  // withdrawn, not recorded as a removal
  EXPECT_EQ(undo_label(vod_view(), "redo"), "Highlight added");
  EXPECT_EQ(marks(), "highlight|" + std::to_string(F) + "|~|user\n");

  // After another change, cancelling records the removal.
  int64_t second = add({{"time", 3}})["id"];
  // The move is now the newest entry, so the placing can no longer be withdrawn without leaving an
  // undo for a mark that is gone.
  ASSERT_EQ(call("move_mark", {{"id", second}, {"time", 4}}).status, 200);
  ASSERT_EQ(call("cancel_mark", {{"id", second}}).status, 200);
  EXPECT_EQ(undo_label(vod_view()), "Mark removed");
  // Cancelling a mark that does not exist is no error.
  ASSERT_EQ(call("cancel_mark", {{"id", 999}}).status, 200);
}

TEST_F(MarksUndo, AFailedUndoChangesNothingAndOffersTheSameEntryAgain) {
  int64_t id = add({{"time", 3}})["id"];
  ASSERT_EQ(call("delete_mark", {{"id", id}}).status, 200);
  Doc doc{Doc::Kind::vod, vod};
  // The sequence number tells the very same entry from a new one with an equal label.
  uint64_t seq = state->undo_history.lock()->undo_side[doc].back().seq;
  std::string tables = rows("SELECT * FROM marks") + rows("SELECT id, revision FROM clips");
  // Undoing a deletion has to insert the mark again, so this trigger makes exactly that undo fail
  // inside the database.
  lib.exec("CREATE TRIGGER no_marks BEFORE INSERT ON marks BEGIN SELECT RAISE(ABORT, 'the disk is full'); END");
  auto failed = call("undo", {{"view", vod_view()}});
  EXPECT_NE(failed.status, 200);
  EXPECT_NE(failed.body.find("the disk is full"), std::string::npos) << failed.body;
  // Includes the clips' revisions, so a revision raised before the failing insert must have been
  // rolled back as well.
  EXPECT_EQ(rows("SELECT * FROM marks") + rows("SELECT id, revision FROM clips"), tables);
  EXPECT_TRUE(events.named("restored").empty());
  EXPECT_EQ(state->undo_history.lock()->undo_side[doc].back().seq, seq);
  // With the cause gone, the same entry can be undone after all: the failure neither used it up
  // nor moved it to redo.
  lib.exec("DROP TRIGGER no_marks");
  EXPECT_EQ(undo_label(vod_view()), "Mark removed");
  EXPECT_EQ(marks(), "cut|" + std::to_string(F * 3) + "|~|user\n");
}

// The mark deleted is the middle one of three. Undo that cleared and rewrote the whole list would
// give the first and last marks new ids, which kept_rows would show.
TEST_F(MarksUndo, UndoAndRedoOfOneMarkWriteThatMarkAloneTheOthersKeepTheirRows) {
  int64_t a = add({{"time", 1}})["id"];
  int64_t b = add({{"time", 2}, {"kind", "chapter"}, {"text", "B"}})["id"];
  int64_t c = add({{"time", 3}})["id"];
  const std::string all = marks();
  const std::string kept = std::to_string(a) + "\n" + std::to_string(c) + "\n";
  auto kept_rows = [&] {
    return rows("SELECT id FROM marks WHERE id IN (" + std::to_string(a) + ", " + std::to_string(c) + ") ORDER BY id");
  };
  ASSERT_EQ(call("delete_mark", {{"id", b}}).status, 200);
  const std::string without_b = marks();
  EXPECT_EQ(undo_label(vod_view()), "Mark removed");
  EXPECT_EQ(marks(), all);
  EXPECT_EQ(kept_rows(), kept);
  EXPECT_EQ(one("SELECT count(*) FROM marks WHERE id = ?1", b), 0);  // back under a new id
  // The mark now has another id than when it was deleted, so redo must find it by the id the undo
  // gave it.
  EXPECT_EQ(undo_label(vod_view(), "redo"), "Mark removed");
  EXPECT_EQ(marks(), without_b);
  EXPECT_EQ(kept_rows(), kept);
}

TEST_F(MarksUndo, EditMarksLandOnTheFootageAndUndoInTheEditsViewReachesTheVod) {
  int64_t other = add_listed_vod({.duration = 100.0});
  // Plays 20 seconds in all: edit time 0 to 10 is the first VOD from 10 to 20, and 10 to 20 is the
  // other from 30 to 40.
  int64_t edit = edit_of({{vod, 10, 20}, {other, 30, 40}});
  // At exactly the edit's end: 1 ms before the end of the last kept part.
  auto a = call("add_edit_mark", {{"editId", edit}, {"time", 20.0}, {"kind", "cut"}, {"text", "end"}});
  ASSERT_EQ(a.status, 200) << a.body;
  // The answer repeats the time asked for, although the stored mark sits 1 ms earlier, at 39.999
  // of the other VOD.
  EXPECT_EQ(a.json()["start"], 20.0);
  EXPECT_EQ(a.json()["vod_id"], other);
  EXPECT_FALSE(a.json().contains("cast"));
  EXPECT_EQ(rows("SELECT clip_id, vod_id, at FROM marks"), std::to_string(edit) + "|" + std::to_string(other) + "|" +
                                                               std::to_string(larkspool::flicks_from_seconds(39.999)) +
                                                               "\n");
  for (double t : {20.5, -1.0})
    EXPECT_EQ(call("add_edit_mark", {{"editId", edit}, {"time", t}, {"kind", "cut"}}).body,
              "A mark has to be within the edit.");
  EXPECT_EQ(call("add_edit_mark", {{"editId", edit}, {"time", 1}, {"kind", "pin"}}).body, "That isn't a kind of mark.");
  int64_t id = a.json()["id"];
  // Edit time 5 falls in the first part, so the move takes the mark to another VOD as well as
  // another time.
  ASSERT_EQ(call("move_mark", {{"id", id}, {"time", 5.0}}).status, 200);
  auto listed = call("edit_marks", {{"id", edit}}).json();
  ASSERT_EQ(listed.size(), 1u);
  EXPECT_EQ(listed[0]["start"], 5.0);
  EXPECT_EQ(listed[0]["vod_id"], vod);
  EXPECT_EQ(undo_label(edit_view(edit)), "Mark moved");
  // The stored 39.999 reads back as 10 + (39.999 - 30) = 19.999 in the edit. The tolerance covers
  // the rounding of the doubles.
  EXPECT_NEAR(call("edit_marks", {{"id", edit}}).json()[0]["start"].get<double>(), 20.0 - 0.001, 1e-9);

  // A VOD mark placed while the edit was in view is undone from the edit's view, newest first.
  ASSERT_EQ(call("set_view", {{"view", edit_view(edit)}}).status, 200);
  add({{"time", 50}});
  // The answer names the VOD as the document changed, though the undo was asked from the edit's
  // view.
  auto undone = call("undo", {{"view", edit_view(edit)}}).json();
  EXPECT_EQ(undone["doc"], vod_view());
  EXPECT_EQ(undone["label"], "Cut added");
  EXPECT_EQ(undo_label(edit_view(edit)), "Cut added");  // the edit's own placing
  EXPECT_EQ(rows("SELECT count(*) FROM marks"), "0\n");
  EXPECT_EQ(call("edit_marks", {{"id", 999}}).body, "[]");
}

TEST_F(MarksUndo, ListMarksGivesTimeThenIdOrder) {
  int64_t first = add({{"time", 2}})["id"];
  int64_t second = add({{"time", 2}, {"kind", "chapter"}})["id"];
  // Placed last but earliest in time, so it comes first in the list; the two at 2 seconds keep
  // their order of placing.
  add({{"time", 1}});
  auto listed = call("list_marks", {{"vodId", vod}}).json();
  ASSERT_EQ(listed.size(), 3u);
  EXPECT_EQ(listed[1]["id"], first);
  EXPECT_EQ(listed[2]["id"], second);
  EXPECT_EQ(call("list_marks", {{"vodId", 999}}).body, "[]");
}

TEST_F(MarksUndo, SetViewUrgesTheEditsVodsFirstPieceFirstAndNullClearsTheView) {
  // The ids are neither rising nor falling in play order, so a queue sorted by id would not pass.
  int64_t v7 = add_listed_vod({.id = 7}), v3 = add_listed_vod({.id = 3}), v5 = add_listed_vod({.id = 5});
  // The first VOD plays twice, yet the queue below holds it once, at the place of its first piece.
  int64_t edit = edit_of({{v7, 0, 1}, {v3, 0, 1}, {v7, 2, 3}, {v5, 0, 1}});
  ASSERT_EQ(call("set_view", {{"view", edit_view(edit)}}).status, 200);
  EXPECT_EQ(state->undo_history.lock()->view, (Doc{Doc::Kind::edit, edit}));
  // Copies the queue inside inspect, so the comparison works on one state of it.
  auto front = [&] {
    return state->jobs->storyboards.inspect(
        [](const LaneState<int64_t>& s) { return std::vector<int64_t>(s.queue.begin(), s.queue.end()); });
  };
  // The queue can fill after set_view has answered, so the test polls for up to 60 seconds and
  // then compares whatever is there.
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (front().size() < 3 && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  EXPECT_EQ(front(), (std::vector<int64_t>{7, 3, 5}));
  // A missing view and a null one are both accepted; a plain string is refused.
  ASSERT_EQ(call("set_view", Json::object()).status, 200);
  EXPECT_FALSE(state->undo_history.lock()->view);
  ASSERT_EQ(call("set_view", {{"view", nullptr}}).status, 200);
  EXPECT_NE(call("set_view", {{"view", "vod"}}).status, 200);
}

TEST_F(MarksUndo, DeletingTheVodForgetsItsHistory) {
  add({{"time", 1}});
  delete_vod(*state, events.sink(), vod, false, false);
  // The whole map must be empty, so the VOD's key goes too and not just its entries. An entry left
  // behind could offer to undo a change to a VOD that no longer exists.
  EXPECT_TRUE(state->undo_history.lock()->undo_side.empty());
}

}  // namespace
}  // namespace larkspool::desktop::testing
