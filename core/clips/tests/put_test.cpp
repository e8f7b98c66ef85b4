/*
 * Builds an edit of three one-second pieces, puts spans, clips, highlights and VOD ranges into it
 * and reads the stored rows back. The main call takes a list of puts and a target, which is either
 * the edit's timeline, with an optional index, or its bar. Refused calls are checked by comparing
 * `tables()` before and after, so the setup writes must come before the first copy. `F` is one
 * second in flicks, the unit of the item rows, while the puts take seconds.
 */
#include "core/clips/put.h"
#include "core/clips/read.h"
#include "core/clips/tests/clip_store.h"
#include "core/clips/write.h"

namespace larkspool::clip_tests {
namespace {

class PutInEdit : public ClipStore {
protected:
  // Both VODs last 60 s, so 60 is the first start that lies past the end.
  int64_t x = 0, y = 0, edit = 0;
  std::vector<int64_t> roots;  // the edit's three root pieces
  void SetUp() override {
    ClipStore::SetUp();
    x = add_vod("X", 60.0);
    y = add_vod("Y", 60.0);
    edit = insert_clip(lib, "Edit", std::nullopt, clock);
    for (int k = 0; k < 3; ++k) {
      roots.push_back(insert_root_piece(lib, edit, x, k * F, (k + 1) * F, "R", {}));
      // The move fixes the order: `roots[k]` sits at position k and plays second k to k + 1 of X.
      move_item(lib, edit, roots.back(), k);
    }
  }
  // The ids of the edit's root items in order.
  std::vector<int64_t> root_items(int64_t clip) {
    std::vector<int64_t> out;
    for (const auto& it : item_tree(lib, clip))
      if (!it.parent) out.push_back(it.id);
    return out;
  }
  // Plays 20 s: X from 10 to 20 s, then Y from 0 to 10 s. A span of it from 5 to 15 s crosses the
  // seam and gives X 15-20 and Y 0-5.
  int64_t two_piece_clip() {
    int64_t src = insert_clip(lib, "Source", std::nullopt, clock);
    insert_root_piece(lib, src, x, 10 * F, 20 * F, "first", {});
    move_item(lib, src, insert_root_piece(lib, src, y, 0, 10 * F, "second", {}), 1);
    return src;
  }
  void add_mark(int64_t clip, int64_t vod, const char* kind, double at) {
    insert_mark_row(lib, clip, MarkToInsert{vod, kind, flicks_from_seconds(at), std::string(kind), {}}, clock);
  }
};

TEST_F(PutInEdit, ItemsLandInOrderAtTheIndex) {
  int64_t src = two_piece_clip();
  int64_t clip = insert_clip(lib, "A clip", whole_clip(y), clock);
  insert_root_piece(lib, clip, y, 30 * F, 40 * F, "", {});
  add_mark(whole_clip(x), x, "chapter", 45);
  // Makes four root items: two pieces for the span and a group each for the clip and the
  // highlight. They go in at index 2, before the third old root, so 3 + 4 = 7.
  std::vector<Put> items{PutSpan{src, 5, 15}, PutClip{clip}, PutHighlight{x, 40, 50, "Best"}};
  EXPECT_TRUE(put_in_edit_txn(lib, edit, items, PutTarget{false, 2}, clock).empty());

  auto tree = item_tree(lib, edit);
  auto top = root_items(edit);
  ASSERT_EQ(top.size(), 7u);
  EXPECT_EQ(top[0], roots[0]);
  EXPECT_EQ(top[1], roots[1]);
  EXPECT_EQ(top[6], roots[2]);
  auto item = [&](int64_t id) {
    for (const auto& it : tree)
      if (it.id == id) return it;
    return Item{};
  };
  EXPECT_EQ(item(top[2]).start, 15 * F);  // the span's pieces, one root each
  EXPECT_EQ(item(top[3]).end, 5 * F);
  EXPECT_EQ(item(top[4]).title, "A clip");  // the clip's group
  EXPECT_FALSE(item(top[4]).vod_id);
  EXPECT_EQ(item(top[5]).title, "Best");  // the highlight's group
  for (size_t k = 0; k < top.size(); ++k) EXPECT_EQ(item(top[k]).position, int64_t(k));
  EXPECT_EQ(revision(edit), 3);  // once per item
  // The chapter is on X's whole clip, inside the highlight's 40 to 50 s, so it comes along at its
  // own VOD time.
  EXPECT_EQ(dump("SELECT kind, at FROM marks WHERE clip_id = " + std::to_string(edit)),
            "chapter|" + std::to_string(45 * F) + "|\n");
}

TEST_F(PutInEdit, AFailingItemRollsBackTheOthers) {
  int64_t src = two_piece_clip();
  std::string before = tables();
  // The first two puts are good and the third fails on its negative start; the unchanged tables
  // below mean that nothing of the first two stays.
  std::vector<Put> items{PutSpan{src, 5, 15}, PutVod{y}, PutHighlight{x, -1, 5, "Bad"}};
  EXPECT_EQ(error_of([&] {
              put_in_edit_txn(lib, edit, items, PutTarget{false, 2}, clock);
            }),
            "A clip has to end after it starts.");
  EXPECT_EQ(error_of([&] {
              put_in_edit_txn(lib, edit, {PutHighlight{x, 60, 70, "Late"}}, {}, clock);
            }),
            "That's past the end of the video.");
  EXPECT_EQ(error_of([&] {
              put_in_edit_txn(lib, edit, {PutHighlight{999, 1, 2, "Gone"}}, {}, clock);
            }),
            "That VOD is gone.");
  EXPECT_EQ(tables(), before);
  // The edit is looked up even when there is nothing to put into it.
  EXPECT_EQ(error_of([&] { put_in_edit_txn(lib, 999, {}, {}, clock); }), "That edit is gone.");
  EXPECT_TRUE(put_in_edit_txn(lib, edit, {}, {}, clock).empty());
  EXPECT_EQ(tables(), before);

  put_in_edit_txn(lib, edit, {PutHighlight{x, 50, 70, "Cut back"}}, {}, clock);  // no index: the end
  auto last = item_tree(lib, edit).back();
  EXPECT_EQ(last.start, 50 * F);
  EXPECT_EQ(last.end, 60 * F);
}

TEST_F(PutInEdit, OntoTheBar) {
  PutTarget bar{true, std::nullopt};
  auto made = put_in_edit_txn(lib, edit, {PutSpan{edit, 0, 2}}, bar, clock);
  ASSERT_EQ(made.size(), 1u);
  EXPECT_EQ(revision(edit), 1);
  std::string before = tables();
  // The span's clip and the clip named by id are both on the bar already, so no ids come back.
  EXPECT_TRUE(put_in_edit_txn(lib, edit, {PutSpan{edit, 0, 2}, PutClip{made[0]}}, bar, clock).empty());
  EXPECT_EQ(tables(), before);

  // A clip already on the bar still goes onto the timeline, as a group.
  put_in_edit_txn(lib, edit, {PutClip{made[0]}}, {}, clock);
  // The clip plays two pieces but adds one root, its group: 3 + 1.
  EXPECT_EQ(root_items(edit).size(), 4u);

  // Pieces make a new clip; a VOD of unknown length keeps the end as given.
  int64_t unknown = add_vod("Unknown", std::nullopt);
  int64_t edit_before = revision(edit);
  auto range = put_in_edit_txn(lib, edit, {PutRange{unknown, 100, 250, "Long"}}, bar, clock);
  ASSERT_EQ(range.size(), 1u);
  EXPECT_EQ(get_clip(lib, range[0])->end, 250.0);
  EXPECT_EQ(get_clip(lib, range[0])->title, "Long");
  EXPECT_EQ(revision(range[0]), 1);
  // One range raises the edit by two here, while the span above raised it by one.
  EXPECT_EQ(revision(edit), edit_before + 2);

  EXPECT_EQ(error_of([&] { put_in_edit_txn(lib, edit, {PutClip{999}}, bar, clock); }), "That clip is gone.");
}

TEST_F(PutInEdit, AClipComesWithTheMarksItPlays) {
  int64_t clip = insert_clip(lib, "Struck", whole_clip(y), clock);
  insert_root_piece(lib, clip, y, 0, 10 * F, "", {{2 * F, 4 * F}});
  add_mark(clip, y, "chapter", 3);    // in the struck range: moves to 4 s, carried
  add_mark(clip, y, "highlight", 3);  // in the struck range: not placed, not carried
  add_mark(clip, y, "cut", 5);
  add_mark(clip, y, "highlight", 6);
  lib.prepare("UPDATE marks SET imported_as = 'a1' WHERE clip_id = ?1").bind(1, clip).run();
  add_clip_to_edit(lib, edit, clip, 0, clock);
  // The copies hold the mark's own VOD time, so the chapter stays at 3 s though it plays from 4 s.
  // The cut at 5 s is in a kept span, but its kind isn't carried.
  EXPECT_EQ(dump("SELECT kind, at, imported_as FROM marks WHERE clip_id = " + std::to_string(edit) + " ORDER BY id"),
            "chapter|" + std::to_string(3 * F) + "|a1|\nhighlight|" + std::to_string(6 * F) + "|a1|\n");
  auto group = item_tree(lib, edit).front();
  EXPECT_EQ(group.title, "Struck");
  EXPECT_EQ(item_tree(lib, edit)[1].struck, (std::vector<FlickPair>{{2 * F, 4 * F}}));

  std::string before = tables();
  EXPECT_EQ(error_of([&] { add_clip_to_edit(lib, edit, edit, std::nullopt, clock); }),
            "A clip can't go inside itself.");
  EXPECT_EQ(error_of([&] { add_clip_to_edit(lib, edit, 999, std::nullopt, clock); }), "That clip is gone.");
  EXPECT_EQ(tables(), before);
}

TEST_F(PutInEdit, RangePiece) {
  // Sits exactly on the start of the range added below and still comes along.
  add_mark(whole_clip(y), y, "chapter", 5);
  add_range_piece(lib, edit, revision(edit), y, 5 * F, 8 * F, "Range", 1, clock);
  auto top = root_items(edit);
  EXPECT_EQ(get_piece(lib, top[1])->vod_id, y);
  EXPECT_EQ(clip_marks(lib, edit).size(), 1u);
  std::string before = tables();
  // The edit is at revision 1 by now, so 0 is out of date.
  EXPECT_TRUE(error_of([&] {
                add_range_piece(lib, edit, 0, y, 0, F, "", std::nullopt, clock);
              }).starts_with("That clip has changed since"));
  EXPECT_EQ(tables(), before);
  EXPECT_EQ(clip_revision(lib, edit), 1);
  EXPECT_FALSE(clip_revision(lib, 999));
}

}  // namespace
}  // namespace larkspool::clip_tests
