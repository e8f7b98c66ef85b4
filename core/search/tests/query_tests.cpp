/*
 * Checks how typed query text becomes a plan, down to the exact messages given when it is refused.
 * Small helpers build the expected JSON as strings, and the echo tests compare whole strings, so
 * key order and number format count as much as the values. Later tests take the parsers of times,
 * names and sources by themselves, then the expansion into alternatives with its cap of 64, and
 * last the folding of text into words. Nothing here opens a library.
 */
#include <gtest/gtest.h>

#include <chrono>

#include "core/json.h"
#include "core/search/fold.h"
#include "core/search/query.h"

namespace larkspool {
namespace {

// Plans without a window from the interface and keeps just the echo, as JSON text.
std::string echo(std::string_view text) { return write_json(parsed_query_json(plan_query(text, std::nullopt).echo)); }

// The default `rest` suits a query whose filters set nothing. A case that sets one has to spell
// out all six keys, in the order in which they are written.
std::string with(
    std::string tree,
    std::string rest = R"("within":null,"from":null,"sources":null,"after":null,"before":null,"error":null)") {
  return "{\"tree\":" + tree + "," + rest + "}";
}
// The echo of a query whose text could not be accepted: no tree and no filter values beside the
// message. The message is pasted in unescaped, so a quote inside it must arrive already escaped
// for JSON. A query refused for too many alternatives looks different, since it keeps its tree.
std::string refused(std::string message) {
  return R"({"tree":null,"within":null,"from":null,"sources":null,"after":null,"before":null,"error":")" + message +
         "\"}";
}
// `strict` marks a phrase given in quotes; `prefix` lets its last word be the start of a longer
// one. The text is not escaped here.
std::string ph(std::string text, bool strict, bool prefix) {
  return R"({"kind":"phrase","text":")" + text + R"(","strict":)" + (strict ? "true" : "false") + R"(,"prefix":)" +
         (prefix ? "true" : "false") + "}";
}
// nest(2) is "((a))". The table uses it on both sides of the limit: 32 deep is read as a plain
// phrase, 33 is refused.
std::string nest(int depth) { return std::string(depth, '(') + "a" + std::string(depth, ')'); }

// An unquoted phrase is a prefix when it ends the text and its last word is longer than one
// letter: `hello` is one, while `hello w`, `(hello)` and `hi within:1h` are not. A lone minus is
// dropped, so `aa -` still counts as ending in aa. AND binds tighter than OR, and standing side by
// side binds loosest: `aa OR bb "cc"` means (aa OR bb) and cc.
TEST(QueryEcho, TableOfQueries) {
  // The echo of text that leaves nothing to look for, such as blanks, operators alone, punctuation
  // or empty quotes. None of these is an error.
  const std::string empty = with("null");
  struct Case {
    std::string text, json;
  } cases[] = {
      {"", empty},
      {" \t\u3000 ", empty},
      {"OR AND OR", empty},
      {"!!! ...", empty},
      {"\"\"", empty},
      {"hello", with(ph("hello", false, true))},
      {"hello world", with(ph("hello world", false, true))},
      {"\"hello\"", with(ph("hello", true, false))},
      {"\"  spaced out \"", with(ph("spaced out", true, false))},
      {"(hello)", with(ph("hello", false, false))},
      {"hello w", with(ph("hello w", false, false))},
      {"aa OR bb cc",
       with(R"({"kind":"or","items":[)" + ph("aa", false, false) + "," + ph("bb cc", false, true) + "]}")},
      {"aa bb OR cc",
       with(R"({"kind":"or","items":[)" + ph("aa bb", false, false) + "," + ph("cc", false, true) + "]}")},
      {"aa AND bb OR cc", with(R"({"kind":"or","items":[{"kind":"and","items":[)" + ph("aa", false, false) + "," +
                               ph("bb", false, false) + "]}," + ph("cc", false, true) + "]}")},
      {"aa OR bb \"cc\"", with(R"({"kind":"and","items":[{"kind":"or","items":[)" + ph("aa", false, false) + "," +
                               ph("bb", false, false) + "]}," + ph("cc", true, false) + "]}")},
      {"a AND AND b", with(R"({"kind":"and","items":[)" + ph("a", false, false) + "," + ph("b", false, false) + "]}")},
      {"(aa AND)", with(ph("aa", false, false))},
      {"(aa OR)", with(ph("aa", false, false))},
      {"big from:x red", with(R"({"kind":"and","items":[)" + ph("big", false, false) +
                                  R"(,{"kind":"filter","key":"from","value":"x"},)" + ph("red", false, true) + "]}",
                              R"("within":null,"from":"x","sources":null,"after":null,"before":null,"error":null)")},
      {"-\"a b\"", with(R"({"kind":"not","item":)" + ph("a b", true, false) + "}")},
      {"- aa", with(ph("aa", false, true))},
      {"aa -", with(ph("aa", false, true))},
      {"-aa", with(R"({"kind":"not","item":)" + ph("aa", false, false) + "}")},
      {"FROM:x", with(R"({"kind":"filter","key":"from","value":"x"})",
                      R"("within":null,"from":"x","sources":null,"after":null,"before":null,"error":null)")},
      {"from:", with(R"({"kind":"filter","key":"from","value":""})")},
      {"from:\"Big Name\",other",
       with(R"({"kind":"filter","key":"from","value":"\"Big Name\",other"})",
            R"("within":null,"from":"Big Name, other","sources":null,"after":null,"before":null,"error":null)")},
      {"from:\"a,b\" from:A from:a",
       with(
           R"({"kind":"and","items":[{"kind":"filter","key":"from","value":"\"a,b\""},{"kind":"filter","key":"from","value":"A"},{"kind":"filter","key":"from","value":"a"}]})",
           R"("within":null,"from":"\"a,b\", A","sources":null,"after":null,"before":null,"error":null)")},
      {"(from:x hello) OR world",
       with(R"({"kind":"or","items":[{"kind":"and","items":[{"kind":"filter","key":"from","value":"x"},)" +
            ph("hello", false, false) + "]}," + ph("world", false, true) + "]}")},
      {"in:AUDIO in:chat",
       with(
           R"({"kind":"and","items":[{"kind":"filter","key":"in","value":"AUDIO"},{"kind":"filter","key":"in","value":"chat"}]})",
           R"("within":null,"from":null,"sources":{"audio":true,"chat":true},"after":null,"before":null,"error":null)")},
      {"x after:10m after:1h before:1h before:10m",
       with(
           R"({"kind":"and","items":[)" + ph("x", false, false) +
               R"(,{"kind":"filter","key":"after","value":"10m"},{"kind":"filter","key":"after","value":"1h"},{"kind":"filter","key":"before","value":"1h"},{"kind":"filter","key":"before","value":"10m"}]})",
           R"("within":null,"from":null,"sources":null,"after":3600.0,"before":600.0,"error":null)")},
      {"after:\"90m\"", with(R"({"kind":"filter","key":"after","value":"90m"})",
                             R"("within":null,"from":null,"sources":null,"after":5400.0,"before":null,"error":null)")},
      {"hi within:1h", with(R"({"kind":"and","items":[)" + ph("hi", false, false) +
                                R"(,{"kind":"filter","key":"within","value":"1h"}]})",
                            R"("within":3600.0,"from":null,"sources":null,"after":null,"before":null,"error":null)")},
      {"http://example.com/x", with(ph("http://example.com/x", false, false))},
      {nest(32), with(ph("a", false, false))},
      {nest(33), refused("More than 32 brackets inside each other: take some out.")},
      {"a)", refused("A bracket is closed that wasn't opened: take out a ).")},
      {"a OR )", refused("A bracket is closed that wasn't opened: take out a ).")},
      {"(a", refused("A bracket isn't closed: add a ).")},
      {"\"abc", refused("A quote isn't closed: add the other \\\".")},
      {"from:\"abc", refused("A quote isn't closed: add the other \\\".")},
      {"-(a)", refused("A minus goes before a word or a quoted phrase, not brackets.")},
      {"a -from:x", refused("A minus goes before a word or a quoted phrase, not a filter (from:x).")},
      {"-In:chat", refused("A minus goes before a word or a quoted phrase, not a filter (In:chat).")},
      {"in:video", refused("in: is in:audio or in:chat, not in:video.")},
      {"after:1h30", refused("after: takes a time into the VOD, such as after:1:20:00, after:90m or after:2h.")},
      {"before:abc", refused("before: takes a time into the VOD, such as before:1:20:00, before:90m or before:2h.")},
      {"within:0", refused("within: takes a length of time, such as within:20s, 2m or 1h.")},
      {"within:abc", refused("within: takes a length of time, such as within:20s, 2m or 1h.")},
      {"within:61m", refused("within: is at most 1h.")},
      // Several bad filters: the last one's message.
      {"in:x after:y", refused("after: takes a time into the VOD, such as after:1:20:00, after:90m or after:2h.")},
  };
  // Among the filter cases, names gather into one list: `from:"a,b" from:A from:a` echoes "a,b" in
  // quotes, because of its comma, and then A once. Two after: and two before: values leave 3600
  // and 600, the narrower pair. A from: inside one branch of an OR stays in the tree, and the
  // top-level value remains null because it does not hold for the whole query.
  for (const auto& c : cases) EXPECT_EQ(echo(c.text), c.json) << "query: " << c.text;
}

