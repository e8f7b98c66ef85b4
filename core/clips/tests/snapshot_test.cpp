/*
 * Tests taking a snapshot of a clip and restoring it, as an undo would need. A snapshot holds the
 * title, items and marks without row ids; restoring it replaces the clip's content with new rows
 * and raises the revision. The fixture builds an edit with a group, a piece outside it, and marks
 * on two VODs. The tests then restore it repeatedly, after a VOD was deleted, onto another clip,
 * and inside a transaction that is rolled back.
 */
#include "core/clips/snapshot.h"
#include "core/clips/read.h"
#include "core/clips/tests/clip_store.h"
#include "core/clips/write.h"

namespace larkspool::clip_tests {
namespace {

class Snapshots : public ClipStore {
protected:
  int64_t vod = 0, other = 0, edit = 0, group = 0;
  void SetUp() override {
    ClipStore::SetUp();
    vod = add_vod("V");
    other = add_vod("Other");
    edit = insert_clip(lib, "Edit", std::nullopt, clock);
    PieceToInsert a{std::nullopt, vod, 0, F, 7, "a", {{F / 4, F / 2}}};
    PieceToInsert b{std::nullopt, other, 2 * F, 3 * F, std::nullopt, "b", {}};
    // c has no end, so the round trip also covers a piece whose range is left open.
    PieceToInsert c{std::nullopt, vod, 4 * F, std::nullopt, std::nullopt, "c", {}};
    group = insert_group(lib, edit, GroupToInsert{"G", {a, b, c}, {}}, std::nullopt, clock);
    insert_root_piece(lib, edit, other, 0, F, "tail", {});
    // The tail ends up as the last root item, which gives the order G, a, b, c, tail that the
    // tests index into.
    move_item(lib, edit, clip_pieces(lib, edit).back().id, std::nullopt);
    MarkToInsert m1{vod, "chapter", F, "one", {}};
    m1.fields.people = {"Ann"};
    m1.fields.end = 2.0;
    insert_mark_row(lib, edit, m1, clock);
    // A mark without a text, next to one with text, people and an end.
    insert_mark_row(lib, edit, MarkToInsert{other, "highlight", 2 * F, std::nullopt, {}}, clock);
  }
  std::vector<int64_t> item_ids(int64_t clip) {
    std::vector<int64_t> out;
    for (const auto& i : item_tree(lib, clip)) out.push_back(i.id);
    return out;
  }
};

TEST_F(Snapshots, SnapshotListsGroupsBeforeTheirPieces) {
  // A missing clip has no snapshot, while an empty clip has one with its title and two empty
  // lists.
  EXPECT_EQ(snapshot_clip(lib, 999), std::nullopt);
  int64_t empty = insert_clip(lib, "Empty", std::nullopt, clock);
  EXPECT_EQ(snapshot_clip(lib, empty), (ClipSnapshot{"Empty", {}, {}}));

  auto snap = snapshot_clip(lib, edit);
  ASSERT_TRUE(snap);
  EXPECT_EQ(snap->title, "Edit");
  ASSERT_EQ(snap->items.size(), 5u);
  // An item without a VOD is a group.
  EXPECT_EQ(snap->items[0].vod_id, std::nullopt);
  EXPECT_EQ(snap->items[0].title, "G");
  EXPECT_EQ(snap->items[1], (PieceToInsert{0, vod, 0, F, 7, "a", {{F / 4, F / 2}}}));
  // The parent is an index into this same list, not a row id. That is why a group has to come
  // before its pieces: on restore its new row must exist before they can point to it.
  EXPECT_EQ(snap->items[1].parent, 0u);
  EXPECT_EQ(snap->items[2].parent, 0u);
  EXPECT_EQ(snap->items[3].parent, 0u);
  EXPECT_EQ(snap->items[4].parent, std::nullopt);
  EXPECT_EQ(snap->items[4].title, "tail");
  ASSERT_EQ(snap->marks.size(), 2u);
  EXPECT_EQ(snap->marks[0].text, "one");
  EXPECT_EQ(snap->marks[0].fields.people, (std::vector<std::string>{"Ann"}));
  EXPECT_EQ(snap->marks[0].fields.end, 2.0);
}

TEST_F(Snapshots, RestoringTwiceGivesTheSameContentWithNewIds) {
  auto snap = *snapshot_clip(lib, edit);
  int64_t rev = revision(edit);
  auto first_ids = item_ids(edit);
  restore_clip_txn(lib, edit, snap, clock);
  // Read between the two restores, so the last ids can be compared with both earlier sets.
  auto second_ids = item_ids(edit);
  EXPECT_EQ(snapshot_clip(lib, edit), snap);
  restore_clip_txn(lib, edit, snap, clock);
  EXPECT_EQ(snapshot_clip(lib, edit), snap);
  auto third_ids = item_ids(edit);
  // Each restore counts as one change, even when the content comes out the same.
  EXPECT_EQ(revision(edit), rev + 2);
  for (int64_t id : third_ids) {
    EXPECT_EQ(std::count(first_ids.begin(), first_ids.end(), id), 0);
    EXPECT_EQ(std::count(second_ids.begin(), second_ids.end(), id), 0);
  }
  auto marks = clip_marks(lib, edit);
  ASSERT_EQ(marks.size(), 2u);
  EXPECT_GT(marks[0].id, 4);  // neither the first two ids nor the next two
}

TEST_F(Snapshots, PiecesAndMarksOfADeletedVodAreDropped) {
  auto snap = *snapshot_clip(lib, edit);
  // The snapshot was taken before this, so it still names the deleted VOD in b, in tail and in the
  // second mark.
  lib.prepare("DELETE FROM vods WHERE id = ?1").bind(1, other).run();
  restore_clip_txn(lib, edit, snap, clock);
  auto tree = item_tree(lib, edit);
  ASSERT_EQ(tree.size(), 3u);  // G, a, c
  EXPECT_EQ(tree[1].title, "a");
  EXPECT_EQ(tree[2].title, "c");
  // a, b and c stood at 0, 1 and 2. Dropping b doesn't close the gap, so c stays at 2.
  EXPECT_EQ(tree[2].position, 2);  // keeps its place: the gap stays
  auto marks = clip_marks(lib, edit);
  ASSERT_EQ(marks.size(), 1u);
  EXPECT_EQ(marks[0].vod_id, vod);
  EXPECT_EQ(pieces_of(vod), 3);  // the whole clip's piece, a and c
}

TEST_F(Snapshots, EmptySnapshotEmptiesTheClip) {
  // The title is restored as well, and the clip itself stays when nothing is left in it.
  restore_clip_txn(lib, edit, ClipSnapshot{"Renamed", {}, {}}, clock);
  EXPECT_TRUE(item_tree(lib, edit).empty());
  EXPECT_TRUE(clip_marks(lib, edit).empty());
  EXPECT_EQ(clip_title(lib, edit), "Renamed");
  EXPECT_EQ(error_of([&] { restore_clip_txn(lib, 999, ClipSnapshot{}, clock); }), "That clip is gone.");
}

TEST_F(Snapshots, OnlyAShownBarClipRaisesItsOwner) {
  int64_t bar = insert_clip(lib, "Bar", edit, clock);
  auto snap = *snapshot_clip(lib, edit);
  // A snapshot can be restored onto a clip other than the one it came from; here the edit's
  // content goes onto a clip on its own bar.
  restore_clip_txn(lib, bar, snap, clock);
  EXPECT_EQ(revision(bar), 1);
  EXPECT_EQ(revision(edit), 1);
  lib.prepare("UPDATE clips SET shown = 0 WHERE id = ?1").bind(1, bar).run();
  restore_clip_txn(lib, bar, snap, clock);
  EXPECT_EQ(revision(bar), 2);
  // Unchanged from before: with the bar clip hidden, the second restore raises the clip and not
  // the edit.
  EXPECT_EQ(revision(edit), 1);
  EXPECT_EQ(snapshot_clip(lib, bar)->items, snap.items);
}

TEST_F(Snapshots, RestoreInsideARolledBackCallerLeavesNothing) {
  auto snap = *snapshot_clip(lib, edit);
  std::string before = tables();
  {
    Transaction tx(lib);
    restore_clip_txn(lib, edit, ClipSnapshot{"x", {}, {}}, clock);
    // Shows that the restore did take effect inside the transaction, so the equal tables
    // afterwards are due to the rollback.
    EXPECT_TRUE(item_tree(lib, edit).empty());
  }
  EXPECT_EQ(tables(), before);
  EXPECT_EQ(snapshot_clip(lib, edit), snap);
}

}  // namespace
}  // namespace larkspool::clip_tests
