/*
 * Checks how timed words are grouped into segments: after a sentence end, at a long pause, or at
 * forty words. Each case feeds a fresh grouper once, then compares the closed segments and the
 * number of words still waiting.
 */
#include "core/pipeline/word_segments.h"

#include <gtest/gtest.h>

#include <string>

namespace larkspool {
namespace {

// Words of one second each, `gap` seconds apart.
std::vector<Word> words(std::initializer_list<const char*> texts, double gap = 0.1, double from = 0) {
  std::vector<Word> out;
  double t = from;
  for (const char* w : texts) {
    out.push_back({w, t, t + 1});
    t += 1 + gap;
  }
  return out;
}

// The brackets make the borders visible, so a wrong split fails even when the words are right.
std::string texts_of(const std::vector<Segment>& segments) {
  std::string out;
  for (const Segment& s : segments) out += "[" + s.text + "]";
  return out;
}

TEST(WordGrouping, SegmentsCloseAtSentencesPausesAndForty) {
  struct Case {
    const char* name;
    std::vector<Word> words;
    std::string closed;
    size_t pending;
  };
  std::vector<Word> forty, gap16 = words({"a", "b"}), gap15 = words({"a", "b"});
  std::string forty_text = "w";
  // There are 41 words, each half a second from the next, so neither a pause nor punctuation
  // closes them: forty go out and one stays pending.
  for (int i = 0; i < 41; ++i) forty.push_back({"w", double(i), i + 0.5});
  for (int i = 1; i < 40; ++i) forty_text += " w";
  gap16[1] = {"b", 2.6, 3};  // 1.6 s after the first word's end
  gap15[1] = {"b", 2.5, 3};
  const std::vector<Case> cases = {
      {"two words and a period stay pending", words({"one", "two."}), "", 2},
      {"the third closes all three", words({"one", "two.", "three."}), "[one two. three.]", 0},
      {"a question or an ellipsis ends a sentence too", words({"a", "b", "c?", "d", "e", "f\u2026"}),
       "[a b c?][d e f\u2026]", 0},
      {"a pause of 1.6 s closes", gap16, "[a]", 1},
      {"1.5 s does not", gap15, "", 2},
      {"forty words close", forty, "[" + forty_text + "]", 1},
  };
  for (const Case& c : cases) {
    WordGrouper g;
    EXPECT_EQ(texts_of(g.add(c.words)), c.closed) << c.name;
    // take_pending() gives an empty list when nothing waits, so front() needs the check before it.
    size_t pending = g.has_pending() ? g.take_pending().front().words.size() : 0;
    EXPECT_EQ(pending, c.pending) << c.name;
  }
}

TEST(WordGrouping, ASegmentSpansItsWords) {
  Segment s = segment_of({{"hello", 3, 3.5}, {"there", 4, 4.75}});
  EXPECT_EQ(s.text, "hello there");
  EXPECT_EQ(s.start, 3);
  EXPECT_EQ(s.end, 4.75);
  EXPECT_EQ(s.words.size(), 2u);
  WordGrouper g;
  EXPECT_TRUE(g.take_pending().empty());
}

}  // namespace
}  // namespace larkspool
