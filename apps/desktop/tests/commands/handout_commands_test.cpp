// Handing out rendered files of clips and edits: show_clip, show_edit and drag_edit on a
// real library and real files (the file manager itself is not asked here).
#include <sys/stat.h>

#include <gtest/gtest.h>

#include "apps/desktop/commands/clips/clips.h"
#include "apps/desktop/commands/edits/edit_handout.h"
#include "apps/desktop/tests/app_state_fixture.h"
#include "core/clips/write.h"
#include "core/files.h"
#include "core/flicks.h"
#include "core/paths/paths.h"

namespace larkspool::desktop::testing {
namespace {
namespace fs = std::filesystem;
using larkspool::Json;
using larkspool::testing::error_of;

// Builds clips and edits with render rows and real files, then asks for them to be shown or
// dragged and checks the path, the answer and the handed_out value left in the row. That value is
// 0 while nothing is recorded, 1 once a named hand-out is shown, and 2 when the render itself goes
// out. The drag tests also check that clip_drags is empty afterwards, so a refused drag leaves no
// hold behind.
class Handouts : public AppStateTest {
protected:
  larkspool::ManualClock clock;
  int64_t vod = add_listed_vod({.title = "Big play"});
  // An edit (or a clip on the VOD's bar) with a render row; its file made when `made`.
  int64_t rendered(bool on_bar, const std::string& title, bool made = true) {
    // With a VOD range the row is a clip on that VOD's bar; with nullopt it is an edit.
    int64_t c = larkspool::insert_clip(lib, title, on_bar ? std::optional(whole_clip(vod)) : std::nullopt, clock);
    // The piece runs from 0 to 5 seconds, which is where the times in a plain clip's file name
    // come from.
    larkspool::insert_root_piece(lib, c, vod, 0, 5 * larkspool::flicks_per_second, "", {});
    // An UPDATE, so it relies on the render row already being there. The make number 1 and mp4
    // must match what render_of builds, or the file would be written where the row doesn't point.
    lib.prepare("UPDATE renders SET status = 'ready', file_ext = 'mp4', make = 1 WHERE clip_id = ?1").bind_all(c).run();
    if (made) {
      fs::create_directories(larkspool::clips_folder(folders.storage));
      larkspool::write_file_atomic(render_of(c), "rendered");
    }
    return c;
  }
  fs::path render_of(int64_t c) { return larkspool::clip_render_path(folders.storage, c, 1, "mp4"); }
  int64_t handed_out(int64_t c) { return one("SELECT handed_out FROM renders WHERE clip_id = ?1", c); }
  // Equal inodes mean two names for one file, so the tests can tell a link from a copy. On a
  // failed stat the zeroed struct makes this return 0.
  static ino_t inode(const fs::path& p) {
    struct stat st {};
    EXPECT_EQ(::stat(p.c_str(), &st), 0) << p;
    return st.st_ino;
  }
  std::string refusal(const std::string& command, Json args) {
    Answered a = call(command, std::move(args));
    EXPECT_EQ(a.status, 400) << command << " answered " << a.body;
    return a.body;
  }
};

TEST_F(Handouts, ShowingAFileHandsItOutUnderAReadableNameAndRecordsIt) {
  int64_t edit = rendered(false, "Best of May");
  fs::path shown = edit_handout_to_show(*state, edit);
  // An edit's file is named after its title, inside the clip's own folder.
  EXPECT_EQ(shown, larkspool::clip_folder(folders.storage, edit) / "Best of May.mp4");
  EXPECT_EQ(inode(shown), inode(render_of(edit)));
  EXPECT_EQ(handed_out(edit), 1);
  EXPECT_EQ(edit_handout_to_show(*state, edit), shown);  // the same hand-out again

  int64_t clip = rendered(true, "A clip");
  fs::path clip_shown = clip_handout_to_show(*state, clip);
  EXPECT_EQ(clip_shown.filename(), "Big play 00h00m00.000s-00h00m05.000s.mp4");  // a plain clip: its VOD and times
  EXPECT_EQ(inode(clip_shown), inode(render_of(clip)));
  EXPECT_EQ(handed_out(clip), 1);
}

TEST_F(Handouts, WhatIsNotThereIsRefusedInPlainWords) {
  int64_t unrendered = rendered(false, "Later", false);
  int64_t deleted = rendered(false, "Gone", true);
  // The row still says ready, so this case shows that the file on disk is checked as well as the
  // status.
  fs::remove(render_of(deleted));
  int64_t bare = larkspool::insert_clip(lib, "No render row", std::nullopt, clock);
  // Without its render row an edit counts as gone, even though its clip row remains.
  lib.prepare("DELETE FROM renders WHERE clip_id = ?1").bind_all(bare).run();
  // For clips, an unknown id and a ready row without a file get the same answer, unlike edits,
  // which tell the two apart.
  int64_t clip_unmade = rendered(true, "Unmade", false);
  struct Case {
    std::string command;
    int64_t id;
    std::string text;
  } cases[] = {
      {"show_edit", bare, "That edit is gone."},
      {"show_edit", unrendered, "This edit isn't rendered yet."},
      {"show_edit", deleted, "This edit isn't rendered yet."},
      {"drag_edit", bare, "That edit is gone."},
      {"drag_edit", deleted, "This edit isn't rendered yet."},
      {"show_clip", 9999, "That clip's file isn't made yet."},
      {"show_clip", clip_unmade, "That clip's file isn't made yet."},
  };
  for (const Case& c : cases) EXPECT_EQ(refusal(c.command, {{"id", c.id}}), c.text) << c.command << " " << c.id;
  EXPECT_TRUE(state->jobs->clip_drags.lock()->empty());
}

// Without a window the drag is refused once the hand-out is made.
Answered drag_edit(AppStateTest& t, Json args) {
  // No window is named in this request, so a drag that gets through its earlier steps ends with
  // "no window labelled".
  larkspool::shell::InvokeRequest req;
  req.command = "drag_edit";
  req.args = std::move(args);
  return t.call_on_gtk(std::move(req));
}

TEST_F(Handouts, DragEditWithoutItsWindowIsRefusedAndLetsGoOfItsHold) {
  int64_t edit = rendered(false, "Best of May");
  // The drag number is optional: leaving it out and passing 7 both get as far as the window
  // lookup, while -1 below is refused.
  for (Json args : {Json{{"id", edit}}, Json{{"id", edit}, {"drag", 7}}}) {
    Answered a = drag_edit(*this, args);
    EXPECT_EQ(a.status, 400) << a.body;
    EXPECT_EQ(a.body, "no window labelled");
  }
  EXPECT_TRUE(state->jobs->clip_drags.lock()->empty());
  // The named file stays after the refusal; only the hold is dropped.
  EXPECT_TRUE(fs::exists(larkspool::clip_folder(folders.storage, edit) / "Best of May.mp4"));
  EXPECT_EQ(handed_out(edit), 0);  // recorded when a receiver takes it
  EXPECT_NE(refusal("drag_edit", {{"id", edit}, {"drag", -1}}), "");
}

TEST_F(Handouts, TheRenderItselfHandedOutIsRecordedForGoodOrTheDragIsRefused) {
  int64_t edit = rendered(false, "Best of May");
  // No hand-out folder can be made: the rendered file itself goes out.
  larkspool::write_file_atomic(larkspool::clip_folder(folders.storage, edit), "in the way");
  // A plain file sits where the clip's folder should go, so the folder can't be created and the
  // drag falls back to the render.
  Answered a = drag_edit(*this, {{"id", edit}});
  EXPECT_EQ(a.body, "no window labelled");
  // 2 is written before the window is looked up, so it stays although this drag was refused. A
  // named hand-out in the test above stays at 0 at the same point.
  EXPECT_EQ(handed_out(edit), 2);

  int64_t other = rendered(false, "Other");
  larkspool::write_file_atomic(larkspool::clip_folder(folders.storage, other), "in the way");
  // Made only now, because the first half needed its own handed_out update to succeed. It blocks
  // updates of that column alone.
  lib.exec(
      "CREATE TRIGGER no_handouts BEFORE UPDATE OF handed_out ON renders "
      "BEGIN SELECT RAISE(ABORT, 'renders are read-only'); END");
  // The trigger's message comes back instead of the window error, so a render that can't be
  // recorded stops the drag before the window lookup.
  EXPECT_EQ(refusal("drag_edit", {{"id", other}}), "renders are read-only");
  EXPECT_EQ(handed_out(other), 0);
  EXPECT_TRUE(state->jobs->clip_drags.lock()->empty());
}

}  // namespace
}  // namespace larkspool::desktop::testing
