/*
 * Runs the functions that write clips against a test library and reads the rows back. To show that
 * a refused call wrote nothing, the tests compare a dump of the tables from before and after it.
 * Spans and moments passed as doubles are seconds, while rows hold flicks, of which F is one
 * second's worth. Splitting, trimming, moving or removing a piece of a bar clip counts up that
 * clip's revision and, while it is shown, that of the edit that owns it.
 */
#include "core/clips/write.h"
#include "core/clips/read.h"
#include "core/clips/revision.h"
#include "core/clips/tests/clip_store.h"
#include "core/clock.h"

namespace larkspool::clip_tests {
namespace {

class Writing : public ClipStore {
protected:
  int64_t vod = 0, edit = 0;
  // The base has to set up first: it provides the library these rows go into. The VOD lasts 60 s,
  // which the open ends and trims below depend on.
  void SetUp() override {
    ClipStore::SetUp();
    vod = add_vod("V", 60.0);
    edit = insert_clip(lib, "Edit", std::nullopt, clock);
  }
  int64_t position(int64_t item) { return one("SELECT position FROM items WHERE id = ?1", item); }
  // Empty for an item at the top level; an id with no row fails the test.
  std::optional<int64_t> parent(int64_t item) {
    auto st = lib.prepare("SELECT parent FROM items WHERE id = ?1");
    st.bind(1, item);
    EXPECT_TRUE(st.step());
    return db::Row(st).opt_i64(0);
  }
  std::vector<int64_t> piece_ids(int64_t clip) {
    std::vector<int64_t> out;
    for (const auto& p : clip_pieces(lib, clip)) out.push_back(p.id);
    return out;
  }
  // `parent` is the index of an earlier record in the same list, not an item id. A record without
  // a VOD is a group and gets no start; without an end, a piece runs to the end of its video.
  PieceToInsert rec(std::optional<size_t> parent, std::optional<int64_t> vod_id, int64_t start = 0,
                    std::optional<int64_t> end = std::nullopt) {
    PieceToInsert r;
    r.parent = parent;
    r.vod_id = vod_id;
    if (vod_id) r.start = start;
    r.end = end;
    return r;
  }
};

TEST_F(Writing, InsertPiecesNumbersEachLevelAndAnswersTopRecords) {
  int64_t holder = insert_root_piece(lib, edit, vod, 0, F, "", {});
  // Turned into a group by hand, because insert_root_piece makes pieces and the records need a
  // group to go under.
  lib.prepare("UPDATE items SET kind = 'group', vod_id = NULL WHERE id = ?1").bind(1, holder).run();
  auto ids = insert_pieces(
      lib, edit,
      {rec(std::nullopt, std::nullopt), rec(0, vod, 0, F), rec(0, vod, F, 2 * F), rec(std::nullopt, vod, 2 * F, 3 * F)},
      holder);
  // Four records, two ids: only the ones without a parent index are answered, and the two inside
  // the first group are numbered from 0 again.
  ASSERT_EQ(ids.size(), 2u);
  int64_t a = ids[0], d = ids[1];
  EXPECT_EQ(parent(a), holder);
  EXPECT_EQ(parent(d), holder);
  EXPECT_EQ(position(a), 0);
  EXPECT_EQ(position(d), 1);
  auto tree = item_tree(lib, edit);
  ASSERT_EQ(tree.size(), 5u);
  EXPECT_EQ(tree[1].id, a);
  EXPECT_EQ(tree[2].parent, a);
  EXPECT_EQ(tree[2].position, 0);
  EXPECT_EQ(tree[3].position, 1);
  EXPECT_EQ(tree[3].start, F);
  EXPECT_EQ(tree[4].id, d);
  EXPECT_TRUE(insert_pieces(lib, edit, {}, std::nullopt).empty());

  // A parent index that is not an earlier record leaves the item at the top.
  auto odd = insert_pieces(lib, edit, {rec(0, vod, 0, F), rec(5, vod, 0, F)}, std::nullopt);
  // Record 0 names itself and record 1 names index 5, past the end of the list. Both have a parent
  // index, so neither id is answered, yet both rows stand at the top next to the holder, which
  // makes 3.
  EXPECT_TRUE(odd.empty());
  EXPECT_EQ(one("SELECT count(*) FROM items WHERE clip_id = " + std::to_string(edit) + " AND parent IS NULL"), 3);
}

TEST_F(Writing, MarkRows) {
  // The extra 900 ms show that created_at is cut down to whole seconds, not rounded.
  clock.set_wall(std::chrono::system_clock::time_point(std::chrono::milliseconds(1'700'000'000'900)));
  MarkToInsert m{vod, "chapter", 3 * F, "intro", {}};
  m.fields.source = "import";
  int64_t plain = insert_mark_row(lib, whole_clip(vod), m, clock);
  m.fields.end = 1.5;
  m.fields.people = {"Ann", "B\"o"};
  int64_t ranged = insert_mark_row(lib, whole_clip(vod), m, clock);
  auto row = [&](int64_t id) {
    auto st = lib.prepare("SELECT end_at, people, created_at, source FROM marks WHERE id = ?1");
    st.bind(1, id);
    EXPECT_TRUE(st.step());
    db::Row r(st);
    return std::tuple(r.opt_i64(0), r.opt_text(1), r.i64(2), r.text(3));
  };
  EXPECT_EQ(row(plain), std::tuple(std::optional<int64_t>(), std::optional<std::string>(), int64_t(1'700'000'000),
                                   std::string("import")));
  // The end is given in seconds and stored in flicks: 1.5 times 705,600,000.
  EXPECT_EQ(std::get<0>(row(ranged)), 1'058'400'000);
  EXPECT_EQ(std::get<1>(row(ranged)), R"(["Ann","B\"o"])");
  auto marks = clip_marks(lib, whole_clip(vod));
  EXPECT_EQ(marks[1].fields.people, (std::vector<std::string>{"Ann", "B\"o"}));
}

TEST_F(Writing, MoveItemRenumbersSiblings) {
  int64_t a = insert_root_piece(lib, edit, vod, 0, F, "a", {});
  int64_t b = insert_root_piece(lib, edit, vod, 0, F, "b", {});
  int64_t c = insert_root_piece(lib, edit, vod, 0, F, "c", {});
  // A place past the end means the last one.
  move_item(lib, edit, a, 7);  // all at 0 so far: ties go by id, then a goes last
  EXPECT_EQ(piece_ids(edit), (std::vector<int64_t>{b, c, a}));
  move_item(lib, edit, c, 0);
  EXPECT_EQ(piece_ids(edit), (std::vector<int64_t>{c, b, a}));
  EXPECT_EQ(std::vector<int64_t>({position(c), position(b), position(a)}), (std::vector<int64_t>{0, 1, 2}));
}

TEST_F(Writing, InsertGroupPlacesItAndCarriesMarks) {
  int64_t first = insert_root_piece(lib, edit, vod, 0, F, "first", {});
  GroupToInsert g{"Group",
                  {rec(std::nullopt, vod, 0, 2 * F), rec(std::nullopt, vod, 5 * F, 6 * F)},
                  {MarkToInsert{vod, "highlight", F, std::nullopt, {}}}};
  // The group takes place 0 and pushes the earlier piece to 1, so in playing order the group's two
  // pieces come before it.
  int64_t group = insert_group(lib, edit, g, 0, clock);
  EXPECT_EQ(position(group), 0);
  EXPECT_EQ(position(first), 1);
  auto pieces = clip_pieces(lib, edit);
  ASSERT_EQ(pieces.size(), 3u);
  EXPECT_EQ(pieces[0].group, (PieceGroup{group, "Group"}));
  EXPECT_EQ(pieces[1].start, 5.0);
  EXPECT_EQ(pieces[2].id, first);
  EXPECT_EQ(clip_marks(lib, edit).size(), 1u);
}

TEST_F(Writing, SplitPiece) {
  int64_t g = insert_root_piece(lib, edit, vod, 0, F, "g", {});
  lib.prepare("UPDATE items SET kind = 'group', vod_id = NULL WHERE id = ?1").bind(1, g).run();
  auto top = insert_pieces(lib, edit, {rec(std::nullopt, vod, 0, 10 * F), rec(std::nullopt, vod, 20 * F, 30 * F)}, g);
  int64_t p = top[0], after = top[1];
  // Set by hand so it can be seen below that the new half copies both.
  lib.prepare("UPDATE items SET struck = '[[1,2]]', origin = 99 WHERE id = ?1").bind(1, p).run();
  int64_t before = revision(edit);
  std::string unchanged = tables();
  // The piece runs from 0 to 10: 0.04 leaves too little ahead of the cut, 9.97 only 0.03 s after
  // it, and the rest fall outside it or are no number.
  for (double t : {0.04, 9.97, -1.0, 11.0, std::nan("")}) EXPECT_FALSE(split_piece_at(lib, p, t)) << t;
  EXPECT_FALSE(split_piece_at(lib, 9999, 5));
  EXPECT_FALSE(split_piece_at(lib, g, 5));
  EXPECT_EQ(tables(), unchanged);

  // The first half keeps the id and the second becomes a new row in the same group, ahead of the
  // piece that followed.
  EXPECT_TRUE(split_piece_at(lib, p, 5));
  EXPECT_EQ(revision(edit), before + 1);
  auto pieces = clip_pieces(lib, edit);
  ASSERT_EQ(pieces.size(), 3u);
  EXPECT_EQ(pieces[0].id, p);
  EXPECT_EQ(pieces[0].end, 5.0);
  EXPECT_EQ(pieces[1].start, 5.0);
  EXPECT_EQ(pieces[1].end, 10.0);
  EXPECT_EQ(pieces[1].group, (PieceGroup{g, "g"}));
  EXPECT_EQ(pieces[2].id, after);
  auto row = get_piece(lib, pieces[1].id);
  EXPECT_EQ(row->struck, (std::vector<FlickPair>{{1, 2}}));
  EXPECT_EQ(row->origin, 99);
}

TEST_F(Writing, SplitOpenEndedPieceAndRaiseTheBarOwner) {
  int64_t bar = insert_clip(lib, "Bar", edit, clock);
  auto top = insert_pieces(lib, bar, {rec(std::nullopt, vod, 0)}, std::nullopt);  // open end: 60 s VOD
  int64_t owner_before = revision(edit);
  EXPECT_TRUE(split_piece_at(lib, top[0], 30));
  EXPECT_EQ(revision(bar), 1);
  EXPECT_EQ(revision(edit), owner_before + 1);
  auto tree = item_tree(lib, bar);
  ASSERT_EQ(tree.size(), 2u);
  EXPECT_EQ(tree[1].end, 60 * F);  // stored as a number

  int64_t unknown = add_vod("Unknown", std::nullopt);
  auto open = insert_pieces(lib, bar, {rec(std::nullopt, unknown, 0)}, std::nullopt);
  // With no end and no known duration there is nothing to measure the second half against, so the
  // split is refused.
  EXPECT_FALSE(split_piece_at(lib, open[0], 1));
}

TEST_F(Writing, PlaySpansAndMarksInPieces) {
  EXPECT_EQ(piece_play_spans(lib, {rec(std::nullopt, std::nullopt)}), 0.0);
  auto r = rec(std::nullopt, vod, 10 * F, 20 * F);
  r.struck = {{12 * F, 13 * F}};
  EXPECT_DOUBLE_EQ(piece_play_spans(lib, {r}), 9.0);
  EXPECT_DOUBLE_EQ(piece_play_spans(lib, {rec(std::nullopt, vod, 50 * F)}), 10.0);  // open end: the duration

  GroupToInsert g{"", {rec(std::nullopt, vod, 10 * F)}, {}};
  GroupToInsert closed{"", {rec(std::nullopt, vod, 10 * F, 20 * F)}, {}};
  MarkToInsert chapter{vod, "chapter", 15 * F, std::nullopt, {}};
  MarkToInsert cut{vod, "cut", 15 * F, std::nullopt, {}};
  MarkToInsert at_end{vod, "chapter", 20 * F, std::nullopt, {}};
  MarkToInsert late{vod, "chapter", 1000 * F, std::nullopt, {}};
  MarkToInsert other{vod + 1, "chapter", 15 * F, std::nullopt, {}};
  // The cut has the right time but the wrong kind. The mark at 1000 s passes, because an open
  // piece has no end here to hold it against, whatever the video's length.
  EXPECT_EQ(marks_in_pieces({chapter, cut, late, other}, g), (std::vector<MarkToInsert>{chapter, late}));
  // A piece's end is outside it: the mark at exactly 20 s is dropped.
  EXPECT_EQ(marks_in_pieces({chapter, at_end, late}, closed), (std::vector<MarkToInsert>{chapter}));
}

TEST_F(Writing, TrimPiece) {
  int64_t bar = insert_clip(lib, "Bar", edit, clock);
  int64_t p = insert_root_piece(lib, bar, vod, 0, 10 * F, "p", {});
  std::string unchanged = tables();
  const double inf = std::numeric_limits<double>::infinity();
  struct Refused {
    double start, end;
    const char* text;
  } refused[] = {
      {2, 2, "A clip has to end after it starts."},
      {2, 1, "A clip has to end after it starts."},
      {-0.5, 3, "A clip has to end after it starts."},
      {1, inf, "A clip has to end after it starts."},
      {std::nan(""), 3, "A clip has to end after it starts."},
      {60, 70, "That's past the end of the video."},
      {75, 80, "That's past the end of the video."},
  };
  for (const auto& c : refused)
    EXPECT_EQ(error_of([&] { set_piece_span(lib, p, c.start, c.end); }), c.text) << c.start << " " << c.end;
  EXPECT_EQ(tables(), unchanged);

  // An end past the video is cut back to it: 90 becomes 60, which is 42,336,000,000 flicks. Only a
  // start there is refused, 60 itself included.
  set_piece_span(lib, p, 50, 90);
  auto row = get_piece(lib, p);
  EXPECT_EQ(row->start, 35'280'000'000);
  EXPECT_EQ(row->end, 42'336'000'000);
  EXPECT_EQ(revision(bar), 1);
  EXPECT_EQ(revision(edit), 1);
  // No least length is enforced here, whereas split_piece_at refuses a cut that leaves 0.03 s.
  set_piece_span(lib, p, 1.0, 1.01);  // short, still accepted
  EXPECT_EQ(get_piece(lib, p)->end, flicks_from_seconds(1.01));

  int64_t unknown = add_vod("Unknown", std::nullopt);
  int64_t q = insert_root_piece(lib, edit, unknown, 0, F, "q", {});
  // Without a known duration there is nothing to cut back to, so 90 stays.
  set_piece_span(lib, q, 50, 90);
  EXPECT_EQ(get_piece(lib, q)->end, 90 * F);

  std::string before = tables();
  // An unknown id is passed over without an error.
  set_piece_span(lib, 9999, 1, 2);
  EXPECT_EQ(tables(), before);
  int64_t group = insert_group(lib, edit, GroupToInsert{"G", {}, {}}, std::nullopt, clock);
  before = tables();
  EXPECT_EQ(error_of([&] { set_piece_span(lib, group, 1, 2); }),
            "A group can't be trimmed; trim the pieces inside it.");
  EXPECT_EQ(tables(), before);
}

TEST_F(Writing, MoveAndRemovePieces) {
  int64_t bar = insert_clip(lib, "Bar", edit, clock);
  int64_t a = insert_root_piece(lib, bar, vod, 0, F, "a", {});
  int64_t b = insert_root_piece(lib, bar, vod, F, 2 * F, "b", {});
  int64_t c = insert_root_piece(lib, bar, vod, 2 * F, 3 * F, "c", {});
  move_item(lib, bar, c, std::nullopt);
  move_item(lib, bar, b, 1);  // a b c at 0 1 2

  std::string before = tables();
  move_piece_txn(lib, 9999, 0);
  remove_piece_txn(lib, 9999);
  EXPECT_EQ(tables(), before);

  move_piece_txn(lib, c, 0);
  EXPECT_EQ(piece_ids(bar), (std::vector<int64_t>{c, a, b}));
  // move_item above left the revisions alone; only move_piece_txn counted.
  EXPECT_EQ(revision(bar), 1);
  EXPECT_EQ(revision(edit), 1);
  move_piece_txn(lib, c, 5);
  EXPECT_EQ(piece_ids(bar), (std::vector<int64_t>{a, b, c}));

  remove_piece_txn(lib, b);
  EXPECT_EQ(piece_ids(bar), (std::vector<int64_t>{a, c}));
  EXPECT_EQ(position(a), 0);
  // Removing doesn't renumber the ones left: c stays at 2, with a gap at 1.
  EXPECT_EQ(position(c), 2);
  EXPECT_EQ(revision(bar), 3);

  // Once the bar clip isn't shown, its changes no longer raise the owner's revision.
  lib.prepare("UPDATE clips SET shown = 0 WHERE id = ?1").bind(1, bar).run();
  int64_t owner = revision(edit);
  remove_piece_txn(lib, c);
  EXPECT_EQ(revision(edit), owner);
  EXPECT_EQ(revision(bar), 4);

  // A group goes with what it holds; the last piece of a group leaves the group behind.
  int64_t g =
      insert_group(lib, edit, GroupToInsert{"G", {rec(std::nullopt, vod, 0, F), rec(0, vod, 0, F)}, {}}, 0, clock);
  int64_t lone = insert_group(lib, edit, GroupToInsert{"L", {rec(std::nullopt, vod, 0, F)}, {}}, 1, clock);
  remove_piece_txn(lib, g);
  // The first group took its piece and the one under that along, three rows; the other group and
  // its piece are the two left.
  EXPECT_EQ(one("SELECT count(*) FROM items WHERE clip_id = " + std::to_string(edit)), 2);
  remove_piece_txn(lib, clip_pieces(lib, edit)[0].id);
  auto tree = item_tree(lib, edit);
  ASSERT_EQ(tree.size(), 1u);
  EXPECT_EQ(tree[0].id, lone);
}

TEST_F(Writing, WholeClipsAreRefused) {
  int64_t w = whole_clip(vod);
  int64_t piece = one("SELECT id FROM items WHERE clip_id = ?1", w);
  std::string before = tables();
  const std::string refusal = "A VOD's whole clip always plays the whole VOD, so its piece can't be changed.";
  EXPECT_EQ(error_of([&] { remove_piece_txn(lib, piece); }), refusal);
  EXPECT_EQ(error_of([&] { split_piece_at(lib, piece, 30); }), refusal);
  EXPECT_EQ(error_of([&] { set_piece_span(lib, piece, 1, 2); }), refusal);
  EXPECT_EQ(error_of([&] { insert_pieces(lib, w, {rec(std::nullopt, vod, 0, F)}, std::nullopt); }), refusal);
  // Even a group that holds nothing is refused.
  EXPECT_EQ(error_of([&] { insert_group(lib, w, GroupToInsert{"G", {}, {}}, std::nullopt, clock); }), refusal);
  EXPECT_EQ(error_of([&] { insert_root_piece(lib, w, vod, 0, F, "", {}); }), refusal);
  EXPECT_EQ(tables(), before);
  EXPECT_EQ(pieces_of(vod), 1);
  // The VOD's only piece is the one in its whole clip, so a removal that had gone through would
  // list the VOD here.
  EXPECT_TRUE(vods_without_pieces(lib).empty());
  EXPECT_TRUE(get_clip(lib, w).has_value());

  // A whole clip that lost its piece may be given one again.
  lib.prepare("DELETE FROM items WHERE id = ?1").bind(1, piece).run();
  EXPECT_EQ(pieces_of(vod), 0);
  insert_root_piece(lib, w, vod, 0, 60 * F, "", {});
  EXPECT_EQ(pieces_of(vod), 1);
}

TEST_F(Writing, DeleteClipRowAndRenderEncoding) {
  int64_t bar = insert_clip(lib, "Bar", edit, clock);
  insert_root_piece(lib, bar, vod, 0, F, "", {});
  insert_mark_row(lib, bar, MarkToInsert{vod, "cut", 0, std::nullopt, {}}, clock);
  set_render_encoding(lib, bar, ClipEncoding{ClipCodec::H265, ClipQuality::High});
  EXPECT_EQ(text_of("SELECT encoding FROM renders WHERE clip_id = ?1", bar), R"({"codec":"h265","quality":"high"})");
  set_render_encoding(lib, bar, std::nullopt);
  EXPECT_EQ(text_of("SELECT encoding FROM renders WHERE clip_id = ?1", bar), "NULL");

  delete_clip_row(lib, bar);
  // Deleting counts as a change to the edit that owns the clip.
  EXPECT_EQ(revision(edit), 1);
  EXPECT_EQ(one("SELECT count(*) FROM items WHERE clip_id = " + std::to_string(bar)), 0);
  EXPECT_EQ(one("SELECT count(*) FROM marks WHERE clip_id = " + std::to_string(bar)), 0);
  EXPECT_EQ(one("SELECT count(*) FROM renders WHERE clip_id = " + std::to_string(bar)), 0);
  // The one piece left is the whole clip's; deleting the bar clip took its own items, marks and
  // render with it.
  EXPECT_EQ(pieces_of(vod), 1);
}

}  // namespace
}  // namespace larkspool::clip_tests
