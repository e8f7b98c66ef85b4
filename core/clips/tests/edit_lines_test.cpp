// Transcript lines and captions on an edit's own time line.
#include "core/clips/edit_lines.h"

#include <gtest/gtest.h>

#include "core/clips/tests/clip_store.h"
#include "core/clips/write.h"

namespace larkspool::clip_tests {
namespace {

// The member initializers run in the order written, before SetUp, so the library has to be usable
// as soon as the base class is constructed. The VOD is 200 s long, enough for the pieces and
// segments below.
struct EditLines : ClipStore {
  int64_t vod = add_vod("A stream", 200.0);
  int64_t edit = insert_clip(lib, "Edit", std::nullopt, clock);
  // Takes VOD seconds, for the struck ranges too. Each new piece plays after the ones already in
  // the edit.
  void piece(double a, double b, const std::vector<FlickPair>& struck = {}) {
    insert_root_piece(lib, edit, vod, flicks_from_seconds(a), flicks_from_seconds(b), "p", struck);
  }
  std::vector<TranscriptLine> lines() { return edit_lines(cut_edit_lines(lib, edit)); }
};

// The first piece plays at 0 to 10 s of the edit and the second at 10 to 20 s. The segment at 18
// to 22 s is cut to 18 to 20 s and shown at 8 to 10 s.
TEST_F(EditLines, LinesAreCutToThePartsAndMovedOntoTheEdit) {
  piece(10, 20);
  piece(30, 40);
  add_segment(vod, 18, 22, "across the end");
  add_segment(vod, 29, 31, "across the start");
  // The words start at 29, 29.5, 30 and 30.5 s, so only the last two fall in the second part. A
  // line with words gets its text from those kept; one without words keeps its whole text.
  add_line(vod, 29, 31, "one two three four");          // words of 0.5 s each
  add_segment(vod, 19.96875, 25, "too short");          // 0.03 s in the first part
  add_segment(vod, 39.953125, 45, "just long enough");  // 0.05 s in the second
  // The segment has half a second in the first part, yet "out" has only 0.1 of its 0.6 s there and
  // "side" has none, so no line is left.
  add_timed_segment(vod, 19.5, 21, "outside", {{"out", 19.9, 20.5}, {"side", 20.5, 21}});
  EXPECT_EQ(lines(), (std::vector<TranscriptLine>{{8, 10, "across the end"},
                                                  {10, 11, "across the start"},
                                                  {10, 11, "three four"},
                                                  {19.953125, 20, "just long enough"}}));
}

TEST_F(EditLines, AStruckRangeCutsALineInTwo) {
  // The strike leaves 0 to 5 s and 10 to 20 s of the VOD, playing at 0 to 5 s and 5 to 15 s. The
  // segment's 10 to 12 s therefore lands at 5 to 7 s.
  piece(0, 20, {{flicks_from_seconds(5), flicks_from_seconds(10)}});
  add_segment(vod, 3, 12, "over the cut");
  EXPECT_EQ(lines(), (std::vector<TranscriptLine>{{3, 5, "over the cut"}, {5, 7, "over the cut"}}));
}

TEST_F(EditLines, EachLineKeepsItsSpeaker) {
  int64_t other = add_vod("Another stream", 100.0);
  piece(0, 20, {{flicks_from_seconds(5), flicks_from_seconds(10)}});
  // The first piece plays 15 s after its strike, so second 1 of the other VOD is second 16 of the
  // edit.
  insert_root_piece(lib, edit, other, 0, flicks_from_seconds(10), "q", {});
  add_segment(vod, 3, 12, "over the cut", "[]", "Ana");
  add_timed_segment(vod, 14, 16, "nobody named", {{"nobody", 14, 15}, {"named", 15, 16}});
  add_segment(other, 1, 2, "from the other", "[]", "Bo");
  add_line(other, 4, 8, "some timed words");  // moved with its words
  lib.exec("UPDATE segments SET speaker = 'Cy' WHERE text = 'some timed words'");
  EXPECT_EQ(lines(), (std::vector<TranscriptLine>{{3, 5, "over the cut", "Ana"},
                                                  {5, 7, "over the cut", "Ana"},
                                                  {9, 11, "nobody named", std::nullopt},
                                                  {16, 17, "from the other", "Bo"},
                                                  {19, 23, "some timed words", "Cy"}}));
}

TEST_F(EditLines, NoPiecesNoLines) {
  add_segment(vod, 3, 12, "unused");
  EXPECT_TRUE(lines().empty());
  // An id with no clip behind it gives an empty list as well, not an error.
  EXPECT_TRUE(edit_lines(cut_edit_lines(lib, 9999)).empty());
}

// Builds the text from the words, or uses "line" when there are none, so text and words can't
// disagree.
CutLine cut(double start, double end, std::vector<Word> words, bool to_end = false) {
  Segment s{start, end, "", std::move(words)};
  for (const Word& w : s.words) s.text += (s.text.empty() ? "" : " ") + w.text;
  if (s.words.empty()) s.text = "line";
  return {s, start, end, 0, to_end};
}

TEST(EditCaptions, PacedByTheNextCaption) {
  struct Case {
    const char* what;
    std::vector<CutLine> cuts;
    std::vector<TranscriptLine> captions;
  };
  // In the overlap case the two cuts starting at 3 keep their given order, so the first of them
  // ends where the second starts. In the first case the last caption stays at 8 s although it
  // reaches its part's end, as none follows it.
  const Case cases[] = {
      {"runs past its part's end, a pause follows: 0.6 s more",
       {cut(0, 5, {{"hello", 0, 2}, {"world", 2, 5}}, true), cut(7, 8, {{"next", 7, 8}}, true)},
       {{0, 5.6, "hello world"}, {7, 8, "next"}}},
      {"the next one comes sooner: it ends there",
       {cut(0, 5, {{"hello", 0, 2}, {"world", 2, 5}}, true), cut(5.3, 8, {{"next", 5.3, 8}})},
       {{0, 5.3, "hello world"}, {5.3, 8, "next"}}},
      {"not at its part's end: no more",
       {cut(0, 5, {{"hello", 0, 2}, {"world", 2, 5}}), cut(7, 8, {{"next", 7, 8}})},
       {{0, 5, "hello world"}, {7, 8, "next"}}},
      {"overlapping ones are trimmed, equal starts keep a zero length, sorted by start",
       {cut(3, 6, {}), cut(0, 4, {}), cut(3, 3.5, {})},
       {{0, 3, "line"}, {3, 3, "line"}, {3, 3.5, "line"}}},
      {"a question ends its caption",
       {cut(0, 3, {{"Is", 0, 0.5}, {"it?", 0.5, 1}, {"Yes", 1.2, 2}})},
       {{0, 1, "Is it?"}, {1.2, 2, "Yes"}}},
  };
  for (const Case& c : cases) EXPECT_EQ(edit_captions(c.cuts), c.captions) << c.what;
}

TEST(EditCaptions, ALongBreathlessLineSplitsAtEightyFourCharacters) {
  std::vector<Word> words;
  // The words have no pauses or punctuation, so length alone can split them. The modulo keeps
  // every word at five characters: 14 words and 13 spaces make 83, and a fifteenth would make 89.
  for (int i = 0; i < 20; ++i) words.push_back({"word" + std::to_string(i % 10), i * 0.25, i * 0.25 + 0.25});
  std::vector<TranscriptLine> got = edit_captions({cut(0, 5, words)});
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[0].text.size(), 83u);  // 14 words of 5 characters with their spaces; one more passes 84
  EXPECT_DOUBLE_EQ(got[0].end, 3.5);
  EXPECT_EQ(got[1].text, "word4 word5 word6 word7 word8 word9");
}

}  // namespace
}  // namespace larkspool::clip_tests
