#include <gtest/gtest.h>

#include <map>

#include "core/search/search.h"
#include "core/text.h"
#include "tests/support/library.h"

namespace larkspool {
namespace {

using testing::TestLibrary;

SearchFilter both() { return SearchFilter{}; }

std::string parts_of(const SearchHit& h) {
  std::string s;
  for (const auto& p : h.parts) s += p.hit ? "[" + p.text + "]" : p.text;
  return s;
}

std::vector<std::string> all_parts(const SearchResults& r) {
  std::vector<std::string> out;
  for (const auto& h : r.hits) out.push_back(parts_of(h));
  return out;
}

TEST(TranscriptSearch, PhraseAcrossLinesMarksBothEnds) {
  TestLibrary L;
  L.add_listed_vod({.id = 1}, 0);
  int64_t a = L.add_line(1, 10, 12, "we went to the big");
  L.add_line(1, 12, 13, "red barn today");
  L.add_listed_vod({.id = 2}, 1);
  int64_t c = L.add_line(2, 10, 11, "big");
  L.add_line(2, 11, 11.5, "...");
  L.add_line(2, 11.5, 12, "red");
  auto r = search_library(L.lib, "\"big red\"", both());
  ASSERT_EQ(r.hits.size(), 2u);
  const SearchHit& h = r.hits[0];
  EXPECT_EQ(h.vod_id, 1);
  EXPECT_EQ(h.source, HitSource::Speech);
  EXPECT_EQ(h.id, a);
  EXPECT_EQ(h.lines, 2);
  EXPECT_DOUBLE_EQ(h.time, 11.6);
  EXPECT_DOUBLE_EQ(h.end, 12 + 1.0 / 3);
  EXPECT_EQ(parts_of(h), "we went to the [big red] barn today");
  EXPECT_EQ(h.parts.size(), 3u);
  EXPECT_EQ(h.parts[0].text, "we went to the ");
  // A line without letters between the two words does not break the phrase.
  EXPECT_EQ(r.hits[1].id, c);
  EXPECT_EQ(r.hits[1].lines, 3);
  EXPECT_EQ(parts_of(r.hits[1]), "[big] ... [red]");

  std::string json = search_results_text(r);
  EXPECT_NE(
      json.find(
          R"({"vod_id":1,"source":"speech","id":)" + std::to_string(a) +
          R"(,"time":11.6,"end":12.333333333333334,"lines":2,"parts":[{"text":"we went to the ","hit":false},{"text":"big red","hit":true},{"text":" barn today","hit":false}],"author":null,"color":null})"),
      std::string::npos)
      << json;
}

TEST(TranscriptSearch, ProximityWindowWithTolerance) {
  TestLibrary L;
  // alpha starts at 100; omega ends at 120 plus a little.
  struct Case {
    double omega_end;
    bool hit;
  } cases[] = {{120, true}, {120 + 5e-10, true}, {120 + 2e-9, false}, {121, false}};
  for (int i = 0; i < 4; ++i) {
    L.add_listed_vod({.id = 10 + i}, i);
    L.add_timed_segment(10 + i, 100, 100.5, "alpha", {{"alpha", 100, 100.5}});
    L.add_timed_segment(10 + i, 119.5, cases[i].omega_end, "omega", {{"omega", 119.5, cases[i].omega_end}});
  }
  auto r = search_library(L.lib, "alpha \"omega\"", both());
  std::vector<int64_t> vods;
  for (const auto& h : r.hits) vods.push_back(h.vod_id);
  EXPECT_EQ(vods, (std::vector<int64_t>{10, 11}));
  // A wider window takes the far one in.
  r = search_library(L.lib, "alpha \"omega\" within:30s", both());
  EXPECT_EQ(r.hits.size(), 4u);
}

TEST(TranscriptSearch, TermsAndLeftOutWords) {
  TestLibrary L;
  L.add_listed_vod({.id = 1, .channel = "Main"}, 0);
  L.add_line(1, 0, 2, "one echo here");
  L.add_line(1, 100, 102, "echo and echo");
  L.add_line(1, 200, 202, "echo but noisy");
  L.add_line(1, 300, 302, "unrelated words");
  auto speech = [&](std::string q, SearchFilter f = SearchFilter{}) {
    f.chat = false;
    return all_parts(search_library(L.lib, q, f));
  };
  using V = std::vector<std::string>;
  // A word given twice needs two occurrences.
  EXPECT_EQ(speech("echo \"echo\""), (V{"[echo] and [echo]"}));
  // A word left out drops the lines it is near.
  EXPECT_EQ(speech("\"echo\" -noisy"), (V{"one [echo] here", "[echo] and [echo]"}));
  // A word in no line: nothing, even beside common words.
  EXPECT_TRUE(speech("echo \"nowhere\"").empty());
  // Prefixes only: the first one drives.
  EXPECT_EQ(speech("ec"), (V{"one [echo] here", "[echo] and [echo]", "[echo] but noisy"}));
  // The channel filter ignores ASCII case; another channel has no lines.
  SearchFilter f;
  f.from = "main";
  EXPECT_EQ(speech("unrelated", f), (V{"[unrelated] words"}));
  f.from = "other";
  EXPECT_TRUE(speech("unrelated", f).empty());
  SearchFilter missing;
  missing.vod_id = 99;
  EXPECT_TRUE(speech("echo", missing).empty());
  // Lines alone, by filter: every line in range.
  EXPECT_EQ(speech("in:audio after:100 before:300"), (V{"echo and echo", "echo but noisy"}));
}

// Rows turned down from the index alone must leave the line window as it would have been:
// later rows of the same run of windows still see the lines read before them.
TEST(TranscriptSearch, WindowRunsAcrossTurnedDownRows) {
  TestLibrary L;
  L.add_listed_vod({.id = 1}, 0);
  L.add_line(1, 0, 1, "delta");  // no gamma near: turned down
  L.add_line(1, 35, 36, "delta");
  L.add_line(1, 40, 41, "gamma");
  L.add_line(1, 150, 151, "delta");  // turned down, new run
  L.add_line(1, 160, 161, "delta");
  L.add_timed_segment(1, 170, 171, "gamma", {{"gamma", 170, 171}});
  L.add_listed_vod({.id = 2}, 1);
  L.add_line(2, 0, 1, "delta");
  L.add_line(2, 10, 11, "delta gamma");
  // Far gammas leave delta the rarer word, the one that picks the rows.
  for (int i = 1; i <= 5; ++i) L.add_line(2, 1000.0 * i, 1000.0 * i + 1, "gamma");
  SearchFilter f;
  f.chat = false;
  auto r = search_library(L.lib, "delta gamma", f);
  std::vector<std::string> got;
  for (const auto& h : r.hits)
    got.push_back(std::to_string(h.vod_id) + "@" + format_double(h.time) + "-" + format_double(h.end) + " " +
                  parts_of(h));
  EXPECT_EQ(got,
            (std::vector<std::string>{"1@35-41 [delta gamma]", "1@160-171 [delta gamma]", "2@10-11 [delta gamma]"}));
}

// A word late in a long line is found however the lines near it overlap it: a short line
// that starts later and ends before the word once hid it in a narrow window.
TEST(TranscriptSearch, OneWordInALongLineAmongOverlappingLines) {
  TestLibrary L;
  L.add_listed_vod({.id = 1}, 0);
  int64_t long_line = L.add_timed_segment(1, 10, 16, "alpha zeta", {{"alpha", 10, 11}, {"zeta", 15, 16}});
  L.add_timed_segment(1, 11, 12, "other", {{"other", 11, 12}});
  SearchFilter f;
  f.chat = false;
  for (const char* q : {"zeta within:2", "\"zeta\" within:2", "zet"}) {
    auto r = search_library(L.lib, q, f);
    ASSERT_EQ(r.hits.size(), 1u) << q;
    EXPECT_EQ(r.hits[0].id, long_line) << q;
    EXPECT_DOUBLE_EQ(r.hits[0].time, 15) << q;
    EXPECT_EQ(parts_of(r.hits[0]), "alpha [zeta]") << q;
  }
}

// A line searched for one word takes the hit's times from the words holding it, however far
// the line's other words lie, a word of several pieces among them.
TEST(TranscriptSearch, OneWordTakesItsTimesFromTheWordsHoldingIt) {
  TestLibrary L;
  L.add_listed_vod({.id = 1}, 0);
  L.add_timed_segment(
      1, 10, 14, "alpha zeta far x-zeta omega",
      {{"alpha", 10, 11}, {"zeta", 11, 12}, {"far", 500, 501}, {"x-zeta", 13, 14}, {"omega", -300, -299}});
  SearchFilter f;
  f.chat = false;
  for (const char* q : {"zeta", "zet", "\"zeta\" within:2"}) {
    auto r = search_library(L.lib, q, f);
    ASSERT_EQ(r.hits.size(), 1u) << q;
    EXPECT_EQ(r.hits[0].time, 11) << q;
    EXPECT_EQ(r.hits[0].end, 14) << q;
    EXPECT_EQ(parts_of(r.hits[0]), "alpha [zeta] far [x-zeta] omega") << q;
  }
}

// A line of one word is a hit by its stored words, whatever layout they are in; its text
// stands for them only when it has none. A line the index found by its text alone is none.
TEST(TranscriptSearch, OneWordIsFoundInTheStoredWordsOrTheTextWhenThereAreNone) {
  const struct {
    const char* text;
    const char* words_json;
    const char* parts;  // the hit, or "" for none
  } cases[] = {
      {"the quillon here", R"([{"text":"the","start":0,"end":1},{"text":"here","start":1,"end":2}])", ""},
      {"the quillon here", R"([{"text":"the","start":0,"end":1},{"text":"Quillon,","start":1,"end":2}])",
       "the [Quillon,]"},
      {"the quillon", "[]", "the [quillon]"},
      {"the quillon", R"([["the",0,1],["quillon",1,2]])", "the [quillon]"},
      {"the quillon", R"([["the",0,1]])", ""},
      {"a quillon", R"([{"text":"quillons","start":0,"end":1}])", "[quillons]"},
      {"a quillon", R"([{"text":"quill","start":0,"end":1}])", ""},
      {"café quillon", R"([{"text":"Quíllon","start":0,"end":1}])", "[Quíllon]"},
      {"the quillon", R"([{"text":"the","start":0,"end":1},{"text":"x-QUILLON.","start":1,"end":2}])",
       "the [x-QUILLON.]"},
      {"a quillon", R"([{"text":"QuIlLoNs!","start":0,"end":1}])", "[QuIlLoNs!]"},
      {"a quillon", R"([{"text":"squillon","start":0,"end":1}])", ""},
      {"a quillon", R"([{"text":"quil-lon","start":0,"end":1}])", ""},
      {"the quillon", R"([{"text":"the","start":0,"end":1}, {"text":"quillon","start":1,"end":2}])", "the [quillon]"},
  };
  for (const auto& c : cases) {
    TestLibrary L;
    L.add_listed_vod({.id = 1}, 0);
    L.add_segment(1, 0, 2, c.text, c.words_json);
    SearchFilter speech;
    speech.chat = false;
    auto r = search_library(L.lib, "quillon", speech);
    std::string found = r.hits.empty() ? "" : parts_of(r.hits[0]);
    EXPECT_LE(r.hits.size(), 1u) << c.words_json;
    EXPECT_EQ(found, c.parts) << c.words_json;
  }
}

// Separate terms may come in any order within the window, whichever word drives and wherever
// it stands in the query; the other word may sit earlier or later, in the line or the one
// before. Plain words side by side are one phrase and keep their order.
TEST(TranscriptSearch, TermsInAnyOrderPhrasesInOrder) {
  struct Case {
    std::string query;
    bool far_gammas;  // gamma elsewhere too, so delta is the rarer word and drives
    std::vector<std::pair<double, std::string>> lines;
    std::vector<std::string> hits;
  } cases[] = {
      {"\"delta\" \"gamma\"", true, {{30, "gamma delta"}}, {"30-36 [gamma delta]"}},
      {"\"delta\" \"gamma\"", true, {{30, "delta gamma"}}, {"30-36 [delta gamma]"}},
      {"\"delta\" \"gamma\"", true, {{20, "gamma"}, {30, "delta"}}, {"20-36 [gamma delta]"}},
      {"\"delta\" \"gamma\"", true, {{20, "delta"}, {30, "gamma"}}, {"20-36 [delta gamma]"}},
      {"\"gamma\" \"delta\"", true, {{30, "gamma delta"}}, {"30-36 [gamma delta]"}},
      {"\"gamma\" \"delta\"", true, {{30, "delta gamma"}}, {"30-36 [delta gamma]"}},
      {"\"gamma\" \"delta\"", true, {{20, "gamma"}, {30, "delta"}}, {"20-36 [gamma delta]"}},
      {"\"gamma\" \"delta\"", true, {{20, "delta"}, {30, "gamma"}}, {"20-36 [delta gamma]"}},
      // Equal counts: the first word of the query drives.
      {"\"delta\" \"gamma\"", false, {{30, "gamma delta"}}, {"30-36 [gamma delta]"}},
      {"\"delta\" \"gamma\"", false, {{20, "gamma"}, {30, "delta"}}, {"20-36 [gamma delta]"}},
      {"delta AND gamma", false, {{20, "gamma"}, {30, "delta"}}, {"20-36 [gamma delta]"}},
      // One phrase: only in its own order, across lines too.
      {"delta gamma", false, {{30, "gamma delta"}}, {}},
      {"delta gamma", true, {{20, "gamma"}, {30, "delta"}}, {}},
      {"gamma delta", true, {{30, "gamma delta"}}, {"30-36 [gamma delta]"}},
      {"delta gamma", true, {{20, "delta"}, {30, "gamma"}}, {"20-36 [delta gamma]"}},
  };
  for (const auto& c : cases) {
    TestLibrary L;
    L.add_listed_vod({.id = 1}, 0);
    for (const auto& [start, text] : c.lines) L.add_line(1, start, start + 6, text);
    if (c.far_gammas)
      for (int i = 1; i <= 5; ++i) L.add_line(1, 1000.0 * i, 1000.0 * i + 1, "gamma");
    SearchFilter f;
    f.chat = false;
    std::vector<std::string> got;
    for (const auto& h : search_library(L.lib, c.query, f).hits)
      got.push_back(format_double(h.time) + "-" + format_double(h.end) + " " + parts_of(h));
    std::string where;
    for (const auto& [start, text] : c.lines) where += " " + format_double(start) + ":" + text;
    EXPECT_EQ(got, c.hits) << c.query << (c.far_gammas ? " (far gammas)" : "") << where;
  }
}

TEST(Search, AfterIncludedBeforeExcluded) {
  TestLibrary L;
  L.add_listed_vod({.id = 1}, 0);
  L.add_timed_segment(1, 100, 101, "hello", {{"hello", 100, 101}});
  L.add_chat(1, 100, "ann", "hello");
  struct Case {
    std::string q;
    size_t hits;
  } cases[] = {{"hello after:1:40", 2},
               {"hello after:100.001", 0},
               {"hello before:100", 0},
               {"hello before:100.001", 2},
               {"hello after:100 before:1:41", 2}};
  for (const auto& c : cases) EXPECT_EQ(search_library(L.lib, c.q, both()).hits.size(), c.hits) << c.q;
}

TEST(ChatSearch, WordsInOrderAndMerging) {
  TestLibrary L;
  L.add_listed_vod({.id = 1}, 0);
  int64_t good = L.add_chat(1, 5, "ann", "a BIG red car", "#ff0000");
  L.add_chat(1, 6, "bob", "red big");
  L.add_chat(1, 7, "bob", "big very red");
  L.add_chat(1, 8, "cat", "aa bb cc dd");
  auto r = search_library(L.lib, "\"big red\" in:chat", both());
  ASSERT_EQ(r.hits.size(), 1u);
  EXPECT_EQ(r.hits[0].id, good);
  EXPECT_EQ(r.hits[0].source, HitSource::Chat);
  EXPECT_EQ(r.hits[0].author, "ann");
  EXPECT_EQ(r.hits[0].color, "#ff0000");
  EXPECT_EQ(parts_of(r.hits[0]), "a [BIG red] car");

  // Found by both alternatives: one hit with the words of both.
  r = search_library(L.lib, "car OR \"big\"", both());
  ASSERT_EQ(r.hits.size(), 3u);
  EXPECT_EQ(all_parts(r), (std::vector<std::string>{"a [BIG] red [car]", "red [big]", "[big] very red"}));

  r = search_library(L.lib, "\"bb cc\"", both());
  ASSERT_EQ(r.hits.size(), 1u);
  ASSERT_EQ(r.hits[0].parts.size(), 3u);
  EXPECT_EQ(r.hits[0].parts[0], (HitPart{"aa ", false}));
  EXPECT_EQ(r.hits[0].parts[1], (HitPart{"bb cc", true}));
  EXPECT_EQ(r.hits[0].parts[2], (HitPart{" dd", false}));

  // A minus alone is refused; with a filter it lists what is left.
  r = search_library(L.lib, "-red", both());
  EXPECT_EQ(r.query.error, "Add a word or a filter: a minus only leaves things out.");
  EXPECT_TRUE(r.hits.empty());
  r = search_library(L.lib, "-red in:chat", both());
  EXPECT_EQ(all_parts(r), (std::vector<std::string>{"aa bb cc dd"}));
  // Names alone from the interface.
  SearchFilter f;
  f.from = "BOB";
  r = search_library(L.lib, "", f);
  EXPECT_EQ(r.hits.size(), 2u);
}

TEST(Search, HitLimit) {
  TestLibrary L;
  L.add_listed_vod({.id = 1}, 0);
  L.add_listed_vod({.id = 2}, 1);
  Transaction tx(L.lib);
  for (int i = 0; i < 600; ++i) L.add_chat(1, i, "ann", "ping " + std::to_string(i));
  for (int i = 0; i < 500; ++i) L.add_chat(2, i, "ann", "ping");
  for (int i = 0; i < 600; ++i) L.add_line(1, i * 2, i * 2 + 1, "pong");
  tx.commit();
  auto r = search_library(L.lib, "ping", both());
  EXPECT_EQ(r.hits.size(), 500u);
  EXPECT_TRUE(r.truncated);
  EXPECT_EQ(r.hits.front().vod_id, 1);
  EXPECT_DOUBLE_EQ(r.hits.back().time, 499);
  SearchFilter only2;
  only2.vod_id = 2;
  r = search_library(L.lib, "ping", only2);
  EXPECT_EQ(r.hits.size(), 500u);
  EXPECT_FALSE(r.truncated);
  r = search_library(L.lib, "pong", both());
  EXPECT_EQ(r.hits.size(), 500u);
  EXPECT_TRUE(r.truncated);
  for (size_t i = 1; i < r.hits.size(); ++i) ASSERT_LT(r.hits[i - 1].time, r.hits[i].time);
}

// A filter alone lists the lines themselves: the same cap, with `truncated` only past it.
// Chat is read first; once the hits pass the limit, the transcript stops a window after the
// last hit the answer can hold, and a line's hits found by a later alternative still merge.
TEST(Search, TheSidesReadLaterStopWhereTheHitsPassTheLimit) {
  TestLibrary L;
  L.add_listed_vod({.id = 1}, 0);
  L.add_listed_vod({.id = 2}, 1);
  Transaction tx(L.lib);
  for (int i = 0; i < 600; ++i) L.add_chat(1, i, "ann", "alpha");
  int64_t early = L.add_timed_segment(1, 10.25, 11, "alpha beta", {{"alpha", 10.25, 10.5}, {"beta", 10.5, 11}});
  int64_t late = L.add_timed_segment(1, 300.5, 301.5, "alpha", {{"alpha", 300.5, 301.5}});
  // Its word starts before the line, within the window.
  int64_t ahead = L.add_timed_segment(1, 510, 511, "alpha beta", {{"alpha", 495.5, 496}, {"beta", 510.5, 511}});
  L.add_line(1, 530, 531, "alpha beta");
  L.add_line(2, 0, 1, "alpha beta");
  tx.commit();
  for (const char* q : {"alpha", "alpha OR beta"}) {
    auto r = search_library(L.lib, q, both());
    ASSERT_EQ(r.hits.size(), 500u) << q;
    EXPECT_TRUE(r.truncated) << q;
    std::vector<std::string> speech;
    for (const auto& h : r.hits)
      if (h.source == HitSource::Speech)
        speech.push_back(std::to_string(h.id) + "@" + format_double(h.time) + "-" + format_double(h.end) + " " +
                         parts_of(h));
    bool both_words = std::string(q) != "alpha";
    EXPECT_EQ(speech, (std::vector<std::string>{
                          std::to_string(early) + "@10.25-" + (both_words ? "11 [alpha beta]" : "10.5 [alpha] beta"),
                          std::to_string(late) + "@300.5-301.5 [alpha]",
                          std::to_string(ahead) + "@495.5-" + (both_words ? "511 [alpha beta]" : "496 [alpha] beta"),
                      }))
        << q;
    EXPECT_DOUBLE_EQ(r.hits.back().time, 496) << q;
  }
}

TEST(Search, FilterOnlyListingStopsAtTheLimit) {
  TestLibrary L;
  L.add_listed_vod({.id = 1}, 0);
  L.add_listed_vod({.id = 2}, 1);
  Transaction tx(L.lib);
  for (int i = 0; i < 600; ++i) L.add_line(1, i * 2, i * 2 + 1, "line " + std::to_string(i));
  for (int i = 0; i < 500; ++i) L.add_line(2, i * 2, i * 2 + 1, "other " + std::to_string(i));
  tx.commit();
  const struct {
    std::optional<int64_t> vod;
    size_t hits;
    bool truncated;
  } cases[] = {{std::nullopt, 500, true}, {1, 500, true}, {2, 500, false}};
  for (const auto& c : cases) {
    SearchFilter f;
    f.vod_id = c.vod;
    auto r = search_library(L.lib, "in:audio", f);
    ASSERT_EQ(r.hits.size(), c.hits) << c.vod.value_or(0);
    EXPECT_EQ(r.truncated, c.truncated) << c.vod.value_or(0);
    EXPECT_EQ(r.hits.front().vod_id, c.vod.value_or(1));
    for (size_t i = 0; i < r.hits.size(); ++i) ASSERT_DOUBLE_EQ(r.hits[i].time, 2.0 * static_cast<double>(i));
  }
}

// Confirming a phrase on the stored words takes only its last word as a prefix: a longer
// word that merely starts like an earlier word of the phrase is no match.
TEST(Search, OnlyAPhrasesLastWordIsAPrefix) {
  const struct {
    std::string query;
    std::string line;
    std::vector<std::string> speech, chat;
  } cases[] = {
      // Words side by side are one phrase whose last word is a prefix.
      {"zebra big re", "zebra bigger red", {}, {}},
      {"zebra big re",
       "zebra bigger red zebra big rex",
       {"zebra bigger red [zebra big rex]"},
       {"zebra bigger red [zebra big rex]"}},
      {"zebra AND big re", "zebra bigger red", {}, {}},
      {"zebra AND big re", "zebra big red", {"[zebra big red]"}, {"[zebra big red]"}},
      {"zebra \"big red\"", "zebra bigger red", {}, {}},
      {"zebra \"big red\"", "zebra big red", {"[zebra big red]"}, {"[zebra big red]"}},
  };
  for (const auto& c : cases) {
    TestLibrary L;
    L.add_listed_vod({.id = 1}, 0);
    L.add_line(1, 5, 6, "big");  // the phrase's first word, near but not in the run
    L.add_line(1, 10, 12, c.line);
    L.add_chat(1, 10, "ann", c.line);
    SearchFilter speech, chat;
    speech.chat = false;
    chat.speech = false;
    EXPECT_EQ(all_parts(search_library(L.lib, c.query, speech)), c.speech) << c.query << " / " << c.line;
    EXPECT_EQ(all_parts(search_library(L.lib, c.query, chat)), c.chat) << c.query << " / " << c.line;
  }
}

// Enough matching rows that the search reads VOD by VOD: same order, same cap.
TEST(Search, ManyMatchesKeepLibraryOrder) {
  TestLibrary L;
  L.add_listed_vod({.id = 1}, 1);
  L.add_listed_vod({.id = 2}, 1);
  L.add_listed_vod({.id = 3}, 0);
  Transaction tx(L.lib);
  int counts[] = {1500, 300, 300};  // VODs 1, 2, 3
  for (int v = 1; v <= 3; ++v)
    for (int i = 0; i < counts[v - 1]; ++i) {
      L.add_line(v, 1000 - i, 1000 - i + 0.5, "pong");
      L.add_chat(v, 1000 - i, "ann", "ping");
    }
  tx.commit();
  for (std::string q : {"pong", "ping"}) {
    auto r = search_library(L.lib, q, both());
    ASSERT_EQ(r.hits.size(), 500u) << q;
    EXPECT_TRUE(r.truncated);
    for (size_t i = 0; i < 500; ++i) {
      ASSERT_EQ(r.hits[i].vod_id, i < 300 ? 3 : 2) << q << " " << i;
      ASSERT_DOUBLE_EQ(r.hits[i].time, 701 + static_cast<double>(i % 300)) << q << " " << i;
    }
  }
}

// Messages of a word too few to read VOD by VOD, and no more than the statement reads, are
// read by their ids once the index has answered them all: the same order as the statement
// gives, two messages at one time by their ids.
TEST(ChatSearch, MessagesFoundAllAtOnceComeInLibraryOrder) {
  TestLibrary L;
  constexpr int vods = 60, each = 8;
  for (int v = 1; v <= vods; ++v) L.add_listed_vod({.id = v}, vods - v);
  Transaction tx(L.lib);
  // Each VOD's messages are written latest first, two at each time.
  std::map<int64_t, std::vector<std::pair<int64_t, bool>>> ids;  // each VOD's (id, rotten), in the answer's order
  for (int v = 1; v <= vods; ++v) {
    std::vector<std::pair<int64_t, bool>> written;
    for (int i = 0; i < each; ++i) {
      bool rotten = i % 4 == 3;
      written.emplace_back(L.add_chat(v, 100 - i / 2, "ann", rotten ? "kiwi rotten" : "kiwi"), rotten);
    }
    for (int pair = each / 2 - 1; pair >= 0; --pair)
      for (int k : {0, 1}) ids[v].push_back(written[size_t(pair * 2 + k)]);
  }
  tx.commit();
  SearchFilter chat;
  chat.speech = false;
  for (std::string q : {"kiwi", "kiwi -rotten"}) {
    auto r = search_library(L.lib, q, chat);
    bool all = q == "kiwi";
    ASSERT_EQ(r.hits.size(), size_t(vods * (all ? each : each - 2))) << q;
    EXPECT_FALSE(r.truncated) << q;
    std::vector<int64_t> want;
    for (int v = vods; v >= 1; --v)
      for (auto [id, rotten] : ids[v])
        if (all || !rotten) want.push_back(id);
    std::vector<int64_t> got;
    for (const auto& h : r.hits) got.push_back(h.id);
    EXPECT_EQ(got, want) << q;
  }
}

// A two-word phrase is looked for only in the rows that can hold it: the rows with both
// words, and a line beginning with the second word after a line with the first. Either
// word may be the rarer one the search starts from. Lines repeated many times have the
// search learn the VOD's window part way through its rows. A word timed far from the others
// of its line is not in the run of words the phrase is looked for in: the words on either
// side of it meet, within the line and across lines.
TEST(TranscriptSearch, TwoWordPhraseAcrossLines) {
  struct Line {
    Line(const char* text) : text(text) {}
    Line(const char* text, std::vector<Word> words) : text(text), words(std::move(words)) {}
    std::string text;
    std::vector<Word> words;  // timed from the line's start; none: the text's, spread over it
  };
  const struct {
    std::vector<Line> lines;
    std::vector<std::string> hits;
    int times = 1;
  } cases[] = {
      {{"we saw the big", "red barn"}, {"we saw the [big red] barn"}},
      {{"the big red barn"}, {"the [big red] barn"}},
      {{"big", "...", "red"}, {"[big] ... [red]"}},
      {{"we saw the big", "old red barn"}, {}},
      {{"big old", "red barn"}, {}},
      {{"red", "big"}, {}},
      {{"big", "the", "red"}, {}},
      {{"red big", "red big"}, {"red [big red] big"}},
      {{"we saw the big", "red barn"}, {"we saw the [big red] barn"}, 60},
      {{"big", "...", "red", "big", "old", "red"}, {"[big] ... [red]"}, 60},
      {{{"big far red", {{"big", 0, 0.3}, {"far", 300, 301}, {"red", 0.6, 1}}}}, {"[big] far [red]"}},
      {{{"big far red", {{"big", 0, 0.3}, {"far", 0.3, 0.6}, {"red", 0.6, 1}}}}, {}},
      {{{"big far", {{"big", 0, 0.5}, {"far", 300, 301}}}, "red"}, {"[big] far [red]"}},
      {{{"big far", {{"big", 0, 0.5}, {"far", 0.5, 1}}}, "red"}, {}},
  };
  for (const auto& c : cases)
    for (std::string rarer : {"big", "red"}) {
      TestLibrary L;
      L.add_listed_vod({.id = 1}, 0);
      L.add_listed_vod({.id = 2}, 1);
      double t = 0;
      std::vector<std::string> hits;
      for (int n = 0; n < c.times; ++n) {
        for (const auto& line : c.lines) {
          if (line.words.empty()) {
            L.add_line(2, t, t + 1, line.text);
          } else {
            std::vector<Word> words = line.words;
            for (Word& w : words) w = Word{w.text, t + w.start, t + w.end};
            L.add_timed_segment(2, t, t + 1, line.text, words);
          }
          t += 1.5;
        }
        // Far enough apart that each is a hit of its own.
        t += 100;
        hits.insert(hits.end(), c.hits.begin(), c.hits.end());
      }
      // The other word in many lines far away, so the search starts from `rarer`.
      std::string common = rarer == "big" ? "red" : "big";
      for (int i = 0; i < 5 * c.times; ++i) L.add_line(1, 100 + i, 100.5 + i, common + " far");
      SearchFilter speech;
      speech.chat = false;
      // Again with the VODs' windows kept: the second search finds each line's neighbour by
      // its id.
      VodRanges kept;
      for (int round = 0; round < 2; ++round)
        EXPECT_EQ(all_parts(search_library(L.lib, kept, "\"big red\"", speech)), hits)
            << c.lines.front().text << " x" << c.times << " / " << rarer << " round " << round;
    }
}

// Alternatives with many hits are first read only over the first VODs; the answer is the one
// each VOD gives by itself, in library order, also when the hits lie further on than the
// rows promised. The VODs' windows are kept by the second search, which counts the rows
// in them; newest first, that count reads the index only down to the VODs it needs.
TEST(Search, AlternativesReadOnlySoFar) {
  const struct {
    int vods;
    int dense_from;  // VODs from this place on have `dense` lines of each word, the others one
    int dense;
    bool one_line;      // both words in one line: each line counted twice, one hit
    bool oldest_first;  // the library order puts the VODs with the lowest ids first
  } cases[] = {{40, 0, 30, false, false},
               {40, 35, 200, false, false},
               {40, 0, 30, true, false},
               {40, 0, 30, false, true},
               {40, 0, 30, true, true}};
  for (const auto& c : cases) {
    TestLibrary L;
    Transaction tx(L.lib);
    for (int v = 1; v <= c.vods; ++v) {
      int place = c.oldest_first ? v - 1 : c.vods - v;
      L.add_listed_vod({.id = v}, place);
      int n = place >= c.dense_from ? c.dense : 1;
      for (int i = 0; i < n; ++i) {
        if (c.one_line) {
          L.add_line(v, i * 4, i * 4 + 1, "apple pear " + std::to_string(i));
          continue;
        }
        L.add_line(v, i * 4, i * 4 + 1, "apple " + std::to_string(i));
        L.add_line(v, i * 4 + 2, i * 4 + 3, "pear " + std::to_string(i));
      }
    }
    tx.commit();
    SearchFilter speech;
    speech.chat = false;
    std::vector<SearchHit> want;
    for (int k = 0; k < c.vods; ++k) {
      SearchFilter one = speech;
      one.vod_id = c.oldest_first ? k + 1 : c.vods - k;
      auto hits = search_library(L.lib, "apple OR pear", one).hits;
      want.insert(want.end(), hits.begin(), hits.end());
    }
    ASSERT_GT(want.size(), HIT_LIMIT) << c.dense_from;
    want.resize(HIT_LIMIT);
    VodRanges kept;
    for (int round = 0; round < 2; ++round) {
      const std::string name = std::to_string(c.dense_from) + (c.one_line ? " one line" : "") +
                               (c.oldest_first ? " oldest first" : "") + " round " + std::to_string(round);
      auto r = search_library(L.lib, kept, "apple OR pear", speech);
      ASSERT_EQ(r.hits.size(), HIT_LIMIT) << name;
      EXPECT_TRUE(r.truncated) << name;
      for (size_t i = 0; i < HIT_LIMIT; ++i) {
        ASSERT_EQ(r.hits[i].id, want[i].id) << name << " " << i;
        ASSERT_EQ(r.hits[i].parts, want[i].parts) << name << " " << i;
      }
    }
  }
}

TEST(Search, OtherScriptsByTheirOwnWords) {
  TestLibrary L;
  L.add_listed_vod({.id = 1}, 0);
  struct Case {
    std::string marked, plain, query_marked, query_plain;
  } cases[] = {
      {"\u0435\u0449\u0451 \u043e\u043d \u0437\u0434\u0435\u0441\u044c",
       "\u0435\u0449\u0435 \u043e\u043d \u0442\u0430\u043c", "\u0435\u0449\u0451", "\u0435\u0449\u0435"},
      {"\u0439\u043e\u0433\u0443\u0440\u0442 \u0434\u043e\u043c\u0430",
       "\u0438\u043e\u0433\u0443\u0440\u0442 \u043d\u0435\u0442", "\u0439\u043e\u0433\u0443\u0440\u0442",
       "\u0438\u043e\u0433\u0443\u0440\u0442"},
      {"\u03ac\u03bb\u03c6\u03b1 \u03b2\u03ae\u03c4\u03b1", "\u03b1\u03bb\u03c6\u03b1 \u03b3\u03ac\u03bc\u03bc\u03b1",
       "\u0386\u03bb\u03c6\u03b1", "\u03b1\u03bb\u03c6\u03b1"},
  };
  double t = 0;
  for (const auto& c : cases) {
    L.add_line(1, t, t + 1, c.marked);
    L.add_chat(1, t, "ann", c.marked);
    t += 100;
    L.add_line(1, t, t + 1, c.plain);
    L.add_chat(1, t, "ann", c.plain);
    t += 100;
  }
  L.add_line(1, t, t + 1, "\ud55c\uad6d\uc5b4 \uacf5\ubd80");
  L.add_chat(1, t, "ann", "\ub098\ub294 \ud55c\uad6d\uc5b4");
  L.add_line(1, t + 50, t + 51, "\u0939\u093f\u0928\u094d\u0926\u0940 \u092d\u093e\u0937\u093e");
  L.add_chat(1, t + 50, "ann", "\u092e\u0948\u0902 \u0939\u093f\u0928\u094d\u0926\u0940");
  for (const auto& c : cases) {
    auto r = search_library(L.lib, "\"" + c.query_marked + "\"", both());
    ASSERT_EQ(r.hits.size(), 2u) << c.query_marked;
    for (const auto& h : r.hits) EXPECT_EQ(parts_of(h).substr(0, 1), "[") << c.query_marked;
    EXPECT_EQ(r.hits[0].parts[0].text, c.marked.substr(0, c.marked.find(' ')));
    r = search_library(L.lib, "\"" + c.query_plain + "\"", both());
    ASSERT_EQ(r.hits.size(), 2u) << c.query_plain;
    EXPECT_EQ(r.hits[0].parts[0].text, c.plain.substr(0, c.plain.find(' ')));
  }
  for (std::string q : {"\ud55c\uad6d\uc5b4", "\ud55c\uad6d"}) {
    auto r = search_library(L.lib, q, both());
    EXPECT_EQ(all_parts(r),
              (std::vector<std::string>{"[\ud55c\uad6d\uc5b4] \uacf5\ubd80", "\ub098\ub294 [\ud55c\uad6d\uc5b4]"}))
        << q;
  }
  auto r = search_library(L.lib, "\u0939\u093f\u0928\u094d\u0926\u0940", both());
  EXPECT_EQ(all_parts(r), (std::vector<std::string>{"[\u0939\u093f\u0928\u094d\u0926\u0940] \u092d\u093e\u0937\u093e",
                                                    "\u092e\u0948\u0902 [\u0939\u093f\u0928\u094d\u0926\u0940]"}));
}

}  // namespace
}  // namespace larkspool
