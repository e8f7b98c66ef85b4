/*
 * Tests making clips from a span of an edit's playing time, and finding clips that already play a
 * given range. A span is given in seconds of the edit, so it has to be mapped through struck parts
 * and piece borders to times in each VOD. Asking for the same span again must return the clip that
 * exists, with a small tolerance on the times. The rest covers hidden clips that become shown, and
 * copying a snapshot onto a bar.
 */
#include "core/clips/span_clips.h"
#include "core/clips/read.h"
#include "core/clips/snapshot.h"
#include "core/clips/tests/clip_store.h"
#include "core/clips/write.h"

namespace larkspool::clip_tests {
namespace {

class SpanClips : public ClipStore {
protected:
  int64_t x = 0, y = 0, edit = 0;
  // The edit plays X 0 to 10 with 6 to 7 struck (edit 0 to 9), then Y 0 to 10 (edit 9 to 19).
  void SetUp() override {
    ClipStore::SetUp();
    x = add_vod("X", 60.0);
    y = add_vod("Y", 60.0);
    edit = insert_clip(lib, "Edit", std::nullopt, clock);
    insert_root_piece(lib, edit, x, 0, 10 * F, "A", {{6 * F, 7 * F}});
    move_item(lib, edit, insert_root_piece(lib, edit, y, 0, 10 * F, "B", {}), 1);
  }
  // at is in seconds of the VOD, not of the edit. The kind doubles as the text, so a carried mark
  // can be recognised by it.
  void add_mark(int64_t clip, int64_t vod, const char* kind, double at) {
    insert_mark_row(lib, clip, MarkToInsert{vod, kind, flicks_from_seconds(at), std::string(kind), {}}, clock);
  }
  // Inserts the range as it is given, without looking for an existing clip, so tests can set up
  // ranges that nearly coincide.
  int64_t bar_clip(int64_t vod, int64_t start, std::optional<int64_t> end) {
    int64_t clip = insert_clip(lib, "c", whole_clip(vod), clock);
    insert_pieces(lib, clip, {PieceToInsert{std::nullopt, vod, start, end, std::nullopt, "", {}}}, std::nullopt);
    return clip;
  }
  std::vector<int64_t> ids(const std::vector<Clip>& clips) {
    std::vector<int64_t> out;
    for (const auto& c : clips) out.push_back(c.id);
    return out;
  }
};

TEST_F(SpanClips, TheSameSpanTwiceGivesTheSameClip) {
  add_mark(edit, x, "chapter", 8);    // edit time 7: carried
  add_mark(edit, x, "cut", 9);        // never carried
  add_mark(edit, y, "highlight", 5);  // edit time 14: outside
  // Edit time 5 to 9 is X 5 to 10 less the struck second, and 9 to 12 is Y 0 to 3. The new clip
  // therefore has two pieces, and the first keeps its struck range.
  auto made = add_span_clip(lib, edit, "Span", true, 5, 12, clock);
  EXPECT_EQ(made.bar, (ClipBar{ClipBar::Kind::Edit, edit}));
  EXPECT_EQ(made.title, "Span");
  auto tree = item_tree(lib, made.id);
  ASSERT_EQ(tree.size(), 2u);
  EXPECT_EQ(std::tuple(tree[0].vod_id, tree[0].start, tree[0].end, tree[0].position),
            std::tuple(std::optional(x), std::optional(5 * F), std::optional(10 * F), int64_t{0}));
  EXPECT_EQ(tree[0].struck, (std::vector<FlickPair>{{6 * F, 7 * F}}));
  EXPECT_EQ(std::tuple(tree[1].vod_id, tree[1].start, tree[1].end, tree[1].position),
            std::tuple(std::optional(y), std::optional(int64_t{0}), std::optional(3 * F), int64_t{1}));
  auto marks = clip_marks(lib, made.id);
  ASSERT_EQ(marks.size(), 1u);
  // The mark keeps its time in the VOD, 8 seconds, not its edit time of 7.
  EXPECT_EQ(std::tuple(marks[0].kind, marks[0].at, marks[0].text),
            std::tuple("chapter", 8 * F, std::optional<std::string>("chapter")));
  EXPECT_EQ(revision(edit), 1);

  std::string before = tables();
  // The existing clip is returned as it is: the other title is ignored and nothing is written.
  EXPECT_EQ(add_span_clip(lib, edit, "Other title", true, 5, 12, clock).id, made.id);
  EXPECT_EQ(tables(), before);
  // 0.9 ms off still matches and 1.1 ms doesn't.
  EXPECT_EQ(same_span_clip(lib, edit, 5, 12.0009)->id, made.id);
  EXPECT_FALSE(same_span_clip(lib, edit, 5, 12.0011));
  EXPECT_FALSE(same_span_clip(lib, edit, 30, 40));  // outside the edit: none, no error
}

TEST_F(SpanClips, HiddenSpanClips) {
  auto hidden = add_span_clip(lib, edit, "Drag", false, 0, 4, clock);
  EXPECT_FALSE(hidden.shown);
  // A hidden clip on its bar doesn't count as a change of the edit.
  EXPECT_EQ(revision(edit), 0);
  EXPECT_EQ(add_span_clip(lib, edit, "Drag", false, 0, 4, clock).shown, false);
  // The same span is now wanted as shown, so the hidden clip is turned into a shown one and no
  // second clip is made. That raises the edit's revision but not the clip's own, whose content is
  // the same.
  auto kept = add_span_clip(lib, edit, "Keep", true, 0, 4, clock);
  EXPECT_EQ(kept.id, hidden.id);
  EXPECT_TRUE(kept.shown);
  EXPECT_EQ(revision(edit), 1);
  EXPECT_EQ(kept.revision, hidden.revision);

  std::string before = tables();
  // The span lies inside the edit, but 0.03 seconds is too little to make a clip from.
  EXPECT_EQ(error_of([&] { add_span_clip(lib, edit, "Short", true, 3, 3.03, clock); }),
            "Nothing of the edit plays there.");
  // The edit is 9 + 10 = 19 seconds long, so a start at 19 is already past its end.
  EXPECT_EQ(error_of([&] { add_span_clip(lib, edit, "Late", true, 19, 25, clock); }),
            "That's past the end of the video.");
  EXPECT_EQ(tables(), before);
}

TEST_F(SpanClips, ClipsWithARange) {
  int64_t exact = bar_clip(x, 10 * F, 20 * F);
  // One flick less than a millisecond, the largest difference that still matches.
  int64_t near = bar_clip(x, 10 * F + 705'599, 20 * F);
  bar_clip(x, 10 * F + 705'600, 20 * F);  // 1 ms off
  bar_clip(x, 10 * F, std::nullopt);      // an open end never matches
  int64_t to_end = bar_clip(x, 30 * F, 60 * F);
  EXPECT_EQ(ids(clip_with_range(lib, x, 10, 20)), (std::vector<int64_t>{exact, near}));
  EXPECT_EQ(ids(clip_with_range(lib, x, 30, 75)), (std::vector<int64_t>{to_end}));  // cut back to 60 s
  // The end may lie past the VOD's 60 seconds and is cut back, but the start may not.
  EXPECT_EQ(error_of([&] { clip_with_range(lib, x, 60, 70); }), "That's past the end of the video.");
  EXPECT_EQ(error_of([&] { clip_with_range(lib, x, 5, 5); }), "A clip has to end after it starts.");

  // Without a known length there is nothing to cut back to: 75 stays 75, and a late range gives an
  // empty list where the VOD of known length gives an error.
  int64_t unknown = add_vod("Unknown", std::nullopt);
  int64_t long_one = bar_clip(unknown, 30 * F, 75 * F);
  EXPECT_EQ(ids(clip_with_range(lib, unknown, 30, 75)), (std::vector<int64_t>{long_one}));
  EXPECT_TRUE(clip_with_range(lib, unknown, 100, 120).empty());
}

TEST_F(SpanClips, SnapshotsOntoABarAndShowingClips) {
  int64_t last = insert_clip(lib, "Last", edit, clock);
  auto snapshot = *snapshot_clip(lib, edit);
  int64_t copy = insert_bar_clip_txn(lib, edit, snapshot, clock);
  EXPECT_EQ(revision(edit), 2);
  EXPECT_EQ(*snapshot_clip(lib, copy), snapshot);
  auto bar_position = [&](int64_t clip) { return one("SELECT bar_position FROM clips WHERE id = ?1", clip); };
  // The copy goes behind the clip that was last on the bar.
  EXPECT_GT(bar_position(copy), bar_position(last));

  std::string before = tables();
  // An edit and a whole clip sit on no bar and 999 doesn't exist; for these the call does nothing
  // and raises no error.
  keep_clip_shown(lib, edit);
  keep_clip_shown(lib, whole_clip(x));
  keep_clip_shown(lib, 999);
  EXPECT_EQ(tables(), before);

  lib.prepare("UPDATE clips SET shown = 0 WHERE id = ?1").bind(1, copy).run();
  int64_t own = revision(copy);
  keep_clip_shown(lib, copy);
  EXPECT_EQ(one("SELECT shown FROM clips WHERE id = ?1", copy), 1);
  // Showing the clip changes the edit's bar, so the edit goes up by one while the clip keeps its
  // own revision.
  EXPECT_EQ(revision(edit), 3);
  EXPECT_EQ(revision(copy), own);
}

}  // namespace
}  // namespace larkspool::clip_tests
