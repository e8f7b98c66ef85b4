/*
 * Checks paste_into_clip on its two targets: a clip's bar, where an entry becomes a clip of its
 * own or finds an equal one, and an edit's timeline, where entries go in as pieces or groups. The
 * outcome pairs clip ids with the index of the entry they came from and counts the entries refused
 * and the pieces dropped. When nothing usable is left the call fails, and the tests compare a dump
 * of the tables to see that nothing was written.
 */
#include "core/clips/paste.h"
#include "core/clips/read.h"
#include "core/clips/tests/clip_store.h"
#include "core/clips/write.h"

namespace larkspool::clip_tests {
namespace {

using Pair = ClipOfEntry;

class Paste : public ClipStore {
protected:
  int64_t v = 0, w = 0;
  void SetUp() override {
    ClipStore::SetUp();
    v = add_vod("V", 60.0);
    w = add_vod("W", 60.0);
  }
  // The parent is an index into the same list of pieces, not a row id, because the rows don't
  // exist yet.
  static PieceToInsert piece(int64_t vod, int64_t start, std::optional<int64_t> end,
                             std::optional<size_t> parent = {}) {
    return PieceToInsert{parent, vod, start, end, std::nullopt, "", {}};
  }
  // A loose entry stands for a bare range: on a bar it may match a clip that is already there, and
  // in a timeline it goes in as a plain piece. With loose set to false it always makes a new clip
  // or a group.
  static PasteEntry range(int64_t vod, int64_t start, int64_t end) {
    return PasteEntry{ClipSnapshot{"Range", {piece(vod, start, end)}, {}}, true};
  }
  PasteOutcome onto(int64_t owner, std::vector<PasteEntry> entries, std::optional<int64_t> after = std::nullopt) {
    return paste_into_clip(lib, PasteOnBar{owner, after}, entries, clock);
  }
  std::vector<int64_t> bar(int64_t owner) {
    std::vector<int64_t> out;
    for (const auto& c : bar_clips(lib, owner)) out.push_back(c.id);
    return out;
  }
};

TEST_F(Paste, TheSameRangeTwiceFindsTheClip) {
  int64_t owner = whole_clip(v);
  auto first = onto(owner, {range(v, 10 * F, 20 * F)});
  ASSERT_EQ(first.clips.size(), 1u);
  int64_t clip = first.clips[0].first;
  // The span is a stretch of timeline, so a paste on a bar has none.
  EXPECT_FALSE(first.span);

  std::string before = tables();
  auto again = onto(owner, {range(v, 10 * F, 20 * F + 635'040)});  // 0.0009 s longer
  EXPECT_TRUE(again.clips.empty());
  EXPECT_EQ(again.found, (std::vector<Pair>{{clip, 0}}));
  EXPECT_EQ(tables(), before);

  // A hidden clip still counts as a match. Finding it shows it again instead of making a second
  // one.
  lib.prepare("UPDATE clips SET shown = 0 WHERE id = ?1").bind(1, clip).run();
  EXPECT_EQ(onto(owner, {range(v, 10 * F, 20 * F)}).found, (std::vector<Pair>{{clip, 0}}));
  EXPECT_EQ(one("SELECT shown FROM clips WHERE id = ?1", clip), 1);

  EXPECT_EQ(onto(owner, {range(v, 10 * F, 20 * F + 776'160)}).clips.size(), 1u);  // 0.0011 s: another clip
  auto copied = range(v, 10 * F, 20 * F);
  copied.loose = false;  // a copied clip always makes a new one
  EXPECT_EQ(onto(owner, {copied}).clips.size(), 1u);
  // The first clip, the one that is 0.0011 s longer, and the copied one.
  EXPECT_EQ(bar(owner).size(), 3u);
}

TEST_F(Paste, EntriesOfAnotherVod) {
  int64_t owner = whole_clip(v);
  std::string before = tables();
  // Fails because no entry is left. With one usable entry beside it, as below, the foreign one is
  // merely counted as refused.
  EXPECT_EQ(error_of([&] { onto(owner, {range(w, 0, F)}); }), "Clips of another VOD go in an edit.");
  EXPECT_EQ(tables(), before);
  auto mixed = onto(owner, {range(w, 0, F), range(v, 0, F)});
  EXPECT_EQ(mixed.refused, 1u);
  EXPECT_EQ(mixed.clips.size(), 1u);
  // The index refers to the list as passed in, so the surviving entry keeps 1 although it is the
  // first clip made.
  EXPECT_EQ(mixed.clips[0].second, 1u);

  int64_t edit = insert_clip(lib, "Edit", std::nullopt, clock);
  EXPECT_EQ(onto(edit, {range(w, 0, F), range(v, 0, F)}).clips.size(), 2u);  // an edit's bar takes any VOD
  // A clip on a VOD's bar stands for that VOD too.
  EXPECT_EQ(error_of([&] {
              paste_into_clip(lib, PasteInTimeline{mixed.clips[0].first, 0}, {range(w, 0, F)}, clock);
            }),
            "Clips of another VOD go in an edit.");
}

TEST_F(Paste, PiecesOfGoneVodsAreDropped) {
  int64_t gone = add_vod("Gone");
  int64_t bare = TestLibrary::add_vod({.title = "Bare"});  // neither a whole clip nor pieces
  int64_t kept_alive = add_vod("Removed, still in an edit");
  int64_t edit = insert_clip(lib, "Edit", std::nullopt, clock);
  insert_root_piece(lib, edit, kept_alive, 0, F, "", {});
  // Takes away the whole clip but leaves the piece in the edit, and that use is enough for ranges
  // of this VOD to be pasted still.
  lib.prepare("DELETE FROM clips WHERE whole_of = ?1").bind(1, kept_alive).run();
  lib.prepare("DELETE FROM vods WHERE id = ?1").bind(1, gone).run();

  std::string before = tables();
  EXPECT_EQ(error_of([&] {
              onto(edit, {range(gone, 0, F), range(bare, 0, F)});
            }),
            "The VOD it was copied from is gone.");
  // An empty paste ends in the same error as one whose pieces were all dropped.
  EXPECT_EQ(error_of([&] { onto(edit, {}); }), "The VOD it was copied from is gone.");
  EXPECT_EQ(tables(), before);

  // A piece without a VOD is a group.
  PieceToInsert group{std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt, "G", {}};
  // The parents 0 and 3 point at the two groups. Once the gone piece and its emptied group are
  // removed, the second group moves from index 3 to 1, so the parent of the last piece has to be
  // renumbered with it.
  PasteEntry entry{ClipSnapshot{"Mixed",
                                {group, piece(gone, 0, F, 0), piece(v, 0, F), group, piece(kept_alive, 0, F, 3)},
                                {MarkToInsert{gone, "chapter", 0, std::nullopt, {}},
                                 MarkToInsert{v, "chapter", 0, std::nullopt, {}}}},
                   false};
  auto out = onto(edit, {entry, range(gone, 0, F)});
  // Counts the two pieces of the gone VOD, one in each entry. The emptied group and the dropped
  // mark are not part of the number.
  EXPECT_EQ(out.dropped, 2u);
  ASSERT_EQ(out.clips.size(), 1u);
  auto tree = item_tree(lib, out.clips[0].first);
  ASSERT_EQ(tree.size(), 3u);  // the first group went with its only piece
  EXPECT_EQ(tree[0].vod_id, v);
  EXPECT_FALSE(tree[1].vod_id);
  EXPECT_EQ(tree[2].parent, tree[1].id);
  EXPECT_EQ(clip_marks(lib, out.clips[0].first).size(), 1u);
}

TEST_F(Paste, AfterAClipOfTheBar) {
  int64_t owner = whole_clip(v);
  auto made = onto(owner, {range(v, 0, F), range(v, F, 2 * F), range(v, 2 * F, 3 * F)}).clips;
  int64_t a = made[0].first, b = made[1].first, c = made[2].first;
  int64_t rev = revision(owner);
  auto added = onto(owner, {range(v, 5 * F, 6 * F), range(v, 7 * F, 8 * F)}, a).clips;
  // The new clips follow a in the order they were passed, and b and c move back. Positions are
  // then numbered from 1 without gaps.
  EXPECT_EQ(bar(owner), (std::vector<int64_t>{a, added[0].first, added[1].first, b, c}));
  EXPECT_EQ(dump("SELECT bar_position FROM clips WHERE bar_of = " + std::to_string(owner) + " ORDER BY bar_position"),
            "1|\n2|\n3|\n4|\n5|\n");
  EXPECT_EQ(revision(owner), rev + 3);  // once per new clip, once for the bar
  // An id that isn't on the bar puts the new clip at the end.
  auto last = onto(owner, {range(v, 9 * F, 10 * F)}, 999).clips;
  EXPECT_EQ(bar(owner).back(), last[0].first);
}

TEST_F(Paste, IntoATimeline) {
  int64_t edit = insert_clip(lib, "Edit", std::nullopt, clock);
  int64_t lone = insert_root_piece(lib, edit, v, 0, 30 * F, "", {});
  // Falls inside the piece playing 0 to 30, which is split at 10. The old row keeps its id and
  // becomes 0 to 10, a new one takes 10 to 30, and the 5 s range sits between them.
  auto out = paste_into_clip(lib, PasteInTimeline{edit, 10.0}, {range(w, 40 * F, 45 * F)}, clock);
  ASSERT_TRUE(out.span);
  EXPECT_EQ(*out.span, (SecondsPair{10, 15}));
  std::vector<std::tuple<int64_t, double, double>> got;
  for (const auto& p : clip_pieces(lib, edit)) got.emplace_back(p.vod_id, p.start, p.end);
  EXPECT_EQ(got, (std::vector<std::tuple<int64_t, double, double>>{{v, 0, 10}, {w, 40, 45}, {v, 10, 30}}));
  EXPECT_EQ(get_piece(lib, lone)->end, 10 * F);

  // Near a segment's start it goes before it; past the end it is appended.
  EXPECT_EQ(*paste_into_clip(lib, PasteInTimeline{edit, 0.03}, {range(w, 0, F)}, clock).span, (SecondsPair{0, 1}));
  EXPECT_EQ(clip_pieces(lib, edit).front().vod_id, w);
  // The edit now lasts 30 + 5 + 1 = 36 s, so a paste at 500 lands at 36 and its 2 s run to 38.
  EXPECT_EQ(*paste_into_clip(lib, PasteInTimeline{edit, 500}, {range(w, 0, 2 * F)}, clock).span, (SecondsPair{36, 38}));
  EXPECT_EQ(clip_pieces(lib, edit).back().end, 2.0);
}

// Within 0.04 s after a segment's start a paste goes before it, even where the piece could
// be split there: its start is struck, so the split would lie well inside it on its VOD.
TEST_F(Paste, IntoATimelineJustAfterASegmentsStartGoesBeforeIt) {
  int64_t edit = insert_clip(lib, "Edit", std::nullopt, clock);
  int64_t first = insert_root_piece(lib, edit, v, 0, 10 * F, "", {});
  int64_t second = insert_root_piece(lib, edit, v, 20 * F, 40 * F, "", {{20 * F, 25 * F}});  // plays 25 to 40
  move_item(lib, edit, first, 0);
  move_item(lib, edit, second, 1);
  // The second piece starts at 10 on the timeline, so this is 0.03 s into it. On the VOD that is
  // 25.03, more than 5 s past the piece's own start at 20, so the distance has to be measured in
  // playing time.
  auto out = paste_into_clip(lib, PasteInTimeline{edit, 10.03}, {range(w, 0, F)}, clock);
  ASSERT_TRUE(out.span);
  EXPECT_EQ(*out.span, (SecondsPair{10, 11}));
  std::vector<std::tuple<int64_t, double, double>> got;
  for (const auto& p : clip_pieces(lib, edit)) got.emplace_back(p.vod_id, p.start, p.end);
  EXPECT_EQ(got, (std::vector<std::tuple<int64_t, double, double>>{{v, 0, 10}, {w, 0, 1}, {v, 20, 40}}));
}

TEST_F(Paste, IntoATimelineBesideAGroup) {
  // The group plays 0 to 20 and is not split, not even at 10 where its two pieces meet. A paste
  // goes to the nearer side: 8 goes before it, 12 goes after it, and the exact middle goes after
  // it too.
  struct Case {
    double at;
    double want_start;
  } cases[] = {{8, 0}, {12, 20}, {10, 20}};
  for (const auto& c : cases) {
    int64_t edit = insert_clip(lib, "Edit", std::nullopt, clock);
    int64_t group = insert_group(lib, edit, GroupToInsert{"G", {piece(v, 0, 10 * F), piece(v, 20 * F, 30 * F)}, {}},
                                 std::nullopt, clock);
    auto entry = range(w, 0, F);
    entry.loose = false;
    entry.snapshot.marks = {MarkToInsert{w, "chapter", F / 2, std::nullopt, {}},
                            MarkToInsert{w, "cut", F / 2, std::nullopt, {}}};
    auto span = *paste_into_clip(lib, PasteInTimeline{edit, c.at}, {entry}, clock).span;
    EXPECT_EQ(span, (SecondsPair{c.want_start, c.want_start + 1})) << c.at;
    auto tree = item_tree(lib, edit);
    // The old group is still first exactly when the paste landed behind it.
    EXPECT_EQ(tree.front().id == group, c.want_start > 0) << c.at;
    EXPECT_EQ(clip_marks(lib, edit).size(), 1u);  // the pasted group's cut stays behind
  }
}

TEST_F(Paste, TimelineTargets) {
  std::string before = tables();
  EXPECT_EQ(error_of([&] {
              // A whole clip always stands for its entire VOD, so its timeline can't be edited by
              // a paste.
              paste_into_clip(lib, PasteInTimeline{whole_clip(v), 0}, {range(v, 0, F)}, clock);
            }),
            "A VOD's timeline takes no pieces: paste on its clip bar.");
  EXPECT_EQ(error_of([&] {
              paste_into_clip(lib, PasteInTimeline{999, 0}, {range(v, 0, F)}, clock);
            }),
            "That clip is gone.");
  EXPECT_EQ(tables(), before);
}

}  // namespace
}  // namespace larkspool::clip_tests
