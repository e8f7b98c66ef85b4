/*
 * Pins down the span arithmetic: what is left of a range once struck parts are taken out, which
 * source second an edit second falls on, and how a segment is cut to a window and moved. The first
 * two run tables of literal cases through a loop, so a new rule is a new row. The third walks
 * small local segments through several windows.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "core/clips/spans.h"

namespace larkspool {
namespace {

using Spans = std::vector<SecondsPair>;
// NaN compares false with everything, itself included, so a bound check has to be written to
// reject it.
constexpr double nan = std::numeric_limits<double>::quiet_NaN();

TEST(KeptSpans, Table) {
  struct Case {
    Spans struck;
    double start, end;
    Spans want;
  } cases[] = {
      {{{2, 3}, {2.5, 4}}, 0, 10, {{0, 2}, {4, 10}}},
      {{{2.5, 4}, {2, 3}}, 0, 10, {{0, 2}, {4, 10}}},  // order does not matter
      {{{9.97, 11}}, 0, 10, {{0, 9.97}}},
      {{{0, 9.97}}, 0, 10, {}},          // 0.03 s left is too short
      {{{0, 0.96}}, 0, 1, {{0.96, 1}}},  // 0.04 s stays
      {{{5, 5}, {6, 4}, {nan, 3}, {1, nan}}, 0, 10, {{0, 10}}},
      {{{-5, 1}}, 0, 10, {{1, 10}}},
      {{{0, 20}}, 0, 10, {}},
      {{}, 5, 5, {}},
      {{}, 6, 5, {}},
      {{}, nan, 5, {}},
      {{{-0.0, 1}, {0.0, 2}}, 0, 10, {{2, 10}}},
  };
  for (const auto& c : cases) {
    auto got = kept_spans(c.struck, c.start, c.end);
    ASSERT_EQ(got.size(), c.want.size()) << c.start << " " << c.end;
    for (size_t k = 0; k < got.size(); ++k) {
      EXPECT_DOUBLE_EQ(got[k].first, c.want[k].first);
      EXPECT_DOUBLE_EQ(got[k].second, c.want[k].second);
    }
  }
}

Piece piece(int64_t vod, double start, double end, Spans struck = {}) {
  Piece p;
  p.vod_id = vod;
  p.start = start;
  p.end = end;
  p.struck = std::move(struck);
  return p;
}

// Edit time counts only what plays: with 2 to 4 struck, edit second 8 is the end of a 0 to 10
// piece. The very end of the last piece answers 1 ms before its source end, so 10 gives 109.999,
// and later times give nothing.
TEST(EditTimeToSource, Table) {
  std::vector<Piece> one{piece(7, 100, 110)};
  std::vector<Piece> two{piece(7, 100, 110), piece(8, 50, 60)};
  std::vector<Piece> struck{piece(7, 0, 10, {{2, 4}})};
  struct Case {
    const std::vector<Piece>* pieces;
    double t;
    std::optional<SourceTime> want;
  } cases[] = {
      {&one, 3, SourceTime{7, 103}},      {&one, 0, SourceTime{7, 100}},
      {&one, 10, SourceTime{7, 109.999}}, {&one, 10.5, std::nullopt},
      {&one, -1, std::nullopt},           {&one, nan, std::nullopt},
      {&two, 10, SourceTime{8, 50}},  // a border belongs to the later span
      {&two, 15, SourceTime{8, 55}},      {&two, 20, SourceTime{8, 59.999}},
      {&struck, 2, SourceTime{7, 4}},  // struck gap skipped
      {&struck, 1.5, SourceTime{7, 1.5}}, {&struck, 8, SourceTime{7, 9.999}},
  };
  for (const auto& c : cases) {
    auto got = edit_time_to_source(*c.pieces, c.t);
    ASSERT_EQ(got.has_value(), c.want.has_value()) << c.t;
    if (got) {
      EXPECT_EQ(got->vod_id, c.want->vod_id) << c.t;
      EXPECT_NEAR(got->time, c.want->time, 1e-9) << c.t;
    }
  }
  EXPECT_EQ(edit_time_to_source({}, 0), std::nullopt);
}

struct TestWord {
  std::string text;
  double start, end;
};
struct TestSegment {
  double start, end;
  std::string text;
  std::vector<TestWord> words;
  int speaker = 3;
};

// A word is kept when its middle lies in the window: 1.5 misses 1.6 to 3, 2.5 is in. The window's
// third number is added to source times, so 2 becomes 12.
TEST(SegmentsInSpan, CutsAndMoves) {
  TestSegment seg{1, 3, "one two", {{"one", 1, 2}, {"two", 2, 3}}};
  auto cut = segments_in_span(seg, Span{1.6, 3, 10});
  ASSERT_TRUE(cut);
  EXPECT_EQ(cut->text, "two");
  ASSERT_EQ(cut->words.size(), 1u);
  EXPECT_DOUBLE_EQ(cut->start, 12);
  EXPECT_DOUBLE_EQ(cut->end, 13);
  EXPECT_EQ(cut->speaker, 3);

  // Middles on the window's edges: start is in, end is out.
  auto edges = segments_in_span(seg, Span{1.5, 2.5, 0});
  ASSERT_TRUE(edges);
  EXPECT_EQ(edges->text, "one");
  EXPECT_DOUBLE_EQ(edges->start, 1.5);
  EXPECT_DOUBLE_EQ(edges->end, 2);
  // This window overlaps the second word but holds neither middle, 1.5 or 2.5, so no segment comes
  // back.
  EXPECT_FALSE(segments_in_span(seg, Span{2.6, 2.9, 0}).has_value());

  auto covered = segments_in_span(seg, Span{0.5, 4, 100});
  ASSERT_TRUE(covered);
  EXPECT_EQ(covered->text, "one two");
  EXPECT_DOUBLE_EQ(covered->start, 100.5);
  EXPECT_DOUBLE_EQ(covered->end, 104);
  EXPECT_DOUBLE_EQ(covered->words[0].start, 101);
  EXPECT_DOUBLE_EQ(covered->words[1].end, 103);

  // Without words there is nothing to choose by: the whole text stays, and the times are clipped
  // to 2 and 2.5, then moved by 1.
  TestSegment bare{1, 3, "no words", {}};
  auto moved = segments_in_span(bare, Span{2, 2.5, 1});
  ASSERT_TRUE(moved);
  EXPECT_EQ(moved->text, "no words");
  EXPECT_DOUBLE_EQ(moved->start, 3);
  EXPECT_DOUBLE_EQ(moved->end, 3.5);
}

}  // namespace

}  // namespace larkspool
