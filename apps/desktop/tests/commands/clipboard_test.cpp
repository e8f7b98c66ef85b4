// Copy and paste through the program's own clipboard, on a real library through the
// commands.
#include <gtest/gtest.h>

#include <cmath>

#include "apps/desktop/commands/clips/clips.h"
#include "apps/desktop/jobs/lanes.h"
#include "apps/desktop/lanes/pasted_render.h"
#include "apps/desktop/tests/app_state_fixture.h"
#include "core/clips/write.h"
#include "core/files.h"
#include "core/flicks.h"
#include "core/paths/paths.h"

namespace larkspool::desktop::testing {
namespace {
namespace fs = std::filesystem;
using larkspool::Json;
constexpr int64_t F = larkspool::flicks_per_second;

class Clipboard : public AppStateTest {
protected:
  larkspool::ManualClock clock;
  int64_t vod = 0;
  Clipboard() {
    // Connected before anything is listed or copied, so that the events the commands send can be
    // read back by name.
    state->events = events.sink();
    vod = add_listed_vod({.title = "Big play", .duration = 100.0});
  }
  Json vod_doc(int64_t id) const { return {{"kind", "vod"}, {"id", id}}; }
  Json range(int64_t v, double start, double end, const std::string& title = "Fight") const {
    return {{"kind", "range"}, {"vodId", v}, {"start", start}, {"end", end}, {"title", title}};
  }
  Json copy(Json items) {
    Answered a = call("copy_items", {{"items", std::move(items)}});
    EXPECT_EQ(a.status, 200) << a.body;
    return a.status == 200 ? a.json() : Json();
  }
  std::string copy_refusal(Json items) {
    Answered a = call("copy_items", {{"items", std::move(items)}});
    EXPECT_EQ(a.status, 400) << a.body;
    return a.body;
  }
  void copied_text(const std::string& text) { EXPECT_EQ(call("copied_text", {{"text", text}}).status, 200); }
  // Returns the raw answer instead of parsed JSON, because tests look at refusals and at a plain
  // null as well as at pasted clips. With bar false the paste goes to the target's timeline
  // instead of its clip bar.
  Answered paste(Json target, Json text, bool bar = true) {
    return call("paste_items", {{"target", std::move(target)}, {"bar", bar}, {"text", std::move(text)}});
  }
  void mark(const std::string& kind, double at) {
    larkspool::insert_mark_row(lib, whole_clip(vod),
                               larkspool::MarkToInsert{vod, kind, larkspool::flicks_from_seconds(at), kind, {}}, clock);
  }
  // A clip on the VOD's bar playing its first second.
  int64_t cut_clip() {
    int64_t c = larkspool::insert_clip(lib, "Cut", whole_clip(vod), clock);
    larkspool::insert_root_piece(lib, c, vod, 0, F, "", {});
    return c;
  }
  std::vector<int64_t> queued_clips() {
    return larkspool::desktop::lane_keys(state->jobs->clips, [](int64_t id) { return id; }).queued;
  }
  // The labels of the document's undo entries, oldest first.
  std::vector<std::string> undo_labels(Doc doc) {
    std::vector<std::string> out;
    auto history = state->undo_history.lock();
    // Indexing with brackets, unlike at(), yields an empty list for a document that has no entries
    // yet, so such a document can be asked for too.
    for (const auto& e : history->undo_side[doc]) out.push_back(e.label);
    return out;
  }
};

TEST_F(Clipboard, ARangeCopiedAndPastedOnTheBarBecomesAClipAndIsFoundTheSecondTime) {
  mark("chapter", 10);
  mark("cut", 12);
  mark("chapter", 20);  // at the range's end: left out
  Json described = copy(Json::array({range(vod, 10, 20)}));
  // The whole text is compared, so the names and the order of the fields are checked along with
  // the values. The length of 10.0 is the end at 20 less the start at 10.
  EXPECT_EQ(described.dump(), R"([{"kind":"stretch","title":"Fight","first":{"vodId":)" + std::to_string(vod) +
                                  R"(,"vodTitle":"Big play","start":10.0,"end":20.0},"pieces":1,"length":10.0}])");
  copied_text("Fight 0:10");

  // The program's clipboard counts only while the text handed in is the one reported for the last
  // copy. Another text means that something else was copied since, so the paste answers null,
  // without an error, and makes nothing.
  Answered other = paste(vod_doc(vod), "something else");
  EXPECT_EQ(other.status, 200) << other.body;
  EXPECT_EQ(other.body, "null");
  // The text is required like any argument: left out or null, the paste is refused.
  const struct {
    Json args;
    std::string refusal;
  } refused[] = {
      {{{"target", vod_doc(vod)}, {"bar", true}},
       "invalid args `text` for command `paste_items`: command paste_items missing required key text"},
      {{{"target", vod_doc(vod)}, {"bar", true}, {"text", nullptr}},
       "invalid args `text` for command `paste_items`: invalid type: null, expected a string"},
  };
  for (const auto& r : refused) {
    Answered a = call("paste_items", r.args);
    EXPECT_EQ(a.status, 400) << a.body;
    EXPECT_EQ(a.body, r.refusal);
  }
  Answered first = paste(vod_doc(vod), "Fight 0:10");
  ASSERT_EQ(first.status, 200) << first.body;
  Json made = first.json();
  ASSERT_EQ(made["clips"].size(), 1u) << first.body;
  EXPECT_EQ(made["clips"][0]["title"], "Fight");
  EXPECT_TRUE(made["found"].empty());
  EXPECT_EQ(made["view"], nullptr);
  EXPECT_EQ(made["span"], nullptr);
  EXPECT_EQ(made["dropped"], 0);
  EXPECT_EQ(made["refused"], 0);
  int64_t clip = made["clips"][0]["id"].get<int64_t>();
  // Of the three marks only the chapter at 10 comes along: the range's start belongs to it and its
  // end does not, and the mark of kind cut at 12 is not carried over. The position is kept in the
  // VOD's time, 10 * F, and not counted from the clip's start.
  EXPECT_EQ(rows("SELECT kind, at FROM marks WHERE clip_id = " + std::to_string(clip)),
            "chapter|" + std::to_string(10 * F) + "\n");
  EXPECT_EQ(queued_clips(), std::vector<int64_t>{clip});

  // The clip is already on the bar, so it is reported under found instead of being made twice. The
  // single undo label below shows that this second paste was not recorded.
  Json again = paste(vod_doc(vod), "Fight 0:10").json();
  EXPECT_TRUE(again["clips"].empty());
  ASSERT_EQ(again["found"].size(), 1u);
  EXPECT_EQ(again["found"][0]["id"], clip);
  EXPECT_EQ(undo_labels(Doc{Doc::Kind::vod, vod}), std::vector<std::string>{"Clip pasted"});
}

TEST_F(Clipboard, CopyRefusalsLeaveTheClipboardAsItWas) {
  int64_t unknown = add_listed_vod({.title = "Live", .duration = std::nullopt});
  // This good copy has to outlive all the refusals that follow; the paste at the end proves that
  // it did.
  copy(Json::array({range(vod, 1, 2)}));
  copied_text("kept");
  const std::string no_end = "A clip has to end after it starts.";
  struct Case {
    Json item;
    std::string text;
  } cases[] = {
      {range(vod, 5, 5), no_end},
      {range(vod, -1, 5), no_end},
      {range(vod, 6, 5), no_end},
      {range(vod, 100, 120), "That's past the end of the video."},
      {range(9999, 1, 2), "That VOD is gone."},
      {{{"kind", "vod"}, {"id", unknown}}, "How long “Live” is isn't known yet."},
      {{{"kind", "clip"}, {"id", 9999}}, "That clip is gone."},
  };
  // A valid range precedes the faulty item each time. A command that stored items one by one would
  // have replaced the clipboard's content before it met the fault.
  for (const Case& c : cases) EXPECT_EQ(copy_refusal(Json::array({range(vod, 1, 2), c.item})), c.text) << c.item.dump();
  std::string bad = copy_refusal(Json::array({{{"kind", "frame"}, {"id", 1}}}));
  EXPECT_NE(bad.find("unknown variant `frame`, expected one of `range`, `vod`, `clip`, `span`, `highlight`"),
            std::string::npos)
      << bad;
  EXPECT_NE(copy_refusal(Json::array({{{"kind", "highlight"}, {"vodId", vod}, {"start", 1}, {"end", 2}}}))
                .find("missing field `title`"),
            std::string::npos);
  EXPECT_EQ(paste(vod_doc(vod), "kept").json()["clips"].size(), 1u);
}

TEST_F(Clipboard, RangesAreCutAtTheKnownLengthAndKindsAreTold) {
  int64_t unknown = add_listed_vod({.title = "Live", .duration = std::nullopt});
  Json d = copy(Json::array({range(vod, 90, 150),
                             range(unknown, 10, 5000),
                             {{"kind", "highlight"}, {"vodId", vod}, {"start", 1}, {"end", 2}, {"title", "Wow"}},
                             {{"kind", "vod"}, {"id", vod}}}));
  // The first range asks for 60 seconds from 90 on, but the VOD ends at 100, so 10 are left. The
  // second VOD has no known length, and its end stays as given.
  ASSERT_EQ(d.size(), 4u);
  EXPECT_EQ(d[0]["first"]["end"], 100.0);
  EXPECT_EQ(d[0]["length"], 10.0);
  EXPECT_EQ(d[1]["first"]["end"], 5000.0);  // no length known: nothing to cut at
  EXPECT_EQ(d[2]["kind"], "clip");
  EXPECT_EQ(d[3]["kind"], "stretch");
  EXPECT_EQ(d[3]["title"], "Big play");
  EXPECT_EQ(d[3]["length"], 100.0);
}

TEST_F(Clipboard, ACopiedRenderedClipCarriesItsFileToThePastedCopy) {
  int64_t other = add_listed_vod({.title = "Other"});
  int64_t edit = larkspool::insert_clip(lib, "Edit", std::nullopt, clock);
  int64_t clip = larkspool::insert_clip(lib, "Rendered", whole_clip(vod), clock);
  larkspool::insert_root_piece(lib, clip, vod, 0, 5 * F, "", {});
  // The row is made to look like a finished render. Its make number and extension have to agree
  // with the path built below, since the copy must find the file there.
  lib.prepare("UPDATE renders SET status = 'ready', file_ext = 'mp4', make = 1 WHERE clip_id = ?1")
      .bind_all(clip)
      .run();
  fs::path file = larkspool::clip_render_path(folders.storage, clip, 1, "mp4");
  fs::create_directories(file.parent_path());
  larkspool::write_file_atomic(file, "rendered");
  auto render_of_entry = [&] {
    auto board = state->app_clipboard.lock();
    return (*board)->entries.at(0).render;
  };

  copy(Json::array({{{"kind", "clip"}, {"id", clip}}}));
  auto render = render_of_entry();
  ASSERT_TRUE(render);
  EXPECT_EQ(render->file_path, larkspool::path_text(file));
  // The size is noted at copy time, 8 bytes for the word "rendered". It serves later to tell
  // whether the file is still the one that was copied.
  EXPECT_EQ(render->size, 8u);
  EXPECT_FALSE(render->thumb_path);
  // Onto another VOD's bar it is refused; into an edit's bar it goes, with its render.
  EXPECT_EQ(paste(vod_doc(other), "").body, "Clips of another VOD go in an edit.");
  Json pasted = paste({{"kind", "edit"}, {"id", edit}}, "").json();
  ASSERT_EQ(pasted["clips"].size(), 1u);
  int64_t copy_id = pasted["clips"][0]["id"].get<int64_t>();
  EXPECT_EQ(state->pasted_renders.lock()->at(copy_id).file_path, larkspool::path_text(file));
  // The clip lane takes the copied file for the copy instead of cutting it again.
  auto record = state->pasted_renders.lock()->at(copy_id);
  EXPECT_TRUE(reuse_pasted_render(*state, copy_id));
  EXPECT_TRUE(state->pasted_renders.lock()->empty());
  fs::path reused = larkspool::clip_render_path(folders.storage, copy_id, 1, "mp4");
  // The copy gets a file under its own id, so it no longer depends on the clip it was copied from.
  EXPECT_EQ(larkspool::read_file(reused), "rendered");
  EXPECT_EQ(rows("SELECT status FROM renders WHERE clip_id = " + std::to_string(copy_id)), "ready\n");
  // No file ending in .part may remain: the bytes are first gathered under such a name, and a
  // leftover would mean that the takeover was not finished properly.
  for (const auto& e : fs::directory_iterator(larkspool::clips_folder(folders.storage)))
    EXPECT_NE(e.path().extension(), ".part") << e.path();
  // A record whose file changed since is dropped: the copy is made afresh.
  record.size = 99;
  (*state->pasted_renders.lock())[copy_id] = record;
  // The record claims 99 bytes while the file has 8. The mismatch means that the content cannot be
  // relied on, and the record is dropped so that it is not tried again.
  EXPECT_FALSE(reuse_pasted_render(*state, copy_id));
  EXPECT_TRUE(state->pasted_renders.lock()->empty());

  fs::remove(file);
  copy(Json::array({{{"kind", "clip"}, {"id", clip}}}));
  // With the file deleted, copying the clip still works, but the entry carries no render and a
  // pasted copy would have to be cut.
  EXPECT_FALSE(render_of_entry());
}

// What a reused file brings goes into the copy's row in one step: when a write fails the row
// stays as it was, and the copied file goes.
TEST_F(Clipboard, AReusedFileIsStoredWholeOrNotAtAll) {
  int64_t edit = larkspool::insert_clip(lib, "Edit", std::nullopt, clock);
  int64_t clip = larkspool::insert_clip(lib, "Rendered", whole_clip(vod), clock);
  larkspool::insert_root_piece(lib, clip, vod, 0, 5 * F, "", {});
  lib.prepare("UPDATE renders SET status = 'ready', file_ext = 'mp4', make = 1 WHERE clip_id = ?1")
      .bind_all(clip)
      .run();
  fs::path file = larkspool::clip_render_path(folders.storage, clip, 1, "mp4");
  fs::create_directories(file.parent_path());
  larkspool::write_file_atomic(file, "rendered");
  copy(Json::array({{{"kind", "clip"}, {"id", clip}}}));
  int64_t copy_id = paste({{"kind", "edit"}, {"id", edit}}, "").json()["clips"][0]["id"].get<int64_t>();
  const std::string row =
      "SELECT status, coalesce(file_path, '~'), coalesce(made_of, '~') FROM renders WHERE clip_id = " +
      std::to_string(copy_id);
  const std::string before = rows(row);
  // The trigger makes any update of the encoding column fail. If the columns were written in
  // separate steps, those stored before it, such as the status, would remain; comparing the row
  // before and after brings that to light.
  lib.prepare(
         "CREATE TRIGGER refuse_encoding BEFORE UPDATE OF encoding ON renders "
         "BEGIN SELECT RAISE(ABORT, 'the disk is full'); END")
      .run();
  EXPECT_FALSE(reuse_pasted_render(*state, copy_id));
  EXPECT_EQ(rows(row), before);
  // The only file allowed in the folder is the one that was copied from, so the duplicate made for
  // the pasted clip must have been deleted when the row could not be written.
  for (const auto& e : fs::directory_iterator(larkspool::clips_folder(folders.storage)))
    EXPECT_EQ(e.path(), file) << "left behind";
}

TEST_F(Clipboard, ANewCopyDeletesTheClipsCutForTheOldOneUnlessShownAgain) {
  copied_text("before any copy");
  // Reporting a text does not create clipboard content by itself; there has to be a copy for it to
  // belong to.
  EXPECT_FALSE(*state->app_clipboard.lock());
  int64_t cut = cut_clip(), shown_again = cut_clip();
  lib.prepare("UPDATE clips SET shown = 0 WHERE id = ?1").bind_all(cut).run();
  copy(Json::array());
  // The cut list is filled by hand with a hidden clip and one that is still shown, the state after
  // a cut whose clip was since brought back, for instance by undo.
  state->app_clipboard.lock()->value().cut = {cut, shown_again};

  // Replacing the content ends the old cut: its hidden clip can no longer be pasted or be wanted
  // back from there, so it is deleted. The shown one is on a bar again and must be spared.
  EXPECT_EQ(copy(Json::array()), Json::array());
  EXPECT_EQ(one("SELECT count(*) FROM clips WHERE id = ?1", cut), 0);
  EXPECT_EQ(one("SELECT count(*) FROM clips WHERE id = ?1", shown_again), 1);
  EXPECT_EQ(events.named("clip-removed"), std::vector<Json>{Json(cut)});
  EXPECT_TRUE(state->app_clipboard.lock()->value().cut.empty());
  // Content with no entries pastes nothing.
  EXPECT_EQ(paste(vod_doc(vod), "").body, "null");
}

TEST_F(Clipboard, PasteRefusalsAndLabels) {
  int64_t other = add_listed_vod({.title = "Other"});
  copy(Json::array({range(vod, 1, 2), range(other, 1, 2)}));
  EXPECT_EQ(paste(vod_doc(vod), "", false).body, "A VOD's timeline takes no pieces: paste on its clip bar.");
  EXPECT_EQ(paste(vod_doc(9999), "").body, "That VOD is gone.");
  Json mixed = paste(vod_doc(vod), "").json();
  // Here one of the two ranges fits the VOD, so it is pasted and the foreign one is merely counted
  // as refused. The paste as a whole is refused only when nothing fits, as with the single foreign
  // clip earlier.
  EXPECT_EQ(mixed["clips"].size(), 1u);
  EXPECT_EQ(mixed["refused"], 1);
  int64_t edit = larkspool::insert_clip(lib, "Edit", std::nullopt, clock);
  Json both = paste({{"kind", "edit"}, {"id", edit}}, "").json();
  EXPECT_EQ(both["clips"].size(), 2u);
  EXPECT_EQ(undo_labels(Doc{Doc::Kind::edit, edit}), std::vector<std::string>{"Clips pasted"});
  Json timeline =
      call("paste_items", {{"target", {{"kind", "edit"}, {"id", edit}}}, {"bar", false}, {"text", ""}}).json();
  EXPECT_TRUE(timeline["clips"].empty());
  // Two pieces of one second each are laid end to end on an empty timeline, so the pasted span
  // runs from 0 to 2. A timeline paste makes no clips on the bar, hence the empty list.
  EXPECT_EQ(timeline["span"], Json::array({0.0, 2.0}));
  EXPECT_EQ(undo_labels(Doc{Doc::Kind::edit, edit}), (std::vector<std::string>{"Clips pasted", "Pasted"}));
}

TEST_F(Clipboard, ATimelinePasteAnswersTheEditAsItNowStands) {
  copy(Json::array({range(vod, 1, 2), range(vod, 5, 8)}));
  int64_t edit = larkspool::insert_clip(lib, "Edit", std::nullopt, clock);
  EXPECT_TRUE(paste({{"kind", "edit"}, {"id", edit}}, "").json()["view"].is_null());  // a bar paste
  // Counted before the paste, so that the first event sent by it can be picked out by this index
  // below.
  size_t edits_sent = events.named("edit").size();
  Json pasted = paste({{"kind", "edit"}, {"id", edit}}, "", false).json();
  const Json& view = pasted["view"];
  ASSERT_TRUE(view.is_object()) << pasted.dump();
  // The view in the answer must equal what get_edit would say now, so a caller can use it directly
  // without asking again.
  EXPECT_EQ(view, call("get_edit", {{"id", edit}}).json());
  EXPECT_EQ(view["edit"]["id"], edit);
  std::vector<std::pair<double, double>> pieces;
  for (const Json& p : view["pieces"]) pieces.emplace_back(p["start"].get<double>(), p["end"].get<double>());
  // The pieces keep their times in the VOD, 1 to 2 and 5 to 8, and stand in the order in which
  // they were copied.
  EXPECT_EQ(pieces, (std::vector<std::pair<double, double>>{{1, 2}, {5, 8}}));
  auto sent = events.named("edit");
  ASSERT_GT(sent.size(), edits_sent);
  EXPECT_EQ(sent[edits_sent]["id"], edit);
}

}  // namespace
}  // namespace larkspool::desktop::testing
