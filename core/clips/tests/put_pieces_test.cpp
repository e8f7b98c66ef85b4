/*
 * Checks how things put on the clipboard become pieces: whole VODs, ranges, highlights and spans
 * of an edit. Two clocks are in play, the time of the edit and the time of each VOD, and struck
 * parts of a piece take up no edit time. span_cuts goes from edit time to VOD time,
 * map_marks_to_pieces goes the other way, and carry_marks picks the marks that travel with a span.
 * Titles come from the words spoken there or, without any, from the start time.
 */
#include <cmath>

#include "core/clips/put_pieces.h"
#include "core/clips/read.h"
#include "core/clips/tests/clip_store.h"
#include "core/clips/write.h"

namespace larkspool::clip_tests {
namespace {

class ClipboardPieces : public ClipStore {
protected:
  int64_t vod = 0, edit = 0;
  void SetUp() override {
    ClipStore::SetUp();
    vod = add_vod("Stream", 600.0);
    edit = insert_clip(lib, "Edit", std::nullopt, clock);
  }
};

// Start, end and struck are all VOD times. The title carries the id, so a cut shows which piece it
// came from.
Piece piece(int64_t id, int64_t vod, double start, double end, std::vector<SecondsPair> struck = {}) {
  Piece p;
  p.id = id;
  p.vod_id = vod;
  p.start = start;
  p.end = end;
  p.struck = std::move(struck);
  p.title = "p" + std::to_string(id);
  return p;
}

// The start is kept in flicks but the end in seconds, so only the start is converted.
Mark mark(int64_t id, int64_t vod, std::string kind, double at, std::optional<double> end = std::nullopt) {
  Mark m;
  m.id = id;
  m.vod_id = vod;
  m.kind = std::move(kind);
  m.at = flicks_from_seconds(at);
  m.fields.end = end;
  return m;
}

TEST_F(ClipboardPieces, VodsRangesAndHighlights) {
  auto whole = put_items_to_pieces(lib, PutVod{vod});
  EXPECT_EQ(whole.title, "Stream");
  EXPECT_EQ(whole.pieces, (std::vector<PutPiece>{{vod, 0, 600, "Stream", {}}}));
  int64_t unknown = add_vod("Live now", std::nullopt);
  // The whole VOD needs its length as the end of the piece, so an unknown length is an error and
  // not a guess.
  EXPECT_EQ(error_of([&] { put_items_to_pieces(lib, PutVod{unknown}); }), "How long “Live now” is isn't known yet.");
  for (Put gone : {Put{PutVod{999}}, Put{PutRange{999, 1, 2, "t"}}, Put{PutHighlight{999, 1, 2, "t"}}})
    EXPECT_EQ(error_of([&] { put_items_to_pieces(lib, gone); }), "That VOD is gone.");

  add_line(vod, 10, 20, "one two three four five six seven eight nine ten");
  auto range = put_items_to_pieces(lib, PutRange{vod, 10, 20, std::nullopt});
  // Ten words are spoken in the range; the title takes eight and an ellipsis. A title that is
  // passed in wins over the words.
  EXPECT_EQ(range.title, "one two three four five six seven eight…");
  EXPECT_EQ(range.pieces, (std::vector<PutPiece>{{vod, 10, 20, range.title, {}}}));
  EXPECT_EQ(put_items_to_pieces(lib, PutRange{vod, 30, 40, std::nullopt}).title, "Clip at 0:30");
  EXPECT_EQ(put_items_to_pieces(lib, PutRange{vod, 10, 20, "Mine"}).title, "Mine");
  auto highlight = put_items_to_pieces(lib, PutHighlight{vod, 700, 800, "Best"});  // no bounds checked here
  EXPECT_EQ(highlight.pieces, (std::vector<PutPiece>{{vod, 700, 800, "Best", {}}}));
}

TEST_F(ClipboardPieces, DefaultTitles) {
  auto words = [](int n) {
    std::vector<Word> out;
    for (int k = 0; k < n; ++k) out.push_back(Word{"w" + std::to_string(k), double(k), k + 0.5});
    return out;
  };
  EXPECT_EQ(default_clip_title(words(8), 0), "w0 w1 w2 w3 w4 w5 w6 w7");
  EXPECT_EQ(default_clip_title(words(9), 0), "w0 w1 w2 w3 w4 w5 w6 w7…");
  // Seconds are cut off, not rounded: 3599.9 stays 59:59. The hours part appears from 3600 on and
  // is not wrapped at 24, while a negative or NaN start counts as 0.
  struct Case {
    double start;
    const char* want;
  } cases[] = {{65.7, "Clip at 1:05"},       {3599.9, "Clip at 59:59"}, {3600, "Clip at 1:00:00"},
               {3605, "Clip at 1:00:05"},    {-3, "Clip at 0:00"},      {std::nan(""), "Clip at 0:00"},
               {360000, "Clip at 100:00:00"}};
  for (const auto& c : cases) EXPECT_EQ(default_clip_title({}, c.start), c.want) << c.start;
}

TEST_F(ClipboardPieces, WordsInSpan) {
  add_timed_segment(vod, 0, 4, "a b c", {{"a", 0, 1}, {"b", 1, 2}, {"c", 3, 4}});
  add_timed_segment(vod, 5, 6, "d", {{"d", 5, 6}});
  std::vector<std::string> got;
  // b runs from 1 to 2 and d from 5 to 6, so both overlap 1.5 to 5.5 in part and are taken whole.
  // a ends at 1 and stays out.
  for (const auto& w : words_in_span(lib, vod, 1.5, 5.5)) got.push_back(w.text);
  EXPECT_EQ(got, (std::vector<std::string>{"b", "c", "d"}));
  EXPECT_TRUE(words_in_span(lib, vod, 2, 3).empty());  // touching ends do not overlap
  add_segment(vod, 7, 8, "bad", "not json");
  // Word data that can't be parsed makes the call fail instead of giving fewer words. error_of
  // returns "(no error)" when nothing was thrown; the message itself is left open.
  EXPECT_NE(error_of([&] { words_in_span(lib, vod, 0, 10); }), "(no error)");
}

TEST(SpanCuts, Table) {
  // A plays 0 to 10 with 2 to 4 struck (8 s); B plays 100 to 110.
  std::vector<Piece> pieces{piece(1, 7, 0, 10, {{2, 4}}), piece(2, 8, 100, 110)};
  // On the timeline A fills 0 to 8 and B 8 to 18. For the span 1 to 3, edit time 1 is VOD time 1,
  // and edit time 3 lies past the gap at VOD time 5, so the cut is 1 to 5 with 2 to 4 still
  // struck. For 6 to 12, A gives 8 to 10 and B gives 100 to 104.
  struct Case {
    double from, to;
    std::vector<PutPiece> want;
  } cases[] = {
      {1, 3, {{7, 1, 5, "p1", {{2, 4}}}}},  // both parts of A, the struck gap kept between them
      {6, 12, {{7, 8, 10, "p1", {}}, {8, 100, 104, "p2", {}}}},
      {7.961, 9, {{8, 100, 101, "p2", {}}}},                          // 0.039 s of A: nothing of it
      {7.96, 9, {{7, 9.96, 10, "p1", {}}, {8, 100, 101, "p2", {}}}},  // 0.04 s stays
      {20, 30, {}},
  };
  for (const auto& c : cases) {
    auto got = span_cuts(pieces, c.from, c.to);
    // Stops the test here on a mismatch, because the loop below uses one index for both lists.
    ASSERT_EQ(got.size(), c.want.size()) << c.from;
    for (size_t k = 0; k < got.size(); ++k) {
      EXPECT_EQ(got[k].vod_id, c.want[k].vod_id) << c.from;
      // Times such as 7.96 + 2 have no exact binary form, so they are compared with a tolerance.
      EXPECT_NEAR(got[k].start, c.want[k].start, 1e-9) << c.from;
      EXPECT_NEAR(got[k].end, c.want[k].end, 1e-9) << c.from;
      EXPECT_EQ(got[k].title, c.want[k].title);
      EXPECT_EQ(got[k].struck, c.want[k].struck) << c.from;
    }
  }
}

TEST_F(ClipboardPieces, SpansOfAnEdit) {
  int64_t empty = insert_clip(lib, "Empty", std::nullopt, clock);
  // The span is also back to front, but the empty edit is reported first.
  EXPECT_EQ(error_of([&] { check_edit_span(lib, empty, 5, 1); }), "Nothing of the edit plays there.");
  insert_root_piece(lib, edit, vod, 100 * F, 110 * F, "A", {});
  int64_t other = add_vod("Other", 60.0);
  insert_root_piece(lib, edit, other, 0, 10 * F, "B", {});
  move_item(lib, edit, clip_pieces(lib, edit)[1].id, std::nullopt);
  // The edit lasts 20 s. A start at 20 is already past the end, while a start at 19.9 is fine even
  // if the span runs on to 30. Negative zero equals zero and passes.
  struct Case {
    double from, to;
    const char* want;
  } cases[] = {{20, 25, "That's past the end of the video."},
               {5, 5, "A clip has to end after it starts."},
               {-0.0, 5, "(no error)"},
               {-1, 5, "A clip has to end after it starts."},
               {1, INFINITY, "A clip has to end after it starts."},
               {19.9, 30, "(no error)"}};
  for (const auto& c : cases) EXPECT_EQ(error_of([&] { check_edit_span(lib, edit, c.from, c.to); }), c.want) << c.from;

  add_line(vod, 100, 104, "hello there");
  auto put = put_items_to_pieces(lib, PutSpan{edit, 1, 15});
  EXPECT_EQ(put.title, "hello there");
  ASSERT_EQ(put.pieces.size(), 2u);
  EXPECT_EQ(put.pieces[0], (PutPiece{vod, 101, 110, "A", {}}));
  EXPECT_EQ(put.pieces[1].vod_id, other);
  // Edit time 12 is 2 s into the second piece, whose VOD part starts at 0. No words are stored
  // there, so the title falls back to that time.
  EXPECT_EQ(edit_span_title(lib, edit, 12, 15), "Clip at 0:02");  // a time of the first cut's VOD
  // A valid span by the checks above, but 0.03 s is below the 0.04 s a cut needs, so no piece is
  // left.
  EXPECT_EQ(error_of([&] { put_items_to_pieces(lib, PutSpan{edit, 3, 3.03}); }), "Nothing of the edit plays there.");
}

TEST(MapMarksToPieces, PlacesEachMarkOnce) {
  std::vector<Piece> pieces{piece(1, 7, 0, 10, {{2, 4}}), piece(2, 8, 50, 60), piece(3, 7, 0, 10)};
  // The pieces start at 0, 8 and 18 on the timeline. Mark 4 at VOD time 55 becomes 8 + 5 = 13, and
  // mark 2, struck in the first piece, becomes 18 + 3 = 21 through the third. The first and third
  // pieces show the same stretch, yet a mark is placed once, by the first piece that can take it.
  // Mark 6 belongs to a VOD with no piece and is left out.
  auto placed = map_marks_to_pieces(
      pieces, {mark(1, 7, "chapter", 3),    // in A's struck gap: moves to the next kept span (2 s)
               mark(2, 7, "highlight", 3),  // any other mark there is placed only by the later piece
               mark(3, 7, "highlight", 5, 9), mark(4, 8, "cut", 55, 70), mark(5, 7, "chapter", 1),
               mark(6, 9, "chapter", 1), mark(7, 7, "highlight", 1, 3)});
  std::vector<std::tuple<int64_t, double, std::optional<double>>> got;
  for (const auto& p : placed) got.emplace_back(p.mark.id, p.at, p.end);
  using T = decltype(got)::value_type;
  // Sorted by the time on the timeline, not by the order the marks were passed in.
  EXPECT_EQ(got, (std::vector<T>{{5, 1, std::nullopt},
                                 {7, 1, 2},  // its end in the struck gap stops at the kept span's end
                                 {1, 2, std::nullopt},
                                 {3, 3, 7},
                                 {4, 13, 18},  // the end is cut at the piece's end
                                 {2, 21, std::nullopt}}));

  // A chapter after the piece's last kept span is not placed by it.
  auto late = map_marks_to_pieces({piece(1, 7, 0, 10, {{8, 10}})}, {mark(1, 7, "chapter", 9)});
  EXPECT_TRUE(late.empty());
}

TEST_F(ClipboardPieces, CarryMarks) {
  insert_root_piece(lib, edit, vod, 100 * F, 110 * F, "A", {});
  auto add = [&](const char* kind, double at) {
    insert_mark_row(lib, edit, MarkToInsert{vod, kind, flicks_from_seconds(at), std::string(kind), {}}, clock);
  };
  add("chapter", 102);  // edit time 2: the span's start, carried
  // At edit time 3, well inside the span, but cuts are not carried along.
  add("cut", 103);
  add("highlight", 104);  // edit time 4: the span's end, not carried
  // The start of the span is included and its end is not, so two spans that meet don't both take a
  // mark at the seam.
  auto carried = carry_marks(lib, edit, clip_pieces(lib, edit), 2, 4);
  ASSERT_EQ(carried.size(), 1u);
  EXPECT_EQ(carried[0].kind, "chapter");
  EXPECT_EQ(carried[0].at, 102 * F);  // its own VOD time
  EXPECT_EQ(carried[0].text, "chapter");
}

}  // namespace
}  // namespace larkspool::clip_tests