TEST(QueryEcho, InterfaceWithinIsCheckedFirst) {
  // The open bracket would be refused too, so the message about within: shows that the interface's
  // window is checked before the text is read.
  EXPECT_EQ(write_json(parsed_query_json(plan_query("(a", 3601.0).echo)), refused("within: is at most 1h."));
  // Exactly one hour is still allowed.
  EXPECT_FALSE(plan_query("a", 3600.0).refused);
}

// With units, every number needs one, and they go from large to small without repeats: 1h20m is
// 3600 + 1200 = 4800, while 1h30, 1s1m and 1m1m give no value. With colons the last part is
// seconds, so 90:00 is 5400. A bare number is seconds as well. Blanks around the value are
// ignored, but a blank inside it makes it invalid.
TEST(QueryTime, Values) {
  struct Case {
    std::string text;
    std::optional<double> seconds;
  } cases[] = {
      {"1:20:00", 4800}, {"90:00", 5400}, {"90m", 5400}, {"1h20m", 4800}, {"2H", 7200},    {"90", 90},
      {" 1.5m ", 90},    {"1h30", {}},    {"1s1m", {}},  {"1h 30m", {}},  {"1:2:3:4", {}}, {"abc", {}},
      {"1m1m", {}},      {":30", {}},     {"1x", {}},    {"h", {}},
  };
  for (const auto& c : cases) EXPECT_EQ(parse_time_filter(c.text), c.seconds) << c.text;
}

