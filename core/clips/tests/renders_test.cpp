/*
 * Covers the stored state of renders and the change of a clip's range: hand-out levels, the next
 * file name, resizing under an expected revision, and putting interrupted cuts back in the queue.
 * The fixture writes clips, items and renders with plain SQL, so a test can start from an exact
 * revision, make number or hand-out level. It then calls the function under test and reads the
 * columns back as text. Refusals are checked by comparing the tables before and after, since a
 * refused change must leave no trace.
 */
#include "core/clips/renders.h"

#include <gtest/gtest.h>

#include "core/paths/paths.h"
#include "tests/support/library.h"

namespace larkspool {
namespace {

using testing::TestLibrary;

// Members are initialised in the order they are declared, and whole needs vod's id, so vod has to
// stay first.
struct ClipRows : TestLibrary {
  int64_t vod = add_vod();
  int64_t whole = list_vod(vod, 0);

  // Adds a clip on the bar of the VOD's whole clip, without items and without a renders row; tests
  // add those when they need them.
  int64_t add_bar_clip(bool shown, int64_t revision = 3) {
    // The new id lies past both the counter in clip_ids and the largest id in clips. With next at
    // 5 and a largest id of 7 it is max(5, 8) = 8, so several clips can be added in a row without
    // a clash.
    lib.prepare(
           "INSERT INTO clips (id, title, created_at, revision, bar_of, bar_position, shown) "
           "SELECT (SELECT max(next, (SELECT coalesce(max(id), 0) + 1 FROM clips)) FROM clip_ids), 'c', 0, ?1, ?2, 0, "
           "?3")
        .bind_all(revision, whole, shown)
        .run();
    return lib.last_insert_rowid();
  }
  // A null parent makes a root item. Every item starts out as 0 to 100 flicks, a range no test
  // asks for, so a changed row is easy to tell from an untouched one.
  int64_t add_item(int64_t clip, std::optional<int64_t> parent, int64_t position) {
    lib.prepare(
           "INSERT INTO items (clip_id, parent, position, kind, vod_id, start, end) VALUES (?1, ?2, ?3, 'piece', ?4, "
           "0, 100)")
        .bind_all(clip, parent, position, vod)
        .run();
    return lib.last_insert_rowid();
  }
  // The render starts as ready with an old error text, so a test can see both being reset.
  void add_render(int64_t clip, int64_t handed_out, std::optional<int64_t> make) {
    lib.prepare("INSERT INTO renders (clip_id, status, handed_out, make, error) VALUES (?1, 'ready', ?2, ?3, 'old')")
        .bind_all(clip, handed_out, make)
        .run();
  }
  int64_t revision(int64_t clip) { return std::stoll(text_of("SELECT revision FROM clips WHERE id = ?1", clip)); }
  int64_t handed(int64_t clip) {
    return std::stoll(text_of("SELECT handed_out FROM renders WHERE clip_id = ?1", clip));
  }
};

// The hand-out level goes up step by step: marking a render as handed out must not lower one that
// is handed out for good (2). A reset clears either level.
TEST(RenderHandOut, MovesUpAndBack) {
  ClipRows t;
  int64_t c = t.add_bar_clip(true), bare = t.add_bar_clip(true);
  t.add_render(c, 2, std::nullopt);
  set_render_handed_out(t.lib, c);
  EXPECT_EQ(t.handed(c), 2);
  EXPECT_TRUE(render_is_handed_out(t.lib, c));
  EXPECT_TRUE(render_is_handed_out_for_good(t.lib, c));
  reset_render_handed_out(t.lib, c);
  EXPECT_FALSE(render_is_handed_out(t.lib, c));
  EXPECT_FALSE(render_is_handed_out_for_good(t.lib, c));
  // After the reset the same call gives the lower level, handed out but not for good. It stayed at
  // 2 earlier because it was already there.
  set_render_handed_out(t.lib, c);
  EXPECT_TRUE(render_is_handed_out(t.lib, c));
  EXPECT_FALSE(render_is_handed_out_for_good(t.lib, c));
  set_render_handed_out_for_good(t.lib, c);
  EXPECT_EQ(t.handed(c), 2);

  // None of the three calls may create a renders row for a clip that has none; they change
  // existing rows.
  set_render_handed_out(t.lib, bare);
  set_render_handed_out_for_good(t.lib, bare);
  reset_render_handed_out(t.lib, bare);
  EXPECT_FALSE(render_is_handed_out(t.lib, bare));
  EXPECT_FALSE(render_is_handed_out_for_good(t.lib, bare));
  EXPECT_EQ(t.text_of("SELECT count(*) FROM renders WHERE clip_id = ?1", bare), "0");
}

// The name is the clip's id, a dash and the make number plus one. A make of 4 gives -5, and a null
// make or a missing row gives -1. A new file therefore gets a different name from the one recorded
// last.
TEST(RenderHandOut, NextFileNameFromTheMake) {
  ClipRows t;
  int64_t a = t.add_bar_clip(true), b = t.add_bar_clip(true), none = t.add_bar_clip(true);
  t.add_render(a, 0, std::nullopt);
  t.add_render(b, 0, 4);
  const auto& second = t.folders.storage;
  EXPECT_EQ(render_file_path(t.lib, a, "mp4"), clip_render_path(second, a, 1, "mp4"));
  EXPECT_EQ(render_file_path(t.lib, b, "mp4"), clips_folder(t.folders) / (std::to_string(b) + "-5.mp4"));
  EXPECT_EQ(render_file_path(t.lib, none, "mov"), clips_folder(t.folders) / (std::to_string(none) + "-1.mov"));
}

TEST(ClipRange, ResizeUnderItsRevision) {
  ClipRows t;
  int64_t shown = t.add_bar_clip(true, 3), hidden = t.add_bar_clip(false, 7);
  // The root piece is the parentless item first by position, ties to the smaller id.
  int64_t later = t.add_item(shown, std::nullopt, 1);
  // Inserted after later but placed before it, so picking the root by id alone would change the
  // wrong item.
  int64_t root = t.add_item(shown, std::nullopt, 0);
  // Also at position 0, but inside another item, so it must not be taken for the root.
  int64_t child = t.add_item(shown, root, 0);
  t.add_render(shown, 1, 2);
  int64_t whole_rev = t.revision(t.whole);

  // The clip stands at revision 3 and the caller last saw 2, so the change is refused before
  // anything is written. The error carries both numbers.
  try {
    resize_clip_range(t.lib, shown, 2, 1.5, 2.0);
    FAIL();
  } catch (const Error& e) {
    EXPECT_EQ(e.message(), "That clip has changed since (revision 3, not 2).");
    ASSERT_TRUE(e.find<Stale>());
    EXPECT_EQ(e.find<Stale>()->now, 3);
    EXPECT_EQ(e.find<Stale>()->base, 2);
  }
  EXPECT_EQ(t.revision(shown), 3);

  resize_clip_range(t.lib, shown, 3, 1.5, 2.0);
  // Seconds become flicks at 705,600,000 a second: 1.5 gives 1058400000 and 2.0 gives 1411200000.
  EXPECT_EQ(t.text_of("SELECT start || ' ' || end FROM items WHERE id = ?1", root), "1058400000 1411200000");
  EXPECT_EQ(t.text_of("SELECT start || ' ' || end FROM items WHERE id = ?1", later), "0 100");
  EXPECT_EQ(t.text_of("SELECT start || ' ' || end FROM items WHERE id = ?1", child), "0 100");
  // The finished file no longer plays the new range, so the render goes back to waiting and its
  // old error is cleared.
  EXPECT_EQ(t.text_of("SELECT status || ' ' || coalesce(error, 'NULL') FROM renders WHERE clip_id = ?1", shown),
            "waiting NULL");
  EXPECT_EQ(t.revision(shown), 4);
  EXPECT_EQ(t.revision(t.whole), whole_rev + 1);  // the bar owner's revision goes up too

  resize_clip_range(t.lib, hidden, std::nullopt, 0, 1);  // no items, no render: only revisions
  EXPECT_EQ(t.revision(hidden), 8);
  // Still the one rise from the resize before: a hidden clip doesn't raise its bar owner.
  EXPECT_EQ(t.revision(t.whole), whole_rev + 1);

  try {
    resize_clip_range(t.lib, 999, std::nullopt, 0, 1);
    FAIL();
  } catch (const Error& e) {
    EXPECT_EQ(e.message(), "That clip is gone.");
  }
}

TEST(ClipRange, RefusesWholeClipsAndRootGroups) {
  ClipRows t;
  int64_t clip = t.add_bar_clip(true);
  // No parent and position 0 make this group the root item. The piece inside it must not be
  // resized in its place.
  t.lib.prepare("INSERT INTO items (clip_id, position, kind) VALUES (?1, 0, 'group')").bind(1, clip).run();
  int64_t group = t.lib.last_insert_rowid();
  t.add_item(clip, group, 0);
  t.add_render(clip, 0, std::nullopt);
  // Revisions are part of the comparison, so a refusal that still counted as a change would be
  // caught.
  std::string before = t.dump("SELECT * FROM items ORDER BY id") + t.dump("SELECT * FROM renders ORDER BY clip_id") +
                       t.dump("SELECT id, revision FROM clips ORDER BY id");
  // No expected revision is passed in either call, so the refusals can't come from an outdated
  // one.
  EXPECT_EQ(testing::error_of([&] { resize_clip_range(t.lib, t.whole, std::nullopt, 1, 2); }),
            "A VOD's whole clip always plays the whole VOD, so its piece can't be changed.");
  EXPECT_EQ(testing::error_of([&] { resize_clip_range(t.lib, clip, std::nullopt, 1, 2); }),
            "That clip starts with a group, which has no range of its own.");
  EXPECT_EQ(t.dump("SELECT * FROM items ORDER BY id") + t.dump("SELECT * FROM renders ORDER BY clip_id") +
                t.dump("SELECT id, revision FROM clips ORDER BY id"),
            before);
}

}  // namespace
}  // namespace larkspool

namespace larkspool {
namespace {

TEST(RenderRequeue, HalfDoneCutsOfBarClipsAndEditsWaitAgain) {
  ClipRows t;
  int64_t bar = t.add_bar_clip(true);
  int64_t done = t.add_bar_clip(true);
  t.add_render(bar, 0, std::nullopt);
  t.add_render(done, 0, std::nullopt);
  // add_render stores ready, so both rows are put into cutting by hand. The whole clip's row came
  // with the fixture.
  t.lib.prepare("UPDATE renders SET status = 'cutting' WHERE clip_id IN (?1, ?2)").bind_all(bar, t.whole).run();
  requeue_cutting_renders(t.lib);
  EXPECT_EQ(t.text_of("SELECT status FROM renders WHERE clip_id = ?1", bar), "waiting");
  EXPECT_EQ(t.text_of("SELECT status FROM renders WHERE clip_id = ?1", t.whole), "waiting");
  // A finished render stays ready, so its file isn't cut again.
  EXPECT_EQ(t.text_of("SELECT status FROM renders WHERE clip_id = ?1", done), "ready");
}

}  // namespace
}  // namespace larkspool
