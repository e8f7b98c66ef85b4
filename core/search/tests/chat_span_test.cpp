// The chat of one VOD searched for a few terms, as the timeline's chat layers ask it.
#include "core/search/chat_span.h"

#include <gtest/gtest.h>

#include "core/rows/chat.h"
#include "core/search/lines_internal.h"
#include "tests/support/library.h"

namespace larkspool {
namespace {

using testing::TestLibrary;

TEST(ChatSpan, TermsArePhrasesOfFoldedWordsInsideTheVod) {
  TestLibrary t;
  int64_t vod = t.add_vod(), other = t.add_vod(), empty = t.add_vod();
  t.add_chat(other, 1, "ann", "hello world");
  int64_t hello = t.add_chat(vod, 5, "ann", "Hello, World!");
  int64_t gg = t.add_chat(vod, 3, "ann", "gg");
  t.add_chat(vod, 4, "ann", "world hello");
  t.add_chat(vod, 6, "ann", "nothing");
  t.add_chat(other, 2, "ann", "gg");

  EXPECT_EQ(search_chat_span(t.lib, vod, {"Hello, World", "GG"}),
            (std::vector<std::pair<int64_t, double>>{{gg, 3.0}, {hello, 5.0}}));
  EXPECT_TRUE(search_chat_span(t.lib, vod, {"!!", " "}).empty());
  EXPECT_TRUE(search_chat_span(t.lib, empty, {"gg"}).empty());
}

TEST(ChatSpan, MatchTextOfPhrases) {
  EXPECT_EQ(fts_phrases({{"hello", "world"}, {}, {"gg"}}, " OR "), "\"hello world\" OR \"gg\"");
  EXPECT_EQ(fts_phrases({{"a"}, {"b", "c"}}, " AND ", {true, false}), "\"a\"* AND \"b c\"");
  EXPECT_EQ(fts_phrases({{}, {}}, " OR "), "");
}

}  // namespace
}  // namespace larkspool