TEST(QueryFilters, NamesAndSources) {
  // Blanks around a name and empty pieces between commas are dropped.
  EXPECT_EQ(parse_from_names("\"Big Name\", other,, "), (std::vector<std::string>{"Big Name", "other"}));
  // A comma inside quotes belongs to the name and does not separate two.
  EXPECT_EQ(parse_from_names("\"a,b\",c"), (std::vector<std::string>{"a,b", "c"}));
  // The pair is audio first, then chat; the case of the typed value does not matter.
  EXPECT_EQ(std::get<0>(parse_in_filter("AUDIO")), (std::pair{true, false}));
  EXPECT_EQ(std::get<0>(parse_in_filter("Chat")), (std::pair{false, true}));
}

// Keeps the words of the wanted terms alone. Prefix flags and left-out terms are lost, so a test
// that cares about those has to look at the alternative itself.
std::vector<std::vector<std::string>> term_words(const Alternative& a) {
  std::vector<std::vector<std::string>> out;
  for (const auto& t : a.terms) out.push_back(t.words);
  return out;
}

TEST(QueryExpansion, Alternatives) {
  auto alts = plan_query("(a OR b) (c OR d)", std::nullopt).alternatives;
  // Two choices times two make four alternatives. The left bracket's choice changes slowest, so
  // both pairs with a come before those with b.
  ASSERT_EQ(alts.size(), 4u);
  std::vector<std::vector<std::vector<std::string>>> got;
  for (const auto& a : alts) got.push_back(term_words(a));
  EXPECT_EQ(got, (std::vector<std::vector<std::vector<std::string>>>{
                     {{"a"}, {"c"}}, {{"a"}, {"d"}}, {{"b"}, {"c"}}, {{"b"}, {"d"}}}));

  // A minus alone still plans to one alternative, with nothing wanted and one term left out. The
  // apostrophe splits Don't, but its two pieces stay together as a single term of two words.
  auto one = plan_query("-Don't", std::nullopt).alternatives;
  ASSERT_EQ(one.size(), 1u);
  EXPECT_TRUE(one[0].terms.empty());
  ASSERT_EQ(one[0].not_terms.size(), 1u);
  EXPECT_EQ(one[0].not_terms[0].words, (std::vector<std::string>{"don", "t"}));

  // All these filters land in the same alternative. `from` keeps both a and A here, although the
  // echo drops a repeat that differs only in case. The empty after: sets no bound.
  auto mixed = plan_query("x in:audio in:chat from:a from:A after:", std::nullopt).alternatives;
  ASSERT_EQ(mixed.size(), 1u);
  EXPECT_EQ(mixed[0].sources, (Sources{true, true}));
  EXPECT_EQ(mixed[0].from, (std::vector<std::string>{"a", "A"}));
  EXPECT_FALSE(mixed[0].after);
  // x is a single letter and has filters after it, so it is not taken as a prefix.
  EXPECT_TRUE(mixed[0].terms[0].prefix == false);
}

