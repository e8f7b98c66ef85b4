#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <functional>
#include <thread>
#include <tuple>

#include "core/db/interrupt.h"
#include "core/db/open.h"
#include "core/rows/chat_store.h"
#include "core/rows/vod_erase.h"
#include "core/rows/vod_tables.h"
#include "core/search/lines_internal.h"
#include "core/search/query.h"
#include "core/search/search_internal.h"
#include "core/search/searcher.h"
#include "core/search/vod_ranges.h"
#include "tests/support/library.h"

namespace larkspool {
namespace {

using testing::error_of;
using testing::LibraryTest;

struct Searcher : LibraryTest {
  Guarded<SearchConnection> connection{SearchConnection(open_reading_connection(folders))};
  std::atomic<uint64_t> generation{0};
  int64_t vod = add_listed_vod();

  SearchResults search(std::string_view q, SearchFilter f = {}) {
    return std::get<SearchResults>(run_search(connection, generation, q, f, true));
  }
};

TEST_F(Searcher, ARunningStatementStopsWhenAsked) {
  auto lib = connection.lock();
  int asked = 0;
  db::InterruptWhen watch(lib->lib, 1000, [&] { return ++asked > 3; });
  std::string error = error_of(
      [&] { lib->lib.exec("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n) SELECT count(*) FROM n"); });
  EXPECT_NE(error.find("interrupt"), std::string::npos) << error;
  EXPECT_EQ(asked, 4);
}

TEST_F(Searcher, AFailedSearchLeavesTheConnectionToTheNext) {
  add_line(vod, 0, 1, "broken words");
  add_line(vod, 5, 6, "fine words");
  lib.exec("UPDATE segments SET words = 'not json' WHERE text = 'broken words'");
  EXPECT_NE(error_of([&] { search("broken"); }), "(no error)");
  EXPECT_EQ(search("fine").hits.size(), 1u);
  EXPECT_EQ(generation.load(), 2u);
}

// A search reads inside a transaction of its own; one that fails leaves none open, so the
// next search reads the rows as they are now, not as the failed one saw them.
TEST_F(Searcher, AFailedSearchLeavesNoTransactionOpen) {
  add_line(vod, 0, 1, "broken words");
  lib.exec("UPDATE segments SET words = 'not json' WHERE text = 'broken words'");
  EXPECT_NE(error_of([&] { search("broken"); }), "(no error)");
  EXPECT_FALSE(connection.lock()->lib.in_transaction());
  add_line(vod, 5, 6, "fine words");
  EXPECT_EQ(search("fine").hits.size(), 1u);
  EXPECT_FALSE(connection.lock()->lib.in_transaction());
}

// A phrase across two lines is found alike by the first search, which reads the VODs'
// windows, by the next, which takes a line's neighbour from the windows it kept where a
// VOD's ids run in the order of its lines, and reads it elsewhere, and once the windows'
// lines without words are read ahead too. The neighbours are looked for from the word with
// fewer lines: after the first word's lines while the lines beginning with the second are
// more, then before those once the first word's are.
TEST_F(Searcher, APhraseAcrossLinesIsFoundAlikeOnceTheWindowsAreKept) {
  int64_t in_order = vod, passed_over = add_listed_vod(), word_between = add_listed_vod(),
          out_of_order = add_listed_vod(), mixed = add_listed_vod(), beside = add_listed_vod(),
          ends_with_first = add_listed_vod(), starts_with_second = add_listed_vod(), far = add_listed_vod(),
          passed_over_twice = add_listed_vod(), line_between = add_listed_vod(),
          second_not_first = add_listed_vod(), uncounted_dash = add_listed_vod(),
          uncounted_word = add_listed_vod();
  add_line(in_order, 10, 12, "one alpha");
  add_line(in_order, 20, 22, "beta two");
  add_line(passed_over, 10, 12, "alpha");
  add_line(passed_over, 15, 16, "...");
  add_line(passed_over, 20, 22, "beta");
  add_line(word_between, 10, 12, "alpha gamma");
  add_line(word_between, 20, 22, "beta");
  add_line(word_between, 30, 32, "alpha");
  add_line(word_between, 40, 42, "beta");
  add_line(out_of_order, 20, 22, "beta");
  add_line(out_of_order, 10, 12, "alpha");
  add_line(mixed, 10, 12, "alpha");
  add_line(beside, 10, 12, "beta");
  add_line(mixed, 20, 22, "beta");
  add_line(ends_with_first, 10, 12, "beta");
  add_line(ends_with_first, 20, 22, "alpha");
  add_line(starts_with_second, 10, 12, "beta");
  add_line(passed_over_twice, 10, 12, "alpha");
  add_line(passed_over_twice, 13, 14, "...");
  add_line(passed_over_twice, 15, 16, "—");
  add_line(passed_over_twice, 20, 22, "beta");
  add_line(line_between, 10, 12, "alpha");
  add_line(line_between, 15, 16, "gamma");
  add_line(line_between, 20, 22, "beta");
  add_line(second_not_first, 10, 12, "alpha");
  add_line(second_not_first, 20, 22, "gamma beta");
  // Lines the index has no count of words for are told from their text.
  add_line(uncounted_dash, 10, 12, "alpha");
  const int64_t dash = add_line(uncounted_dash, 15, 16, "...");
  add_line(uncounted_dash, 20, 22, "beta");
  add_line(uncounted_word, 10, 12, "alpha");
  const int64_t word = add_line(uncounted_word, 15, 16, "gamma");
  add_line(uncounted_word, 20, 22, "beta");
  lib.exec("DELETE FROM segments_fts_docsize WHERE id IN (" + std::to_string(dash) + ", " + std::to_string(word) +
           ")");
  SearchFilter f;
  f.chat = false;
  auto found = [&] {
    std::vector<std::pair<int64_t, double>> out;
    for (const auto& h : search("\"alpha beta\"", f).hits) out.emplace_back(h.vod_id, h.time);
    std::sort(out.begin(), out.end());
    return out;
  };
  std::vector<std::pair<int64_t, double>> expected = {{in_order, 11},          {passed_over, 10},
                                                      {word_between, 30},      {out_of_order, 10},
                                                      {mixed, 10},             {passed_over_twice, 10},
                                                      {uncounted_dash, 10}};
  std::sort(expected.begin(), expected.end());
  // Lines of one word alone, far from the other, tip the sides; the second word's many lines
  // at last make the lines after the first word's read for how they begin.
  for (auto [tilt, lines] : {std::pair{"beta far", 10}, std::pair{"alpha far", 30}, std::pair{"beta far", 600}}) {
    for (int i = 0; i < lines; ++i) add_line(far, 100 + i * 10, 102 + i * 10, tilt);
    EXPECT_EQ(found(), expected) << tilt;
    EXPECT_EQ(found(), expected) << tilt;
    const std::atomic<uint32_t> none{0};
    EXPECT_TRUE(learn_search_windows(connection, none));
    EXPECT_EQ(found(), expected) << tilt << ", the lines without words read ahead";
  }
}

// The rows a two-word phrase is looked for in are the same whichever way its pairs across
// lines are found: by the look from line to line, by the walk over the ids where a window's
// lines without words are known, or by both in one library. Rows that only the confirming of
// hits would turn down count here too.
TEST(PhraseRows, AlikeByTheLookFromLineToLineAndByTheWalkOverKnownWindows) {
  testing::TestLibrary L;
  std::vector<int64_t> expected;
  // Each VOD's lines in order, and whether its first and last line make the rows sought.
  auto vod = [&](std::vector<const char*> lines, bool rows) {
    const int64_t v = L.add_listed_vod();
    std::vector<int64_t> ids;
    for (const char* text : lines) {
      const double at = 10.0 * static_cast<double>(ids.size());
      ids.push_back(L.add_line(v, at, at + 1, text));
    }
    if (rows) expected.push_back(ids.front());
    if (rows && ids.size() > 1) expected.push_back(ids.back());
    return ids;
  };
  vod({"one alpha", "beta two"}, true);
  vod({"alpha", "...", "—", "beta"}, true);
  vod({"alpha", "gamma", "beta"}, false);
  vod({"beta", "alpha"}, false);
  vod({"beta first"}, false);  // after a VOD whose last line has the first word
  vod({"alpha", "..."}, false);
  vod({"beta after lines without words"}, false);
  vod({"alpha", "gamma beta"}, false);  // has the second word, but does not begin with it
  const int64_t uncounted_words = vod({"alpha", "words", "beta"}, false)[1];
  const int64_t uncounted_none = vod({"alpha", "…", "beta"}, true)[1];
  vod({"alpha beta"}, true);
  L.lib.exec("DELETE FROM segments_fts_docsize WHERE id IN (" + std::to_string(uncounted_words) + ", " +
             std::to_string(uncounted_none) + ")");
  // Lines not in the order of their ids.
  const int64_t out_of_order = L.add_listed_vod();
  expected.push_back(L.add_line(out_of_order, 20, 21, "beta"));
  expected.push_back(L.add_line(out_of_order, 10, 11, "alpha"));
  auto rows = [&](VodRanges& ranges) {
    ranges.refresh(L.lib);
    const auto range = ranges.of(L.lib, VodTable::Segments, std::nullopt);
    auto ids = [&](const char* w) {
      return match_rowids(L.lib, ranges, VodTable::Segments, "\"" + std::string(w) + "\"", range);
    };
    return two_word_phrase_rows(L.lib, ranges, ids("alpha"), ids("beta"), "beta", range);
  };
  // First the lines beginning with the second word are fewer than the first word's lines;
  // then many more, and few of the lines after the first word's are read for how they begin.
  for (int more : {0, 400}) {
    const int64_t many = L.add_listed_vod();
    for (int i = 0; i < more; ++i) L.add_line(many, i, i + 0.5, "beta beta");
    std::sort(expected.begin(), expected.end());
    VodRanges look, some, walk;
    look.refresh(L.lib);
    for (const OrderedVod& o : look.order(L.lib)) look.of(L.lib, VodTable::Segments, o.vod_id);
    some.refresh(L.lib);
    EXPECT_FALSE(some.learn_windows(L.lib, 6));
    walk.refresh(L.lib);
    EXPECT_TRUE(walk.learn_windows(L.lib, 100));
    EXPECT_EQ(rows(look), expected) << more;
    EXPECT_EQ(rows(some), expected) << more;
    EXPECT_EQ(rows(walk), expected) << more;
  }
}

// Alternatives over VODs whose windows an earlier search kept are read only up to where the
// rows counted VOD by VOD promise the hits; where too many of those rows fail their check, the
// rest of the library is read. Either way the answer is the one each VOD gives by itself.
TEST_F(Searcher, AlternativesReadUpToTheCountedRowsAnswerAsEachVodAlone) {
  std::vector<int64_t> vods{vod};
  for (int v = 1; v < 40; ++v) vods.push_back(add_listed_vod());
  {
    Transaction tx(lib);
    for (size_t k = 0; k < vods.size(); ++k)
      for (int i = 0; i < 20; ++i) {
        // The VODs added last come first in the library: each of their lines has the word
        // kept out.
        std::string tail = k >= 30 ? " worm" : "";
        add_line(vods[k], i * 4, i * 4 + 1, "apple " + std::to_string(i) + tail);
        add_line(vods[k], i * 4 + 2, i * 4 + 3, "pear " + std::to_string(i) + tail);
      }
    tx.commit();
  }
  SearchFilter speech;
  speech.chat = false;
  for (std::string q : {"apple OR pear", "(apple -worm) OR (pear -worm)"}) {
    std::vector<SearchHit> want;
    for (auto v = vods.rbegin(); v != vods.rend(); ++v) {
      SearchFilter one = speech;
      one.vod_id = *v;
      auto hits = search(q, one).hits;
      want.insert(want.end(), hits.begin(), hits.end());
    }
    ASSERT_GT(want.size(), HIT_LIMIT) << q;
    want.resize(HIT_LIMIT);
    for (int round = 0; round < 2; ++round) {
      auto r = search(q, speech);
      ASSERT_EQ(r.hits.size(), HIT_LIMIT) << q << " " << round;
      EXPECT_TRUE(r.truncated) << q;
      for (size_t i = 0; i < HIT_LIMIT; ++i) {
        ASSERT_EQ(r.hits[i].id, want[i].id) << q << " " << round << " " << i;
        ASSERT_EQ(r.hits[i].parts, want[i].parts) << q << " " << round << " " << i;
      }
    }
  }
}

// A row that several alternatives find is one hit: the count that ends the reading takes it
// once, and reads as far for lines holding both words as for as many lines of one word each.
TEST(ReadingEnd, CountsARowTheAlternativesShareOnce) {
  std::optional<LastVod> ends[2];
  for (int shared = 0; shared < 2; ++shared) {
    testing::TestLibrary L;
    {
      Transaction tx(L.lib);
      for (int v = 1; v <= 60; ++v) {
        L.add_listed_vod({.id = v}, v - 1);
        for (int i = 0; i < 20; ++i)
          L.add_line(v, i * 2, i * 2 + 1, shared ? "apple pear" : i % 2 ? "apple" : "pear");
      }
      tx.commit();
    }
    SearchFilter speech;
    speech.chat = false;
    VodRanges kept;
    kept.refresh(L.lib);
    while (!kept.learn_windows(L.lib, 16)) {
    }
    ends[shared] = reading_end(L.lib, kept, plan_query("apple OR pear", std::nullopt).alternatives, speech);
    kept.forget_matches();
    ASSERT_TRUE(ends[shared]) << shared;
  }
  EXPECT_EQ(ends[0]->vod_id, ends[1]->vod_id);
  EXPECT_GT(ends[0]->vod_id, static_cast<int64_t>(HIT_LIMIT / 20));
}

TEST_F(Searcher, TooManyFromNamesAreTheQuerysErrorNotTheDatabases) {
  add_chat(vod, 1, "name7", "hello there");
  auto names = [](size_t n) {
    std::string s;
    for (size_t i = 0; i < n; ++i) s += (i ? "," : "") + std::string("name") + std::to_string(i);
    return s;
  };
  auto from_filters = [](size_t n) {
    std::string s;
    for (size_t i = 0; i < n; ++i) s += " from:name" + std::to_string(i);
    return s;
  };
  std::string too_many = "This search names more than 1000 people with from:; name fewer.";
  struct Case {
    std::string query;
    std::optional<std::string> from;
    std::optional<std::string> error;
    size_t hits;
  };
  std::vector<Case> cases = {
      {"hello", names(MAX_FROM_NAMES), std::nullopt, 1},
      {"hello", names(MAX_FROM_NAMES + 1), too_many, 0},
      {"hello", names(40'000), too_many, 0},  // past SQLite's limit on bound values
      {"hello" + from_filters(MAX_FROM_NAMES + 1), std::nullopt, too_many, 0},
      // One name written in many cases counts once.
      {"hello", "name7" + std::string(",NAME7").append(",Name7") + "," + names(MAX_FROM_NAMES - 1), std::nullopt, 1},
  };
  for (const auto& c : cases) {
    SearchFilter f;
    f.from = c.from;
    SearchResults r = search(c.query, f);
    EXPECT_EQ(r.query.error, c.error) << c.query.substr(0, 20);
    EXPECT_EQ(r.hits.size(), c.hits) << c.query.substr(0, 20);
  }
}

}  // namespace
}  // namespace larkspool

namespace larkspool {
namespace {

// Lines read one by one must be the rows the index answers for the prefix.
TEST(PrefixScanLines, MatchTheIndexTokens) {
  testing::TestLibrary L;
  db::FtsTokenizer tok(L.lib);
  std::vector<std::string> texts = {"Hello there", "say HELLO!", "shell-hello", "hel lo",    "héllo wörld",
                                    "Été en été",  "x_hello",    "123hello",    "hello123",  "",
                                    "...",         "naïve café", "ÉCOLE école", "h\xc3\xa9", "HeLlOwOrLd"};
  for (const std::string& text : texts)
    for (std::string prefix : {"hel", "hello", "e", "ete", "ecole", "123", "w", "cafe", "naive", "he"}) {
      bool indexed = false;
      for (const auto& t : tok.tokens(text)) indexed = indexed || t.rfind(prefix, 0) == 0;
      EXPECT_EQ(has_token_with_prefix(tok, text, prefix), indexed) << text << " / " << prefix;
    }
}

// A VOD whose first rows hold the prefix nowhere is left to the index part way through,
// its later rows included.
TEST(PrefixScanLines, AVodGivenUpOnPartWayKeepsItsHits) {
  testing::TestLibrary L;
  int64_t a = L.add_listed_vod({}, 0), b = L.add_listed_vod({}, 1);
  for (int i = 0; i < 300; ++i) {
    L.add_line(a, i, i + 0.5, "nothing to see");
    L.add_chat(a, i, "ann", "nothing to see");
  }
  L.add_line(a, 400, 401, "so helpful");
  L.add_chat(a, 401, "ann", "so helpful");
  L.add_line(b, 5, 6, "Helium here");
  L.add_chat(b, 7, "bob", "help");
  std::vector<std::pair<int64_t, HitSource>> hits;
  for (const auto& h : search_library(L.lib, "hel", {}).hits) hits.emplace_back(h.vod_id, h.source);
  EXPECT_EQ(hits, (std::vector<std::pair<int64_t, HitSource>>{
                      {a, HitSource::Speech}, {a, HitSource::Chat}, {b, HitSource::Speech}, {b, HitSource::Chat}}));
}

TEST(PrefixScanLines, TheDensityCheckGivesUpOnSparseWords) {
  PrefixScan none;
  EXPECT_TRUE(none.worth_it());
  none.note(0);
  EXPECT_FALSE(none.worth_it());
  PrefixScan dense;
  dense.note(400);
  EXPECT_TRUE(dense.worth_it());
  PrefixScan thin;
  thin.note(20);  // 25 more VODs to fill the hits
  EXPECT_FALSE(thin.worth_it());
}

// A prefix read line by line in the first VODs, then from the index for the rest, finds
// what the index alone finds, in the same order.
TEST(PrefixScanLines, SwitchingToTheIndexMidwayChangesNoHit) {
  testing::TestLibrary L;
  std::vector<int64_t> vods;
  for (int v = 0; v < 4; ++v) vods.push_back(L.add_listed_vod({}, v));
  for (int i = 0; i < 30; ++i) L.add_line(vods[0], i, i + 0.5, "a helpful line");  // dense at first
  L.add_line(vods[2], 5, 6, "Helium here");
  L.add_chat(vods[1], 3, "ann", "so HELPFUL");
  L.add_line(vods[3], 1, 2, "hélice");
  SearchResults r = search_library(L.lib, "hel", {});
  ASSERT_EQ(r.hits.size(), 33u);
  EXPECT_EQ(r.hits[0].vod_id, vods[0]);
  EXPECT_EQ(r.hits[29].vod_id, vods[0]);
  EXPECT_EQ(r.hits[30].vod_id, vods[1]);
  EXPECT_EQ(r.hits[30].source, HitSource::Chat);
  EXPECT_EQ(r.hits[31].vod_id, vods[2]);
  EXPECT_EQ(r.hits[32].vod_id, vods[3]);
}

// A VOD whose lines are its ids in line order is scanned along the table once its window
// is kept: the same lines in the same order as from the VOD's index, beside a VOD whose
// lines are not in that order.
TEST(PrefixScanLines, AVodInLineOrderReadsAsFromItsIndex) {
  testing::TestLibrary L;
  int64_t unordered = L.add_listed_vod({}, 0), ordered = L.add_listed_vod({}, 1);
  {
    Transaction tx(L.lib);
    for (int i = 40; i > 0; --i) L.add_line(unordered, i, i + 0.5, "help " + std::to_string(i));
    for (int i = 0; i < 800; ++i)
      L.add_line(ordered, i, i + 0.5, i % 3 != 1 ? "helpful " + std::to_string(i) : "nothing");
    tx.commit();
  }
  VodRanges learned;
  learned.refresh(L.lib);
  while (!learned.learn_windows(L.lib, 16)) {
  }
  ASSERT_TRUE(learned.lined_lines(ordered));
  EXPECT_FALSE(learned.lined_lines(unordered));
  for (std::string q : {"hel", "helpf", "help"}) {
    std::string fresh = search_results_text(search_library(L.lib, q, {}));
    EXPECT_EQ(search_results_text(search_library(L.lib, learned, q, {})), fresh) << q;
    EXPECT_NE(fresh.find("\"truncated\":true"), std::string::npos) << q;
  }
}

}  // namespace
}  // namespace larkspool

namespace larkspool {
namespace {

// Messages of the named people met with the words' rows come in library order, and only
// those of listed VODs and inside the times asked for.
TEST(NamedChat, KeepsTheLibraryOrderAndTheFilters) {
  testing::TestLibrary L;
  int64_t later = L.add_listed_vod({}, 1), first = L.add_listed_vod({}, 0), unlisted = L.add_vod();
  int64_t a = L.add_chat(later, 20, "Ann", "hello from later");
  L.add_chat(later, 5, "ann", "hello too early");
  int64_t b = L.add_chat(first, 30, "ANN", "hello again");
  int64_t c = L.add_chat(first, 12, "ann", "hello first");
  L.add_chat(first, 15, "bob", "hello from bob");
  L.add_chat(unlisted, 20, "ann", "hello unlisted");
  L.add_chat(first, 16, "ann", "goodbye");
  SearchFilter chat_only;
  chat_only.speech = false;
  SearchResults r = search_library(L.lib, "hello from:ann after:10", chat_only);
  std::vector<int64_t> ids;
  for (const auto& h : r.hits) ids.push_back(h.id);
  EXPECT_EQ(ids, (std::vector<int64_t>{c, b, a}));
  EXPECT_EQ(r.hits[0].author, "ann");
}

// The VODs' id windows a connection keeps between searches follow every change of the rows:
// the next search finds exactly what a search on a fresh connection finds.
TEST_F(Searcher, KeptIdWindowsFollowTheRowsChanges) {
  int64_t other = add_listed_vod(), third = add_listed_vod();
  add_line(vod, 0, 1, "hello one");
  add_chat(vod, 1, "ann", "hello one");
  add_line(other, 0, 1, "hello there");
  auto writer = std::make_shared<Guarded<Library>>(open_library(folders));
  auto replace_chat = [&](int64_t v, const std::string& text) {
    ChatStore store;
    store.library = writer;
    store.vod_id = v;
    store.replace_all = true;
    ChatMessage m;
    m.time = 4;
    m.author = "cid";
    m.parts = {ChatText{text}};
    store_chat_slice(store, {m}, {});
  };
  auto answer = [](const SearchResults& r) { return search_results_text(r); };
  struct Step {
    std::string what;
    std::function<void()> change;
    size_t hits;  // in the VOD afterwards
  };
  std::vector<Step> steps = {
      {"chat added after another VOD's",
       [&] { add_chat(other, 1, "bob", "hello bob"), add_chat(vod, 2, "ann", "hello two"); }, 3},
      {"lines stored", [&] { add_line(vod, 5, 6, "hello three"); }, 4},
      {"chat replaced", [&] { replace_chat(vod, "hello four"), replace_chat(other, "hello again"); }, 3},
      {"another VOD erased", [&] { delete_vod_row(lib, other), add_line(vod, 9, 10, "hello five"); }, 4},
      {"lines deleted", [&] { lib.exec("DELETE FROM segments WHERE text = 'hello one'"); }, 3},
      {"another VOD's lines stored", [&] { add_line(third, 12, 13, "hello six"), add_chat(third, 3, "bob", "hi"); }, 3},
      {"a line moved", [&] { lib.exec("UPDATE segments SET start = 20, end = 21 WHERE text = 'hello three'"); }, 3},
  };
  std::vector<SearchFilter> filters(2);
  filters[0].vod_id = vod;
  for (const Step& step : steps) {
    for (const SearchFilter& f : filters) search("hello", f);  // the windows of the rows as they were
    step.change();
    for (const SearchFilter& f : filters) {
      SearchResults kept = search("hello", f);
      Guarded<SearchConnection> fresh{SearchConnection(open_reading_connection(folders))};
      SearchResults now = std::get<SearchResults>(run_search(fresh, generation, "hello", f, false));
      EXPECT_EQ(answer(kept), answer(now)) << step.what;
      if (f.vod_id) EXPECT_EQ(kept.hits.size(), step.hits) << step.what;
    }
  }
}

// Another connection's commit drops the windows of the VODs it added rows to, and every window
// of a table a row was deleted from or moved in; the others are kept, as is the library order
// unless it or a channel changed.
TEST(KeptIdWindows, OnlyTheVodsWrittenToAreReadAgain) {
  testing::TestLibrary L;
  int64_t a = L.add_listed_vod(), b = L.add_listed_vod();
  for (int64_t v : {a, b}) {
    L.add_line(v, 0, 1, "hello one");
    L.add_chat(v, 0, "ann", "hello one");
  }
  Library reading = open_reading_connection(L.folders);
  VodRanges ranges;
  // Kept after the change: a's and b's line windows, a's and b's chat windows, the order.
  using Kept = std::array<bool, 5>;
  auto sql = [&](std::string text) { return [&L, text] { L.lib.exec(text); }; };
  const std::string A = std::to_string(a), B = std::to_string(b);
  struct Case {
    std::string what;
    std::function<void()> change;
    Kept kept;
  };
  const std::vector<Case> cases = {
      {"a line added to a", [&] { L.add_line(a, 5, 6, "hello two"); }, {false, true, true, true, true}},
      {"a message added to b", [&] { L.add_chat(b, 5, "bob", "hello two"); }, {true, true, true, false, true}},
      {"a VOD renamed", sql("UPDATE vods SET title = 'renamed'"), {true, true, true, true, true}},
      {"a VOD's progress written", sql("UPDATE vods SET progress = 0.5"), {true, true, true, true, true}},
      {"a channel renamed", sql("UPDATE vods SET channel = 'bo' WHERE id = " + B), {true, true, true, true, false}},
      {"the library reordered",
       sql("UPDATE clips SET position = 7 WHERE whole_of = " + A),
       {true, true, true, true, false}},
      {"a VOD listed", [&] { L.add_listed_vod(); }, {true, true, true, true, false}},
      {"a line of b deleted", sql("DELETE FROM segments WHERE vod_id = " + B), {false, false, true, true, true}},
      {"a line of a moved", sql("UPDATE segments SET start = 9 WHERE vod_id = " + A), {false, false, true, true, true}},
      {"a line's speaker named", sql("UPDATE segments SET speaker = 'Ann'"), {true, true, true, true, true}},
      {"a message of a deleted", sql("DELETE FROM chat WHERE vod_id = " + A), {true, true, false, false, true}},
  };
  for (const Case& c : cases) {
    ranges.refresh(reading);
    for (VodTable t : {VodTable::Segments, VodTable::Chat})
      for (int64_t v : {a, b}) ranges.of(reading, t, v);
    ranges.order(reading);
    c.change();
    ranges.refresh(reading);
    Kept kept = {ranges.knows(VodTable::Segments, a), ranges.knows(VodTable::Segments, b),
                 ranges.knows(VodTable::Chat, a), ranges.knows(VodTable::Chat, b), ranges.knows_order()};
    EXPECT_EQ(kept, c.kept) << c.what;
    for (VodTable t : {VodTable::Segments, VodTable::Chat})
      for (int64_t v : {a, b}) EXPECT_EQ(ranges.of(reading, t, v), vod_row_id_range(reading, t, v)) << c.what;
    std::vector<std::tuple<int64_t, int64_t, std::optional<std::string>>> kept_order, fresh_order;
    for (const OrderedVod& o : ranges.order(reading)) kept_order.emplace_back(o.vod_id, o.position, o.channel);
    VodRanges fresh;
    for (const OrderedVod& o : fresh.order(reading)) fresh_order.emplace_back(o.vod_id, o.position, o.channel);
    EXPECT_EQ(kept_order, fresh_order) << c.what;
  }
}

// The connection's own writes count as changes too: no other connection's commit tells of them.
TEST(KeptIdWindows, FollowTheConnectionsOwnWrites) {
  testing::TestLibrary L;
  int64_t a = L.add_listed_vod(), b = L.add_listed_vod();
  L.add_line(a, 0, 1, "hello one");
  L.add_chat(a, 0, "ann", "hello one");
  VodRanges ranges;
  SearchFilter f;
  f.vod_id = a;
  EXPECT_EQ(search_library(L.lib, ranges, "hello", f).hits.size(), 2u);
  L.add_line(b, 0, 1, "hello there");
  L.add_line(a, 2, 3, "hello two");
  L.add_chat(a, 2, "ann", "hello two");
  EXPECT_EQ(search_library(L.lib, ranges, "hello", f).hits.size(), 4u);
}

// With every VOD's id window kept, a search reads VOD by VOD however few rows match; VODs
// whose rows interleave by id still give exactly what the one sorted statement gives.
TEST(KeptIdWindows, ReadingVodByVodChangesNoHit) {
  testing::TestLibrary L;
  std::vector<int64_t> vods;
  for (int v = 0; v < 3; ++v) vods.push_back(L.add_listed_vod({}, v));
  for (int i = 0; i < 12; ++i) {
    int64_t v = vods[i % 3];
    L.add_line(v, 10.0 * (12 - i), 10.0 * (12 - i) + 1, i % 2 ? "apple pie" : "pear tart");
    L.add_chat(v, 5.0 * (12 - i), "ann", i % 3 ? "apple" : "pears and apples");
  }
  VodRanges kept;
  for (int64_t v : vods) {
    SearchFilter one;
    one.vod_id = v;
    search_library(L.lib, kept, "apple", one);
  }
  auto answer = [](const SearchResults& r) { return search_results_text(r); };
  for (std::string q : {"apple", "app", "\"apple\"", "apple OR pear", "apple from:ann", "pie in:audio"}) {
    SearchResults fresh = search_library(L.lib, q, {});
    EXPECT_FALSE(fresh.hits.empty()) << q;
    EXPECT_EQ(answer(search_library(L.lib, kept, q, {})), answer(fresh)) << q;
  }
}

// More rows than the answer holds are read VOD by VOD once the windows are kept, and fewer
// by their ids: the VODs' rows interleaved by id, either way the answer is the one each VOD
// gives by itself, in library order.
TEST(KeptIdWindows, ManyRowsOrFewReadAsEachVodAlone) {
  for (int lines : {40, 300}) {
    testing::TestLibrary L;
    std::vector<int64_t> vods;
    for (int v = 0; v < 3; ++v) vods.push_back(L.add_listed_vod({}, v));
    {
      Transaction tx(L.lib);
      for (int i = 0; i < 3 * lines; ++i) {
        int64_t v = vods[i % 3];
        L.add_line(v, 7.0 * (3 * lines - i), 7.0 * (3 * lines - i) + 1, i % 4 ? "apple pie" : "pear");
        L.add_chat(v, 5.0 * (3 * lines - i), "ann", i % 5 ? "apples" : "pears and apples");
      }
      tx.commit();
    }
    VodRanges kept;
    kept.refresh(L.lib);
    while (!kept.learn_windows(L.lib, 16)) {
    }
    for (std::string q : {"apple", "app", "\"apple\"", "pie in:audio", "apples in:chat", "\"apples\" in:chat"}) {
      std::vector<SearchHit> want;
      for (int64_t v : vods) {
        SearchFilter one;
        one.vod_id = v;
        auto hits = search_library(L.lib, q, one).hits;
        want.insert(want.end(), hits.begin(), hits.end());
      }
      if (want.size() > HIT_LIMIT) want.resize(HIT_LIMIT);
      auto r = search_library(L.lib, kept, q, {});
      ASSERT_EQ(r.hits.size(), want.size()) << q << " " << lines;
      EXPECT_EQ(r.truncated, lines > 100) << q;
      for (size_t i = 0; i < want.size(); ++i) {
        ASSERT_EQ(r.hits[i].id, want[i].id) << q << " " << lines << " " << i;
        ASSERT_EQ(r.hits[i].parts, want[i].parts) << q << " " << lines << " " << i;
      }
    }
  }
}

// Read ahead, the windows come a few VODs at a time in library order, and are the ones a
// search would read for itself.
TEST(KeptIdWindows, ReadAheadInLibraryOrderAFewAtATime) {
  testing::TestLibrary L;
  for (int i = 0; i < 10; ++i) {
    int64_t v = L.add_listed_vod({}, 9 - i);
    L.add_line(v, 3, 4, "hello two");
    L.add_line(v, 0, 1, "hello one");  // a later id first: not in the order of ids
    if (i % 2) L.add_chat(v, 1, "ann", "hello");
  }
  VodRanges ranges;
  ranges.refresh(L.lib);
  const std::vector<OrderedVod> order = ranges.order(L.lib);
  auto known = [&] {
    size_t n = 0;
    while (n < order.size() && ranges.knows(VodTable::Segments, order[n].vod_id) &&
           ranges.knows(VodTable::Chat, order[n].vod_id))
      ++n;
    for (size_t k = n; k < order.size(); ++k)
      EXPECT_FALSE(ranges.knows(VodTable::Segments, order[k].vod_id) || ranges.knows(VodTable::Chat, order[k].vod_id));
    return n;
  };
  for (size_t expected : {4u, 8u}) {
    EXPECT_FALSE(ranges.learn_windows(L.lib, 4));
    EXPECT_EQ(known(), expected);
  }
  EXPECT_TRUE(ranges.learn_windows(L.lib, 4));
  EXPECT_EQ(known(), order.size());
  for (const OrderedVod& o : order)
    for (VodTable t : {VodTable::Segments, VodTable::Chat})
      EXPECT_EQ(ranges.of(L.lib, t, o.vod_id), vod_row_id_range(L.lib, t, o.vod_id));
  auto answer = [](const SearchResults& r) { return search_results_text(r); };
  for (std::string q : {"hello", "\"one hello\"", "hello OR two"})
    EXPECT_EQ(answer(search_library(L.lib, ranges, q, {})), answer(search_library(L.lib, q, {}))) << q;
  // A window dropped by a change is read again, however far the reading had come.
  L.add_line(order[0].vod_id, 6, 7, "hello three");
  ranges.refresh(L.lib);
  EXPECT_FALSE(ranges.knows(VodTable::Segments, order[0].vod_id));
  EXPECT_TRUE(ranges.learn_windows(L.lib, 4));
  EXPECT_EQ(known(), order.size());
}

// A window whose lines run in the order of their ids is read ahead with its lines that have no
// words of the index (a line the index has no count for is told from its text); they go with
// the window when its VOD changes.
TEST(KeptIdWindows, ReadAheadTellsTheLinesWithoutWords) {
  testing::TestLibrary L;
  const int64_t v = L.add_listed_vod();
  std::vector<int64_t> ids;
  for (const char* text : {"hello", "...", "world", "—", "again", "…", "more"}) {
    const double at = 2.0 * static_cast<double>(ids.size());
    ids.push_back(L.add_line(v, at, at + 1, text));
  }
  L.lib.exec("DELETE FROM segments_fts_docsize WHERE id IN (" + std::to_string(ids[5]) + ", " +
             std::to_string(ids[6]) + ")");
  // A VOD whose lines all have their counts.
  const int64_t counted = L.add_listed_vod();
  std::vector<int64_t> counted_ids;
  for (const char* text : {"...", "hello", "!"}) counted_ids.push_back(L.add_line(counted, 0, 1, text));
  VodRanges ranges;
  auto wordless = [&]() -> std::optional<std::vector<int64_t>> {
    auto w = ranges.lined_window_holding(ids[0]);
    if (!w || !w->wordless) return std::nullopt;
    return *w->wordless;
  };
  ranges.refresh(L.lib);
  ranges.of(L.lib, VodTable::Segments, v);
  ranges.of(L.lib, VodTable::Chat, v);
  EXPECT_EQ(wordless(), std::nullopt);  // a search's own read of the windows
  EXPECT_TRUE(ranges.learn_windows(L.lib, 4));
  EXPECT_EQ(wordless(), (std::vector<int64_t>{ids[1], ids[3], ids[5]}));
  auto counted_wordless = [&]() -> std::optional<std::vector<int64_t>> {
    auto w = ranges.lined_window_holding(counted_ids[0]);
    if (!w || !w->wordless) return std::nullopt;
    return *w->wordless;
  };
  EXPECT_EQ(counted_wordless(), (std::vector<int64_t>{counted_ids[0], counted_ids[2]}));
  const int64_t later = L.add_line(counted, 20, 21, "?");
  ranges.refresh(L.lib);
  EXPECT_FALSE(ranges.lined_window_holding(counted_ids[0]).has_value());
  EXPECT_EQ(wordless(), (std::vector<int64_t>{ids[1], ids[3], ids[5]}));  // another VOD's: kept
  EXPECT_TRUE(ranges.learn_windows(L.lib, 4));
  EXPECT_EQ(counted_wordless(), (std::vector<int64_t>{counted_ids[0], counted_ids[2], later}));
}

// The windows are read ahead only while no search wants the connection: a search waiting for
// it or holding it makes the reading give way at once.
TEST_F(Searcher, WindowsReadAheadGiveWayToSearches) {
  std::vector<int64_t> vods = {vod, add_listed_vod(), add_listed_vod()};
  for (int64_t v : vods) {
    add_line(v, 0, 1, "hello one");
    add_chat(v, 1, "ann", "hello");
  }
  auto known = [&] {
    auto held = connection.lock();
    size_t n = 0;
    for (int64_t v : vods) n += held->ranges.knows(VodTable::Segments, v) && held->ranges.knows(VodTable::Chat, v);
    return n;
  };
  std::atomic<uint32_t> waiting{1};
  EXPECT_FALSE(learn_search_windows(connection, waiting));
  EXPECT_EQ(known(), 0u);
  waiting = 0;
  {
    auto searching = connection.lock();
    bool learned = true;
    std::thread([&] { learned = learn_search_windows(connection, waiting); }).join();
    EXPECT_FALSE(learned);
  }
  EXPECT_EQ(known(), 0u);
  EXPECT_TRUE(learn_search_windows(connection, waiting));
  EXPECT_EQ(known(), vods.size());
  // A search counts itself among the waiting ones until it holds the connection.
  uint32_t seen = 99;
  {
    std::optional<Guarded<SearchConnection>::Handle> held;
    held.emplace(connection.lock());
    std::thread searching([&] { run_search(connection, generation, "hello", {}, false, &waiting); });
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (waiting.load() == 0 && std::chrono::steady_clock::now() < deadline) std::this_thread::yield();
    seen = waiting.load();
    held.reset();
    searching.join();
  }
  EXPECT_EQ(seen, 1u);
  EXPECT_EQ(waiting.load(), 0u);
}

// The library order kept between searches follows a reordering and a channel renamed, and
// channels match from: names as SQLite's NOCASE does (ASCII letters only).
TEST(KeptLibraryOrder, FollowsChangesAndMatchesChannelsAsTheIndex) {
  testing::TestLibrary L;
  int64_t a = L.add_listed_vod({.channel = "Ann"}, 0), b = L.add_listed_vod({.channel = "Änn"}, 1);
  L.add_line(a, 0, 1, "hello one");
  L.add_line(b, 0, 1, "hello two");
  VodRanges kept;
  auto vods = [&](std::string_view q) {
    std::vector<int64_t> out;
    for (const auto& h : search_library(L.lib, kept, q, {}).hits) out.push_back(h.vod_id);
    std::vector<int64_t> fresh;
    for (const auto& h : search_library(L.lib, q, {}).hits) fresh.push_back(h.vod_id);
    EXPECT_EQ(out, fresh) << q;
    return out;
  };
  EXPECT_EQ(vods("hello"), (std::vector<int64_t>{a, b}));
  EXPECT_EQ(vods("hello from:aNN"), (std::vector<int64_t>{a}));
  EXPECT_EQ(vods("hello from:änn"), (std::vector<int64_t>{}));
  EXPECT_EQ(vods("hello from:Änn"), (std::vector<int64_t>{b}));
  L.lib.exec("UPDATE clips SET position = 5 WHERE whole_of = " + std::to_string(a));
  EXPECT_EQ(vods("hello"), (std::vector<int64_t>{b, a}));
  L.lib.exec("UPDATE vods SET channel = 'ann' WHERE id = " + std::to_string(b));
  EXPECT_EQ(vods("hello from:ANN"), (std::vector<int64_t>{b, a}));
}

}  // namespace
}  // namespace larkspool
