/*
 * Tests change_clip, through which changes to a clip are made: it compares the expected revision,
 * runs the caller's change and raises the revision. The fixture's rename gives it the smallest
 * possible change. Around that the tests check what a refusal reports, whether the owner of the
 * bar is raised as well, and that the work joins a transaction the caller already has open. The
 * last test covers how new clips get their ids and positions.
 */
#include "core/clips/revision.h"
#include "core/clips/read.h"
#include "core/clips/tests/clip_store.h"
#include "core/clips/write.h"

namespace larkspool::clip_tests {
namespace {

class Revision : public ClipStore {
protected:
  // The callback writes the title with plain SQL, so any change of revision seen in the tests
  // comes from change_clip.
  void rename(int64_t clip, std::optional<int64_t> expected, const std::string& title) {
    change_clip(lib, clip, expected,
                [&] { lib.prepare("UPDATE clips SET title = ?2 WHERE id = ?1").bind_all(clip, title).run(); });
  }
};

TEST_F(Revision, ExpectedRevisionIsCheckedThenRaised) {
  int64_t edit = insert_clip(lib, "Edit", std::nullopt, clock);
  lib.prepare("UPDATE clips SET revision = 5 WHERE id = ?1").bind(1, edit).run();

  rename(edit, 5, "First");
  EXPECT_EQ(revision(edit), 6);
  EXPECT_EQ(clip_title(lib, edit), "First");

  try {
    // The clip is at 6 after the first rename, so expecting 5 again is stale. Title and revision
    // must both stay as they were.
    rename(edit, 5, "Second");
    FAIL() << "no Stale";
  } catch (const Error& e) {
    const Stale* s = e.find<Stale>();
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->clip, edit);
    EXPECT_EQ(s->base, 5);
    EXPECT_EQ(s->now, 6);
    EXPECT_EQ(e.message(), "That clip has changed since (revision 6, not 5).");
  }
  EXPECT_EQ(revision(edit), 6);
  EXPECT_EQ(clip_title(lib, edit), "First");

  rename(edit, std::nullopt, "Third");  // no expected revision: never stale
  EXPECT_EQ(revision(edit), 7);
}

TEST_F(Revision, MissingClipIsGone) {
  int64_t edit = insert_clip(lib, "Edit", std::nullopt, clock);
  delete_clip_row(lib, edit);
  // A missing clip gives the same message with or without an expected revision, and for a deleted
  // id as for one never used.
  for (auto expected : {std::optional<int64_t>(0), std::optional<int64_t>()}) {
    EXPECT_EQ(error_of([&] { rename(edit, expected, "x"); }), "That clip is gone.");
    EXPECT_EQ(error_of([&] { rename(9999, expected, "x"); }), "That clip is gone.");
  }
}

TEST_F(Revision, OnlyAShownBarClipRaisesItsOwner) {
  int64_t vod = add_vod("V");
  int64_t edit = insert_clip(lib, "Edit", std::nullopt, clock);
  int64_t on_edit = insert_clip(lib, "On edit", edit, clock);
  int64_t on_vod = insert_clip(lib, "On VOD", whole_clip(vod), clock);
  int64_t hidden = insert_clip(lib, "Hidden", edit, clock);
  lib.prepare("UPDATE clips SET shown = 0 WHERE id = ?1").bind(1, hidden).run();

  struct Case {
    int64_t clip;
    int64_t owner;
    int64_t owner_rise;
  } cases[] = {{on_edit, edit, 1},
               {on_vod, whole_clip(vod), 1},
               {hidden, edit, 0},
               {edit, whole_clip(vod), 0},
               {whole_clip(vod), edit, 0}};
  for (const auto& c : cases) {
    // Read again for each case, since earlier cases have already raised some of these clips.
    int64_t before = revision(c.clip), owner_before = revision(c.owner);
    rename(c.clip, std::nullopt, "renamed");
    EXPECT_EQ(revision(c.clip), before + 1) << c.clip;
    EXPECT_EQ(revision(c.owner), owner_before + c.owner_rise) << c.clip;
  }
}

TEST_F(Revision, RolledBackCallerLeavesNothing) {
  int64_t edit = insert_clip(lib, "Edit", std::nullopt, clock);
  int64_t bar = insert_clip(lib, "Bar", edit, clock);
  std::string before = tables();
  {
    // Never committed, so leaving the block rolls it back. Had change_clip committed by itself,
    // the rename would survive.
    Transaction tx(lib);
    ASSERT_TRUE(tx.owns());
    rename(bar, 0, "changed");
    EXPECT_EQ(revision(bar), 1);  // joined the open transaction
    EXPECT_TRUE(lib.in_transaction());
  }
  EXPECT_FALSE(lib.in_transaction());
  EXPECT_EQ(tables(), before);
}

TEST_F(Revision, ClipIdsAreNeverReused) {
  int64_t a = insert_clip(lib, "A", std::nullopt, clock);
  int64_t b = insert_clip(lib, "B", std::nullopt, clock);
  EXPECT_EQ(a, 1);
  // New edits go to the front: the first gets position -1, the next -2.
  EXPECT_EQ(one("SELECT position FROM clips WHERE id = ?1", a), -1);
  EXPECT_EQ(one("SELECT position FROM clips WHERE id = ?1", b), -2);
  // With b gone the largest id left is 1, so counting from the clips table alone could give b's id
  // to the next clip.
  delete_clip_row(lib, b);
  int64_t c = insert_clip(lib, "C", std::nullopt, clock);
  EXPECT_GT(c, b);
  // Each clip gets its renders row on insertion, and b's went with it, which leaves those of a and
  // c.
  EXPECT_EQ(one("SELECT count(*) FROM renders"), 2);
}

}  // namespace
}  // namespace larkspool::clip_tests
