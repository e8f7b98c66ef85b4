// The chat of one VOD searched for a few terms, as the timeline's chat layers ask it.
#include "core/search/chat_span.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "core/rows/chat.h"
#include "core/search/lines_internal.h"
#include "tests/support/library.h"

namespace larkspool {
namespace {

using testing::TestLibrary;

TEST(ChatSpan, TermsArePhrasesOfFoldedWordsInsideTheVod) {
  TestLibrary t;
  // `other` holds the same words to show that its rows stay out, and `empty` has no chat at all.
  int64_t vod = t.add_vod(), other = t.add_vod(), empty = t.add_vod();
  t.add_chat(other, 1, "ann", "hello world");
  int64_t hello = t.add_chat(vod, 5, "ann", "Hello, World!");
  int64_t gg = t.add_chat(vod, 3, "ann", "gg");
  t.add_chat(vod, 4, "ann", "world hello");
  t.add_chat(vod, 6, "ann", "nothing");
  t.add_chat(other, 2, "ann", "gg");

  // gg was added after the 5-second message but is timed at 3, so the expected order is by time
  // and not by id. The message "world hello" has both words in the wrong order and is no match.
  EXPECT_EQ(search_chat_span(t.lib, vod, {"Hello, World", "GG"}),
            (std::vector<std::pair<int64_t, double>>{{gg, 3.0}, {hello, 5.0}}));
  // Terms that fold to no words find nothing, rather than every message.
  EXPECT_TRUE(search_chat_span(t.lib, vod, {"!!", " "}).empty());
  EXPECT_TRUE(search_chat_span(t.lib, empty, {"gg"}).empty());
}

TEST(ChatSpan, MatchTextOfPhrases) {
  // A phrase without words drops out together with its joiner, so no stray OR is left. The flags
  // in the next call go phrase by phrase: true puts a star after that phrase.
  EXPECT_EQ(fts_phrases({{"hello", "world"}, {}, {"gg"}}, " OR "), "\"hello world\" OR \"gg\"");
  EXPECT_EQ(fts_phrases({{"a"}, {"b", "c"}}, " AND ", {true, false}), "\"a\"* AND \"b c\"");
  EXPECT_EQ(fts_phrases({{}, {}}, " OR "), "");
}

TEST(MatchText, OnePhraseIsToldFromItsText) {
  // A doubled quote stays inside the phrase, and one leading caret or one trailing star still
  // belongs to it. A second star, a blank after the end or a bare word does not.
  for (auto [match, one] : std::initializer_list<std::pair<const char*, bool>>{
           {"\"gg\"", true},
           {"\"hello world\"", true},
           {"\"ab\"*", true},
           {"^\"ab\"", true},
           {"\"say \"\"hi\"\"\"", true},
           {"\"a\" OR \"b\"", false},
           {"\"a\" \"b\"", false},
           {"\"a\"**", false},
           {"\"a", false},
           {"^", false},
           {"", false},
           {"a", false},
           {"\"a\" ", false},
       })
    EXPECT_EQ(is_one_phrase(match), one) << match;
}

// Over the whole table the phrase's rows are walked by the table; within a range the MATCH
// seeks them. Both answer the same rows.
TEST(MatchText, RowsOfTheWholeTableAreTheMatchsOwn) {
  TestLibrary t;
  int64_t a = t.add_vod(), b = t.add_vod();
  for (int64_t v : {a, b}) {
    t.add_chat(v, 1, "ann", "hello world");
    t.add_chat(v, 2, "ann", "world hello there");
    t.add_chat(v, 3, "ann", "helloworld");
    t.add_chat(v, 4, "ann", "Héllo");
  }
  // The answers are compared after a row has been deleted too.
  t.lib.exec("DELETE FROM chat WHERE id = (SELECT min(id) FROM chat)");
  db::Statement ends = t.lib.prepare("SELECT min(id), max(id) FROM chat");
  ends.step();
  db::Row end(ends);
  // The ends are copied out before the reset, since the Row reads the statement's current row.
  const std::pair<int64_t, int64_t> all{end.i64(0), end.i64(1)};
  ends.reset();
  // `whole` and `all` cover the same rows, but only `whole` has the extreme bounds that stand for
  // the entire table.
  const std::pair<int64_t, int64_t> whole{std::numeric_limits<int64_t>::min(), std::numeric_limits<int64_t>::max()};
  for (std::string match : {"\"hello\"", "\"hello world\"", "\"hel\"*", "^\"world\"", "\"hello\" OR \"there\""}) {
    // Each way gets its own VodRanges, so neither can use what the other kept.
    VodRanges walked, sought;
    const std::vector<int64_t> by_walk = match_rowids(t.lib, walked, VodTable::Chat, match, whole);
    EXPECT_EQ(by_walk, match_rowids(t.lib, sought, VodTable::Chat, match, all)) << match;
    // Two empty answers would also be equal, so an empty one fails here.
    EXPECT_FALSE(by_walk.empty()) << match;
  }
}

}  // namespace
}  // namespace larkspool
