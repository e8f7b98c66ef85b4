#include <cmath>
#include <tuple>

#include "core/clips/edit_ranges.h"
#include "core/clips/read.h"
#include "core/clips/tests/clip_store.h"
#include "core/clips/write.h"

namespace larkspool::clip_tests {
namespace {

using Span = std::tuple<int64_t, double, double>;  // VOD, start, end in seconds

class Stretches : public ClipStore {
protected:
  int64_t x = 0, y = 0;
  void SetUp() override {
    ClipStore::SetUp();
    x = add_vod("X", 60.0);
    y = add_vod("Y", 60.0);
  }
  // An edit of piece A (X, 0 to 10 s) then piece B (Y, 0 to 20 s).
  int64_t edit_a_b() {
    int64_t edit = insert_clip(lib, "Edit", std::nullopt, clock);
    int64_t a = insert_root_piece(lib, edit, x, 0, 10 * F, "A", {});
    int64_t b = insert_root_piece(lib, edit, y, 0, 20 * F, "B", {});
    move_item(lib, edit, a, 0);
    move_item(lib, edit, b, 1);
    return edit;
  }
  std::vector<Span> spans(int64_t clip) {
    std::vector<Span> out;
    for (const auto& p : clip_pieces(lib, clip)) out.emplace_back(p.vod_id, p.start, p.end);
    return out;
  }
  int64_t mark(int64_t clip, int64_t vod, const char* kind, double at) {
    return insert_mark_row(lib, clip, MarkToInsert{vod, kind, flicks_from_seconds(at), std::nullopt, {}}, clock);
  }
};

TEST_F(Stretches, RemovalTable) {
  struct Case {
    double from, to;
    std::vector<Span> want;
  } cases[] = {
      {5, 25, {{x, 0, 5}, {y, 15, 20}}},
      {0, 10, {{y, 0, 20}}},
      {10, 30, {{x, 0, 10}}},
      {12, 18, {{x, 0, 10}, {y, 0, 2}, {y, 8, 20}}},  // the middle of B cut out
      {0.03, 5, {{x, 5, 10}, {y, 0, 20}}},            // starting within 0.04 s counts as the start
      {9.97, 10, {{x, 0, 10}, {y, 0, 20}}},           // 0.03 s of A: left alone
      {5, 9.97, {{x, 0, 5}, {y, 0, 20}}},             // ending within 0.04 s of A's end reaches it
  };
  for (const auto& c : cases) {
    int64_t edit = edit_a_b();
    remove_edit_stretch(lib, edit, c.from, c.to);
    EXPECT_EQ(spans(edit), c.want) << c.from << "-" << c.to;
    EXPECT_GE(revision(edit), 1);
  }
}

TEST_F(Stretches, StruckGapsAndEmptyGroups) {
  int64_t edit = insert_clip(lib, "Edit", std::nullopt, clock);
  int64_t p = insert_root_piece(lib, edit, x, 0, 10 * F, "P", {{2 * F, 4 * F}});  // plays 8 s
  remove_edit_stretch(lib, edit, 1, 3);
  EXPECT_EQ(spans(edit), (std::vector<Span>{{x, 0, 1}, {x, 5, 10}}));
  EXPECT_EQ(get_piece(lib, p)->end, 1 * F);

  // A piece that was the only thing in a group inside a group takes both groups with it.
  int64_t nested = insert_clip(lib, "Nested", std::nullopt, clock);
  PieceToInsert outer{std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt, "inner", {}};
  PieceToInsert piece{0, x, 0, 10 * F, std::nullopt, "A", {}};
  insert_group(lib, nested, GroupToInsert{"outer", {outer, piece}, {}}, std::nullopt, clock);
  insert_root_piece(lib, nested, y, 0, 10 * F, "B", {});
  remove_edit_stretch(lib, nested, 0, 10);
  EXPECT_EQ(spans(nested), (std::vector<Span>{{y, 0, 10}}));
  EXPECT_EQ(one("SELECT count(*) FROM items WHERE clip_id = ?1", nested), 1);
}

TEST_F(Stretches, CutMarksNearTheStretchGo) {
  int64_t edit = edit_a_b();
  int64_t before = mark(edit, x, "cut", 4.99);
  int64_t after = mark(edit, y, "cut", 5.01);     // edit time 15.01
  int64_t kept_cut = mark(edit, y, "cut", 5.05);  // edit time 15.05
  int64_t chapter = mark(edit, x, "chapter", 7);
  remove_edit_stretch(lib, edit, 5, 15);
  EXPECT_EQ(spans(edit), (std::vector<Span>{{x, 0, 5}, {y, 5, 20}}));
  std::vector<int64_t> left;
  for (const auto& m : clip_marks(lib, edit)) left.push_back(m.id);
  EXPECT_EQ(left, (std::vector<int64_t>{kept_cut, chapter})) << before << " " << after;
}

TEST_F(Stretches, RefusalsChangeNothing) {
  int64_t empty = insert_clip(lib, "Empty", std::nullopt, clock);
  int64_t edit = edit_a_b();
  std::string before = tables();
  EXPECT_EQ(error_of([&] { remove_edit_stretch(lib, empty, 0, 1); }), "Nothing of the edit plays there.");
  EXPECT_EQ(error_of([&] { remove_edit_stretch(lib, edit, 30, 35); }), "That's past the end of the video.");
  EXPECT_EQ(error_of([&] { remove_edit_stretch(lib, edit, 5, 5); }), "A clip has to end after it starts.");
  EXPECT_EQ(error_of([&] { remove_edit_stretch(lib, edit, -1, 5); }), "A clip has to end after it starts.");
  EXPECT_EQ(error_of([&] { remove_edit_stretch(lib, whole_clip(x), 5, 6); }),
            "A VOD's whole clip always plays the whole VOD, so its piece can't be changed.");
  EXPECT_EQ(tables(), before);
}

TEST_F(Stretches, DeclinedSplitFailsInsteadOfDroppingTheTail) {
  // Far into a long VOD, rounding puts the second half's start on the split margin: the
  // split declines although the removal stops short of the piece's end.
  int64_t vod = add_vod("Long", 20000.0);
  int64_t edit = insert_clip(lib, "Edit", std::nullopt, clock);
  insert_root_piece(lib, edit, vod, 8880977787844, 8882778900992, "P", {});
  auto p = clip_pieces(lib, edit).at(0);
  double to = std::nextafter((p.end - p.start) - 0.04, 0.0);
  std::string before = tables();
  EXPECT_EQ(error_of([&] { remove_edit_stretch(lib, edit, 0.5, to); }), "That's not inside the piece.");
  EXPECT_EQ(tables(), before);
}

TEST_F(Stretches, RemoveParts) {
  int64_t edit = edit_a_b();
  int64_t other = edit_a_b();
  auto b = clip_pieces(lib, edit).at(1).id;
  auto foreign = clip_pieces(lib, other).at(0).id;
  // Latest first, so the earlier stretch still measures the same times.
  remove_edit_parts(lib, edit, {{25, 30}, {2, 4}}, {foreign, 9999});
  EXPECT_EQ(spans(edit), (std::vector<Span>{{x, 0, 2}, {x, 4, 10}, {y, 0, 15}}));
  remove_edit_parts(lib, edit, {}, {b});
  EXPECT_EQ(spans(edit), (std::vector<Span>{{x, 0, 2}, {x, 4, 10}}));
  EXPECT_EQ(spans(other).size(), 2u);

  std::string before = tables();
  EXPECT_EQ(error_of([&] {
              remove_edit_parts(lib, edit, {{1, 1.5}, {50, 60}}, {});
            }),
            "That's past the end of the video.");
  EXPECT_EQ(tables(), before);  // the first stretch came back with the failing second
}

TEST_F(Stretches, RemovePartsTakesTheStretchesLatestStartFirstInWhateverOrderGiven) {
  // Given earliest first, the second stretch would be measured on the shortened edit.
  int64_t edit = edit_a_b();
  remove_edit_parts(lib, edit, {{2, 4}, {25, 30}}, {});
  EXPECT_EQ(spans(edit), (std::vector<Span>{{x, 0, 2}, {x, 4, 10}, {y, 0, 15}}));
}

TEST_F(Stretches, RangeGroupAndMarkCopy) {
  int64_t whole = whole_clip(x);
  mark(whole, x, "chapter", 5);  // exactly at the start: copied
  mark(whole, x, "cut", 6);      // never copied
  lib.prepare("UPDATE marks SET imported_as = 'x1', source = 'annotations' WHERE clip_id = ?1").bind(1, whole).run();
  mark(whole, x, "highlight", 8);  // exactly at the end: not copied
  int64_t edit = edit_a_b();
  int64_t group = insert_range_group(lib, edit, std::nullopt, edit, "Best", x, 5 * F, 8 * F, 1, clock);
  auto tree = item_tree(lib, edit);
  ASSERT_EQ(tree.size(), 4u);
  EXPECT_EQ(tree[1].id, group);
  EXPECT_EQ(tree[1].title, "Best");
  EXPECT_EQ(tree[2].parent, group);
  EXPECT_EQ(tree[2].title, "Best");
  EXPECT_EQ(tree[2].start, 5 * F);
  EXPECT_EQ(tree[2].end, 8 * F);
  EXPECT_TRUE(tree[2].struck.empty());
  EXPECT_EQ(dump("SELECT kind, at, source, imported_as FROM marks WHERE clip_id = " + std::to_string(edit)),
            "chapter|" + std::to_string(5 * F) + "|annotations|~|\n");
  EXPECT_EQ(revision(edit), 1);

  std::string before = tables();
  EXPECT_TRUE(error_of([&] {
                insert_range_group(lib, edit, 0, edit, "T", x, 0, F, std::nullopt, clock);
              }).starts_with("That clip has changed since"));
  EXPECT_EQ(tables(), before);
}

}  // namespace
}  // namespace larkspool::clip_tests
