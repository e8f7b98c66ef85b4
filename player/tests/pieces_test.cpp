// Which piece lies under a time, when two entries are the same piece, and how downloaded
// footage becomes a timeline.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "player/play_piece.h"
#include "player/timeline.h"

namespace larkspool {
namespace {

// Every field gets a value, so that each case of the same-piece test can change or clear exactly
// one and see its effect alone.
PlayPiece piece_of(double start, double length) {
  PlayPiece p;
  p.piece_id = 7;
  p.source = "/v/a.mkv";
  p.second = "a.part";
  p.source_offset = 1;
  p.sound_file = "/v/a.m4a";
  p.sound_offset = 2;
  p.start = start;
  p.length = length;
  p.in_point = 3;
  return p;
}

// The length is left out of the comparison because a file still downloading grows while it plays,
// and that must not make it another piece. Paths are compared after normalising, so a doubled
// slash makes no difference.
TEST(SamePiece, EveryFieldButTheLengthCounts) {
  struct Case {
    const char* change;
    std::function<void(PlayPiece&)> apply;
    bool same;
  } cases[] = {
      {"nothing", [](PlayPiece&) {}, true},
      {"a longer length (a growing download)", [](PlayPiece& p) { p.length = 99; }, true},
      {"the path spelled with a doubled slash", [](PlayPiece& p) { p.source = "/v//a.mkv"; }, true},
      {"the piece id", [](PlayPiece& p) { p.piece_id = 8; }, false},
      {"no piece id", [](PlayPiece& p) { p.piece_id.reset(); }, false},
      {"the source", [](PlayPiece& p) { p.source = "/v/b.mkv"; }, false},
      {"no source", [](PlayPiece& p) { p.source.reset(); }, false},
      {"the second file", [](PlayPiece& p) { p.second = "b.part"; }, false},
      {"the source offset", [](PlayPiece& p) { p.source_offset = 1.5; }, false},
      {"the sound file", [](PlayPiece& p) { p.sound_file = "/v/b.m4a"; }, false},
      {"no sound file", [](PlayPiece& p) { p.sound_file.reset(); }, false},
      {"the sound offset", [](PlayPiece& p) { p.sound_offset = 0; }, false},
      {"the start", [](PlayPiece& p) { p.start = 10.5; }, false},
      {"the in-point", [](PlayPiece& p) { p.in_point = 4; }, false},
  };
  for (const auto& c : cases) {
    PlayPiece b = piece_of(10, 5);
    c.apply(b);
    // Both orders are asked, since the answer must not depend on which entry is the old one; an
    // optional field set on one side only is where they could differ.
    EXPECT_EQ(same_piece(piece_of(10, 5), b), c.same) << c.change;
    EXPECT_EQ(same_piece(b, piece_of(10, 5)), c.same) << c.change;
  }
  // A number that is not a number equals nothing, itself included.
  PlayPiece nan = piece_of(std::nan(""), 5);
  // The same object stands on both sides, so a shortcut that takes equal addresses for equal
  // pieces would fail here.
  EXPECT_FALSE(same_piece(nan, nan));
}

// A time on a boundary belongs to the piece that starts there, so 10 gives index 1, and so does a
// time half a microsecond short of it, which absorbs rounding in sums. Before the start the first
// piece answers, and past the end at 20 the last one. An empty timeline has no piece and ends at
// 0.
TEST(PieceUnder, EndsAreExclusiveAndOutsideTimesTakeTheNearestEnd) {
  const std::vector<PlayPiece> pieces = {piece_of(0, 10), piece_of(10, 5), piece_of(15, 5)};
  struct Case {
    double t;
    size_t index;
  } cases[] = {{-3, 0}, {0, 0}, {9.99, 0}, {10 - 0.0000005, 1}, {10, 1}, {14.9, 1}, {15, 2}, {25, 2}};
  for (const auto& c : cases) EXPECT_EQ(piece_under(pieces, c.t), c.index) << c.t;
  EXPECT_EQ(piece_under({}, 1), std::nullopt);
  EXPECT_EQ(timeline_end(pieces), 20);
  EXPECT_EQ(timeline_end({}), 0);
}

// The part of a piece the timeline cases compare; a gap is a piece without a source.
struct Span {
  double start, length, in_point;
  bool gap;
};

std::vector<Span> spans_of(const std::vector<PlayPiece>& pieces) {
  std::vector<Span> out;
  for (const auto& p : pieces) out.push_back({p.start, p.length, p.in_point, !p.source});
  return out;
}

// Where sections overlap, the earlier one keeps its span and the later one begins where it ends.
// The in-point is the piece's start less the section's offset: the section 5 to 20 with offset 5
// starts at 10 and so plays from 5 s into its file. A section wholly under an earlier one adds no
// piece, and uncovered time becomes a gap.
TEST(TimelineFromSections, CoversTheDurationWithPiecesAndGaps) {
  // The path carries the section's start, so the last checks can tell which section a piece came
  // from.
  auto span = [](double from, double to, double offset) {
    return FootageSpan{from, to, "/f/" + std::to_string(int(from)) + ".mkv", "second", offset};
  };
  struct Case {
    const char* name;
    std::vector<FootageSpan> sections;
    double duration;
    std::vector<Span> want;
  } cases[] = {
      {"overlapping sections",
       {span(0, 10, 0), span(5, 20, 5)},
       30,
       {{0, 10, 0, false}, {10, 10, 5, false}, {20, 10, 0, true}}},
      {"a leading gap", {span(3, 10, 3)}, 10, {{0, 3, 0, true}, {3, 7, 0, false}}},
      {"cut at the duration", {span(0, 50, 0)}, 30, {{0, 30, 0, false}}},
      {"a section under an earlier one", {span(0, 20, 0), span(5, 15, 5)}, 20, {{0, 20, 0, false}}},
      {"nothing downloaded", {}, 12, {{0, 12, 0, true}}},
  };
  for (auto& c : cases) {
    auto pieces = timeline_from_sections(c.sections, c.duration);
    auto got = spans_of(pieces);
    // A wrong count ends the test here, before the loop indexes both lists together.
    ASSERT_EQ(got.size(), c.want.size()) << c.name;
    for (size_t i = 0; i < got.size(); ++i) {
      EXPECT_DOUBLE_EQ(got[i].start, c.want[i].start) << c.name << " " << i;
      EXPECT_DOUBLE_EQ(got[i].length, c.want[i].length) << c.name << " " << i;
      EXPECT_DOUBLE_EQ(got[i].in_point, c.want[i].in_point) << c.name << " " << i;
      EXPECT_EQ(got[i].gap, c.want[i].gap) << c.name << " " << i;
    }
  }
  // The files move into the pieces with their second file and offset.
  auto pieces = timeline_from_sections({span(0, 10, 0), span(5, 20, 5)}, 30);
  EXPECT_EQ(*pieces[1].source, "/f/5.mkv");
  EXPECT_EQ(pieces[1].second, "second");
  EXPECT_EQ(pieces[1].source_offset, 5);
  EXPECT_FALSE(pieces[2].second);
}

}  // namespace
}  // namespace larkspool
