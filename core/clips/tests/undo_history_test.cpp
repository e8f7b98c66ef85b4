/*
 * Exercises the undo history as a plain value, then the planning of changes to a bar, then
 * snapshots read from a test library. An entry goes in through record_entry, comes out through
 * take_reachable, and then either settles on the opposite side or is put back. One counter numbers
 * entries across documents and sides, so a seq tells which entry was dropped. The limits, 200
 * entries a document and a byte budget, are checked by the seqs that remain.
 */
#include "core/clips/undo_history.h"

#include "core/clips/bar_changes.h"
#include "core/clips/bars.h"
#include "core/clips/mark_changes.h"
#include "core/clips/tests/clip_store.h"
#include "core/clips/write.h"

namespace larkspool::clip_tests {
namespace {

const Doc vod_a{Doc::Kind::vod, 1}, vod_b{Doc::Kind::vod, 2}, edit_c{Doc::Kind::edit, 3};

DocSnapshot marks_snapshot(size_t marks, const std::string& text = "m") {
  DocSnapshot s;
  for (size_t k = 0; k < marks; ++k) s.marks.push_back(KeptMark{"cut", double(k), text, {}});
  return s;
}

UndoEntry change(const Doc& doc, size_t n, std::string label = "Cut added") {
  return UndoEntry{doc, std::nullopt, {}, marks_snapshot(n), marks_snapshot(n + 1), std::move(label), 0, 0};
}

// Oldest first. The history can't be const: the subscript adds an empty list for a document that
// has none.
std::vector<uint64_t> seqs(History& h, Side side, const Doc& doc) {
  std::vector<uint64_t> out;
  for (const auto& e : side_of(h, side)[doc]) out.push_back(e.seq);
  return out;
}

TEST(UndoHistory, TheTwoHundredAndFirstEntryPushesOutTheOldestOfThatDocumentOnly) {
  History h;
  record_entry(h, change(vod_b, 0));
  for (size_t k = 0; k < 201; ++k) record_entry(h, change(vod_a, k));
  auto a = seqs(h, Side::undo, vod_a);
  ASSERT_EQ(a.size(), 200u);
  EXPECT_EQ(a.front(), 3u);  // seq 1 is vod_b's, seq 2 was pushed out
  EXPECT_EQ(a.back(), 202u);
  EXPECT_EQ(seqs(h, Side::undo, vod_b), std::vector<uint64_t>{1});
}

TEST(UndoHistory, TheByteBudgetTakesTheGrowingDocumentsOwnOldestFirstThenTheLeastRecentlyChangedOutOfView) {
  using Seqs = std::vector<uint64_t>;
  History h;
  // Budgets are multiples of a measured entry, so the counts below hold whatever size the types
  // have.
  size_t one = entry_bytes(change(vod_a, 100));
  h.byte_budget = one * 3;
  record_entry(h, change(vod_b, 100));
  // Entries 2 to 5: the budget holds three, so with vod_b's 1 staying there is room for two of
  // vod_a's.
  for (int k = 0; k < 4; ++k) record_entry(h, change(vod_a, 100));
  // vod_a's own oldest went, not vod_b's older entry.
  EXPECT_EQ(seqs(h, Side::undo, vod_b), Seqs{1});
  EXPECT_EQ(seqs(h, Side::undo, vod_a), (Seqs{4, 5}));

  // With nothing of its own left to drop: the documents out of view, least recently changed
  // first; the document in view keeps its entries whatever the budget.
  const Doc vod_d{Doc::Kind::vod, 4};
  History g;
  g.byte_budget = one * 4;
  g.view = vod_b;
  record_entry(g, change(edit_c, 100));  // 1
  record_entry(g, change(vod_d, 100));   // 2
  record_entry(g, change(vod_b, 100));   // 3
  record_entry(g, change(edit_c, 100));  // 4: edit_c changed after vod_d
  // The fifth entry is one over, and vod_a has nothing older to give. vod_d last changed at 2 and
  // edit_c at 4, so vod_d loses its entry although edit_c holds the oldest one, 1.
  record_entry(g, change(vod_a, 100));   // 5
  EXPECT_TRUE(seqs(g, Side::undo, vod_d).empty());
  EXPECT_EQ(seqs(g, Side::undo, edit_c), (Seqs{1, 4}));
  record_entry(g, change(vod_a, 100));  // 6: its own 5 goes
  EXPECT_EQ(seqs(g, Side::undo, vod_a), Seqs{6});
  EXPECT_EQ(seqs(g, Side::undo, edit_c), (Seqs{1, 4}));
  auto undone = take_reachable(g, Side::undo, edit_c);
  ASSERT_TRUE(undone);
  settle(g, Side::undo, std::move(*undone), 0);  // 7, on edit_c's redo side
  g.byte_budget = one * 2;
  // Five entries are held against room for two. vod_a's 6 goes first, then edit_c's 1 and its redo
  // entry 7, since both sides count; 3 stays because vod_b is in view.
  record_entry(g, change(vod_a, 100));  // 8
  EXPECT_EQ(seqs(g, Side::undo, vod_a), Seqs{8});
  EXPECT_TRUE(seqs(g, Side::undo, edit_c).empty());
  EXPECT_TRUE(seqs(g, Side::redo, edit_c).empty());
  // One entry larger than the whole budget is still kept: it alone can be undone.
  g.byte_budget = 1;
  record_entry(g, change(vod_a, 5000));
  EXPECT_EQ(seqs(g, Side::undo, vod_a), Seqs{9});
  EXPECT_EQ(seqs(g, Side::undo, vod_b), Seqs{3});
  // The snapshot's marks are what an entry weighs.
  EXPECT_GT(entry_bytes(change(vod_a, 7000)), 7000 * 2 * sizeof(KeptMark));
}

// The redo entry rides inside the newly recorded one, so withdrawing that one restores it with
// label and revision intact.
TEST(UndoHistory, RecordingKeepsTheRedoListAndWithdrawingGivesItBack) {
  History h;
  record_entry(h, change(vod_a, 0, "first"));
  auto undone = take_reachable(h, Side::undo, vod_a);
  ASSERT_TRUE(undone);
  settle(h, Side::undo, std::move(*undone), 7);
  ASSERT_EQ(seqs(h, Side::redo, vod_a), std::vector<uint64_t>{2});
  UndoEntry placing = change(vod_a, 3, "Cut added");
  DocSnapshot before = placing.before;
  record_entry(h, std::move(placing));
  EXPECT_TRUE(seqs(h, Side::redo, vod_a).empty());
  // Withdrawing needs the state to be what the newest entry started from: three marks with another
  // text don't match, and the list stays as it was.
  EXPECT_FALSE(withdraw_newest(h, vod_a, marks_snapshot(3, "other")));
  EXPECT_TRUE(withdraw_newest(h, vod_a, before));
  EXPECT_TRUE(seqs(h, Side::undo, vod_a).empty());
  auto redo = take_reachable(h, Side::redo, vod_a);
  ASSERT_TRUE(redo);
  EXPECT_EQ(redo->label, "first");
  EXPECT_EQ(redo->revision, 7);
}

TEST(UndoHistory, AChangeMadeFromAnotherViewIsReachableFromItWhileNewest) {
  History h;
  h.view = edit_c;
  record_entry(h, change(vod_a, 0, "from the edit"));
  h.view = vod_a;
  record_entry(h, change(vod_b, 0, "from the VOD"));
  EXPECT_EQ(side_of(h, Side::undo)[vod_a].back().made_in, edit_c);
  // From vod_a's view both are reachable (vod_b's was made from it): the higher seq wins.
  auto e = take_reachable(h, Side::undo, vod_a);
  ASSERT_TRUE(e);
  EXPECT_EQ(e->label, "from the VOD");
  // put_back keeps the seq, 2, whereas settle would give the entry a new one.
  put_back(h, Side::undo, std::move(*e));
  EXPECT_EQ(seqs(h, Side::undo, vod_b), std::vector<uint64_t>{2});  // the same seq again
  auto from_edit = take_reachable(h, Side::undo, edit_c);
  ASSERT_TRUE(from_edit);
  EXPECT_EQ(from_edit->doc, vod_a);
  EXPECT_FALSE(take_reachable(h, Side::undo, edit_c));
  forget_history(h, vod_b);
  EXPECT_FALSE(take_reachable(h, Side::undo, vod_a));
}

TEST(UndoHistory, RenumberingMovesListsDocsAndBarClipIds) {
  History h;
  const Doc edit_11{Doc::Kind::edit, 11};
  UndoEntry e = change(Doc{Doc::Kind::edit, 10}, 0);
  e.before.bar.push_back(BarClip{10, {}});
  e.displaced.push_back(change(vod_a, 0));
  e.displaced.back().made_in = Doc{Doc::Kind::edit, 10};
  // Put in by hand so that the list, the entry, its bar clip and the entry it displaced all carry
  // the old id 10. Edit 11 gets a list of its own below, which the moved one replaces.
  h.undo_side[Doc{Doc::Kind::edit, 10}].push_back(e);
  h.undo_side[edit_11].push_back(change(Doc{Doc::Kind::edit, 11}, 0, "replaced"));
  renumber_history(h, {{10, 11}});
  ASSERT_EQ(h.undo_side.count(Doc{Doc::Kind::edit, 11}), 1u);
  ASSERT_EQ(h.undo_side[edit_11].size(), 1u);
  EXPECT_EQ(h.undo_side[edit_11][0].label, "Cut added");
  const UndoEntry& moved = h.undo_side[edit_11][0];
  EXPECT_EQ(moved.doc.id, 11);
  EXPECT_EQ(moved.before.bar[0].id, 11);
  EXPECT_EQ(moved.displaced[0].made_in, (Doc{Doc::Kind::edit, 11}));
  EXPECT_EQ(moved.displaced[0].doc, vod_a);
  EXPECT_EQ(h.undo_side.count(Doc{Doc::Kind::edit, 10}), 0u);
}

// One second of VOD 1 starting at `at`: clips with the same `at` have equal content, whatever
// their title or id.
BarClip bar_clip(int64_t id, std::string title, int64_t at) {
  ClipSnapshot c;
  c.title = std::move(title);
  c.items.push_back(PieceToInsert{std::nullopt, 1, at, at + F, std::nullopt, "p", {}});
  return BarClip{id, std::move(c)};
}

// A clip missing by id is looked for by its content. In the last row clip 2 stands in the third
// list as 9, so 9 is the one to take off. The row before wants clip 2 back and finds it there as
// 9, so nothing is planned.
TEST(BarChanges, PlanTable) {
  using K = BarChange::Kind;
  BarClip a = bar_clip(1, "A", 0), b = bar_clip(2, "B", 10 * F), a2 = bar_clip(1, "A2", 0);
  BarClip b_new_id = b;
  b_new_id.id = 9;
  BarClip a_other = bar_clip(1, "A", 20 * F);
  struct Case {
    const char* what;
    std::vector<BarClip> s, t, c;
    std::vector<std::pair<K, int64_t>> want;
  } cases[] = {
      {"nothing changed", {a, b}, {a, b}, {a, b}, {}},
      {"a title back", {a2}, {a}, {a2}, {{K::rename, 1}}},
      {"content back", {a_other}, {a}, {a_other}, {{K::restore, 1}}},
      {"a deleted clip back", {a}, {a, b}, {a}, {{K::bring_back, 2}}},
      {"an added clip off", {a, b}, {a}, {a, b}, {{K::take_off, 2}}},
      {"found by content under a new id", {a}, {a, b}, {a, b_new_id}, {}},
      {"taken off by content", {a, b}, {a}, {a, b_new_id}, {{K::take_off, 9}}},
  };
  for (const Case& c : cases) {
    std::vector<std::pair<K, int64_t>> got;
    for (const BarChange& ch : plan_bar_changes(c.s, c.t, c.c)) got.push_back({ch.kind, ch.id});
    EXPECT_EQ(got, c.want) << c.what;
  }
  // Clips the target does not know keep their places among the reordered ones.
  BarClip x = bar_clip(5, "X", 30 * F);
  // The known clips trade the places they hold, first and third, while 5 stays second. No order is
  // returned when they already stand as asked.
  EXPECT_EQ(bar_target_order({b, a}, {a, x, b}), (std::vector<int64_t>{2, 5, 1}));
  EXPECT_EQ(bar_target_order({a, b}, {a, x, b}), std::nullopt);
}

class UndoSnapshots : public ClipStore {};

TEST_F(UndoSnapshots, HiddenBarClipsAreNotPartOfAVodsSnapshotAndNoChangeRecordsNothing) {
  int64_t vod = add_vod("V");
  int64_t whole = whole_clip(vod);
  int64_t shown = insert_range_clip(lib, "Shown", whole, true, 1, 2, vod, clock);
  int64_t hidden = insert_range_clip(lib, "Hidden", whole, false, 3, 4, vod, clock);
  Doc doc{Doc::Kind::vod, vod};
  auto before = snapshot_doc(lib, doc);
  ASSERT_TRUE(before);
  ASSERT_EQ(before->bar.size(), 1u);
  EXPECT_EQ(before->bar[0].id, shown);

  Guarded<History> history;
  rename_clip_txn(lib, hidden, "Still hidden");
  push_undo_entry(history, lib, doc, "Clip renamed", before);
  // The rename did change the library, but the snapshot read now equals `before`, so not even an
  // empty list is added.
  EXPECT_TRUE(history.lock()->undo_side.empty());

  insert_user_mark(lib, vod, "cut", std::nullopt, 5, clock);
  push_undo_entry(history, lib, doc, "Cut added", before);
  auto h = history.lock();
  ASSERT_EQ(h->undo_side[doc].size(), 1u);
  EXPECT_EQ(h->undo_side[doc][0].revision, revision(whole));
  EXPECT_EQ(h->undo_side[doc][0].after.marks.size(), 1u);
  // A gone edit has no snapshot; an unlisted VOD has an empty one.
  EXPECT_FALSE(snapshot_doc(lib, Doc{Doc::Kind::edit, 999}));
  EXPECT_TRUE(snapshot_doc(lib, Doc{Doc::Kind::vod, 999}));
}

}  // namespace
}  // namespace larkspool::clip_tests
