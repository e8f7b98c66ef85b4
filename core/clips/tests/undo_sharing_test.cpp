// Snapshots that share their unchanged rows: the values stay what was read, and the history
// of a large document keeps its 200 entries within the budget.
#include <gtest/gtest.h>

#include <unordered_map>

#include "core/clips/shared_rows.h"
#include "core/clips/undo_history.h"

namespace larkspool {
namespace {

std::vector<int> count_up(int n) {
  std::vector<int> v;
  for (int k = 0; k < n; ++k) v.push_back(k);
  return v;
}

// Of `rows`' chunks, how many `base` holds too.
size_t shared_chunks(const SharedRows<int>& rows, const SharedRows<int>& base) {
  std::vector<const void*> held;
  base.each_chunk([&](const void* c, const auto&) { held.push_back(c); });
  size_t n = 0;
  rows.each_chunk([&](const void* c, const auto&) { n += std::find(held.begin(), held.end(), c) != held.end(); });
  return n;
}

TEST(SharedRows, AListKeepsItsRowsAndSharesTheChunksItDidNotTouch) {
  const std::vector<int> base_rows = count_up(1000);  // 8 chunks
  struct Case {
    const char* what;
    std::vector<int> rows;
    size_t at_least_shared;
  } cases[] = {
      {"the same", base_rows, 8},
      {"one removed inside",
       [&] {
         auto v = base_rows;
         v.erase(v.begin() + 500);
         return v;
       }(),
       7},
      {"one put first",
       [&] {
         auto v = base_rows;
         v.insert(v.begin(), -1);
         return v;
       }(),
       7},
      {"the last changed",
       [&] {
         auto v = base_rows;
         v.back() = -1;
         return v;
       }(),
       7},
      {"two far apart changed",
       [&] {
         auto v = base_rows;
         v[10] = -1;
         v[990] = -1;
         return v;
       }(),
       6},
      {"one moved far",
       [&] {
         auto v = base_rows;
         v.erase(v.begin() + 100);
         v.insert(v.begin() + 900, 100);
         return v;
       }(),
       6},
      {"300 put inside",
       [&] {
         auto v = base_rows;
         v.insert(v.begin() + 500, 300, -1);
         return v;
       }(),
       7},
      {"all different", std::vector<int>(1000, -1), 0},
      {"a short list", {0, 1, 2}, 0},
  };
  SharedRows<int> base(base_rows);
  ASSERT_EQ(base.chunk_count(), 8u);
  for (const Case& c : cases) {
    SharedRows<int> rows(c.rows);
    rows.share_unchanged(base);
    EXPECT_EQ(rows.to_vector(), c.rows) << c.what;
    EXPECT_GE(shared_chunks(rows, base), c.at_least_shared) << c.what;
    EXPECT_EQ(rows == base, c.rows == base_rows) << c.what;
    EXPECT_EQ(rows.size(), c.rows.size()) << c.what;
    if (!c.rows.empty()) {
      EXPECT_EQ(rows[c.rows.size() - 1], c.rows.back()) << c.what;
    }
  }
  EXPECT_EQ(base.to_vector(), base_rows);

  // A copy that changes leaves the list it came from alone.
  SharedRows<int> copy = base;
  copy.push_back(7);
  EXPECT_EQ(base.size(), 1000u);
  EXPECT_EQ(copy.size(), 1001u);
  std::unordered_map<const void*, std::shared_ptr<const std::vector<int>>> done;
  SharedRows<int> changed = base.changed([](int& r) { return r == 3 ? (r = 4, true) : false; }, done);
  EXPECT_EQ(base[3], 3);
  EXPECT_EQ(changed[3], 4);
  EXPECT_EQ(shared_chunks(changed, base), 7u);
}

DocSnapshot marks_of(const std::vector<KeptMark>& marks) {
  DocSnapshot s;
  for (const KeptMark& m : marks) s.marks.push_back(m);
  for (int k = 0; k < 500; ++k) {
    ClipSnapshot clip;
    clip.title = "A clip title of some length " + std::to_string(k);
    clip.items.push_back(PieceToInsert{std::nullopt, 1, k * 10, k * 10 + 5, std::nullopt, "", {}});
    s.bar.push_back(BarClip{k + 1, std::move(clip)});
  }
  return s;
}

TEST(UndoSharing, TwoHundredChangesOfALargeVodFitTheBudgetAndEachStateStaysAsRead) {
  const Doc vod{Doc::Kind::vod, 1}, other{Doc::Kind::vod, 2};
  std::vector<KeptMark> first;
  for (int k = 0; k < 7000; ++k)
    first.push_back(KeptMark{"cut", k * 5.0, "A mark of the stream, number " + std::to_string(k),
                             MarkFields{std::nullopt, "category", "a note of the mark", "import", {"Ann"}, {}, {}}});
  // Change k removes one mark, each somewhere else.
  auto change = [](std::vector<KeptMark>& marks, int k) { marks.erase(marks.begin() + (k * 997) % marks.size()); };
  History h;
  h.view = vod;
  size_t whole = entry_bytes(UndoEntry{vod, std::nullopt, {}, marks_of(first), marks_of(first), "x", 0, 0});
  // Each snapshot is read anew, as the change commands read them.
  std::vector<KeptMark> now = first, at_150;
  for (int k = 1; k <= 200; ++k) {
    DocSnapshot before = marks_of(now);
    change(now, k);
    if (k == 150) at_150 = now;
    record_entry(h, UndoEntry{vod, std::nullopt, {}, std::move(before), marks_of(now), "Mark removed", 0, 0});
  }
  ASSERT_EQ(h.undo_side[vod].size(), 200u);
  size_t held = history_bytes(h);
  EXPECT_LE(held, h.byte_budget);
  // The first state whole, then little more than the chunk each change rewrote.
  EXPECT_LT(held, whole / 2 + 200 * whole / 50);
  now = first;
  for (int k = 1; k <= 200; ++k) {
    const UndoEntry& e = h.undo_side[vod][k - 1];
    ASSERT_EQ(e.before.marks.to_vector(), now) << k;
    change(now, k);
    ASSERT_EQ(e.after.marks.to_vector(), now) << k;
    ASSERT_EQ(e.after.bar.size(), 500u);
  }
  // Undo moves entries across without copying what they hold.
  for (int k = 0; k < 50; ++k) {
    auto e = take_reachable(h, Side::undo, vod);
    ASSERT_TRUE(e);
    settle(h, Side::undo, std::move(*e), 0);
  }
  EXPECT_EQ(history_bytes(h), held);
  // A new change after those undos starts from the state they left; the redo list rides in it.
  record_entry(h, UndoEntry{vod, std::nullopt, {}, marks_of(at_150), marks_of(first), "Pasted", 0, 0});
  EXPECT_EQ(h.undo_side[vod].back().displaced.size(), 50u);
  EXPECT_EQ(h.undo_side[vod].back().before.marks.to_vector(), at_150);
  EXPECT_EQ(h.undo_side[vod].back().after.marks.to_vector(), first);

  // Another document's change over the budget: this one, out of view, loses its oldest
  // entries, each freeing only what no other entry holds, until what stays is within it.
  h.view = other;
  UndoEntry theirs{other, std::nullopt, {}, marks_of({}), marks_of(first), "Pasted", 0, 0};
  h.byte_budget = history_bytes(h) + entry_bytes(theirs) - (size_t(1) << 20);
  record_entry(h, std::move(theirs));
  EXPECT_LE(history_bytes(h), h.byte_budget);
  const auto& left = h.undo_side[vod];
  ASSERT_GT(left.size(), 1u);
  EXPECT_LT(left.size(), 151u);
  EXPECT_EQ(left.back().label, "Pasted");
  EXPECT_EQ(left[left.size() - 2].seq, 150u);
  for (size_t k = 0; k + 2 < left.size(); ++k) EXPECT_EQ(left[k].seq + 1, left[k + 1].seq);
  EXPECT_EQ(h.undo_side[other].size(), 1u);
}

}  // namespace
}  // namespace larkspool