TEST(QueryExpansion, SixtyFourButNotSixtyFive) {
  // Alternatives add up along one OR chain: ors(64) has 64 of them.
  auto ors = [](int n) {
    std::string q;
    for (int i = 0; i < n; ++i) q += (i ? " OR w" : "w") + std::to_string(i);
    return q;
  };
  // Brackets side by side multiply: n pairs give 2 to the power n, so pairs(6) makes 64 and
  // pairs(7) makes 128. The cap is thus tested against both ways of growing.
  auto pairs = [](int n) {
    std::string q;
    for (int i = 0; i < n; ++i) q += "(a" + std::to_string(i) + " OR b" + std::to_string(i) + ") ";
    return q;
  };
  const std::string message = "This search has more than 64 alternatives; use fewer ORs.";
  for (auto& q : {ors(64), pairs(6)}) {
    auto plan = plan_query(q, std::nullopt);
    EXPECT_FALSE(plan.refused);
    EXPECT_EQ(plan.alternatives.size(), 64u);
  }
  // The text itself was understood, so the tree is there although the plan is refused and has no
  // alternatives. Whether a plan can be used is told by `refused`, not by a missing tree.
  for (auto& q : {ors(65), pairs(7)}) {
    auto plan = plan_query(q, std::nullopt);
    EXPECT_TRUE(plan.refused);
    EXPECT_EQ(plan.echo.error, message);
    EXPECT_TRUE(plan.echo.tree.has_value());  // the tree is still echoed
    EXPECT_TRUE(plan.alternatives.empty());
  }
}

// A long paste of atoms joined by AND plans at once: expansion must not copy the growing
// alternative for every atom (20,000 atoms took many seconds that way).
TEST(QueryExpansion, LongChainsPlanQuickly) {
  // The brackets keep the atoms apart: bare words side by side would join into one phrase and make
  // a single term.
  auto atoms = [](int n) {
    std::string q;
    for (int i = 0; i < n; ++i) q += "(a) ";
    return q;
  };
  // The second text has 10000 + 1 + 10000 = 20001 terms in each of its two alternatives, since the
  // OR adds one term to either.
  struct Case {
    std::string text;
    size_t alternatives, terms;
  } cases[] = {
      {atoms(20000), 1, 20000},
      {atoms(10000) + "(b OR c) " + atoms(10000), 2, 20001},
  };
  for (const auto& c : cases) {
    auto start = std::chrono::steady_clock::now();
    auto plan = plan_query(c.text, std::nullopt);
    auto took = std::chrono::steady_clock::now() - start;
    // A steady clock is not moved by changes of the system time. The bound is wall-clock time, so
    // a very slow machine counts against it.
    EXPECT_LT(took, std::chrono::seconds(5));
    ASSERT_EQ(plan.alternatives.size(), c.alternatives);
    for (const auto& a : plan.alternatives) EXPECT_EQ(a.terms.size(), c.terms);
  }
  // Terms keep the order of the text. The first 10000 atoms take places 0 to 9999, so the OR's
  // word is at 10000, and the atoms after it follow from 10001 in the second alternative too.
  auto mixed = plan_query(cases[1].text, std::nullopt).alternatives;
  EXPECT_EQ(mixed[0].terms[10000].words, std::vector<std::string>{"b"});
  EXPECT_EQ(mixed[1].terms[10000].words, std::vector<std::string>{"c"});
  EXPECT_EQ(mixed[1].terms[10001].words, std::vector<std::string>{"a"});
}

// Folding lowers case, drops accents and splits at anything that is neither letter nor digit. It
// does not swap letters for lookalikes: the sharp s and the fi ligature stay, and a full-width A
// becomes a full-width a. A Hangul syllable comes apart into its letters, and two accents on one
// letter give the same word in either order.
TEST(Folding, Table) {
  using V = std::vector<std::string>;
  struct Case {
    std::string text;
    V words;
  } cases[] = {
      {"Don't", {"don", "t"}},
      {"e-mail", {"e", "mail"}},
      {"\u00C7a VA", {"ca", "va"}},
      {"na\u00EFve caf\u00E9", {"naive", "cafe"}},
      {"Stra\u00DFe", {"stra\u00DFe"}},
      {"123abc A+B", {"123abc", "a", "b"}},
      {"!!! ", {}},
      {"", {}},
      {"\u00C9COLE \u00E9cole ecole", {"ecole", "ecole", "ecole"}},
      {"\uD55C", {"\u1112\u1161\u11AB"}},
      {"e\u0301\u0323 e\u0323\u0301", {"e", "e"}},
      {"mp4 1.5", {"mp4", "1", "5"}},
      {"\uFB01 \uFF21", {"\uFB01", "\uFF41"}},
      {"\u0415\u0449\u0451", {"\u0435\u0449\u0435"}},
  };
  for (const auto& c : cases) EXPECT_EQ(fold_text(c.text), c.words) << c.text;
  // Every ASCII character between letters folds as the character-by-character folding has it.
  std::string ascii;
  // Puts each of the 128 characters between an a and a B. Building the middle as a string of
  // length 1 keeps the zero character, which would end a C string.
  for (int c = 0; c < 0x80; ++c) ascii += "a" + std::string(1, char(c)) + "B";
  V by_char;
  for (auto& w : fold_text_with_sources(ascii)) by_char.push_back(w.word);
  EXPECT_EQ(fold_text(ascii), by_char);
  // 62 of the 128 are letters or digits and split nothing. The other 66 each make one cut, which
  // leaves 67 words.
  EXPECT_EQ(by_char.size(), 128u - 62u + 1u);  // letters and digits join their neighbours
  auto src = fold_text_with_sources("a caf\u00E9, e\u0301x");
  ASSERT_EQ(src.size(), 3u);
  EXPECT_EQ(src[1].word, "cafe");
  // Offsets count bytes of the original text, not of the folded word: café runs from 2 to 7, five
  // bytes, while its folded form has four.
  EXPECT_EQ(std::string("a caf\u00E9, e\u0301x").substr(src[1].begin, src[1].end - src[1].begin), "caf\u00E9");
  // A combining accent in the middle does not end a word: the third one starts at byte 9 and takes
  // in the x after the accent.
  EXPECT_EQ(std::string("a caf\u00E9, e\u0301x").substr(src[2].begin), "e\u0301x");
}

}  // namespace
}  // namespace larkspool
