/*
 * Tests the reading of annotations files along two paths, check_annotations_file on a parsed value
 * and read_annotations_text on the text itself, and expects the same outcome from both. Many tests
 * take the small valid file from base(), change one part and compare the complete sentence that
 * refusal() returns. Limits, wording and the order of the checks are therefore all fixed here:
 * moving one check before another changes which sentence a file with two faults gets.
 */
#include "core/annotations/annotations_file.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace larkspool {
namespace {

Json value(std::string_view text) { return parse_annotations_json(text); }

// Parsed anew at each call, so a test can change its copy freely. povs, contexts and produced are
// left out, and the file passes without them.
Json base() {
  return value(R"({"format": "larkspool-annotations", "version": 1,
    "source": {"platform": "twitch", "id": "123", "duration": 60},
    "transcript": {"segments": [{"start": 0, "end": 1, "text": "hi"}]},
    "chapters": [], "highlights": [], "cast": [], "activity": []})");
}

// Turns success into "" and a refusal into its message. Only Error is caught; an exception of
// another type reaches the test framework and fails the test.
std::string outcome(const std::function<AnnotationsFile()>& read) {
  try {
    read();
    return "";
  } catch (const Error& e) {
    return e.message();
  }
}

// The refusal's sentence, or "" when the file passed; reading its text with the lines handed
// over as they are parsed must come to the same.
std::string refusal(Json v) {
  // Written before v is moved into the check below, since nothing can be relied on in v
  // afterwards.
  const std::string text = write_json(v);
  // v is this function's own copy, so a test that calls refusal(f) can go on changing f.
  const std::string whole = outcome([&] { return check_annotations_file(std::move(v)); });
  // An EXPECT, because the ASSERT macros can't be used in a function that returns a value. The
  // text shown is cut to 300 characters, as a file at its limits can hold 200,000 lines.
  EXPECT_EQ(outcome([&] { return read_annotations_text(text); }), whole) << text.substr(0, 300);
  return whole;
}

Json copies(size_t n, const Json& element) {
  Json list = Json::array();
  for (size_t k = 0; k < n; ++k) list.push_back(element);
  return list;
}

// These four elements hold just enough to be read without failing, so a list of them at its limit
// passes and only its size can get the file refused.
const Json segment = value(R"({"start": 0, "end": 1, "text": "a"})");
const Json word = value(R"({"text": "a", "start": 0, "end": 1})");
const Json member = value(R"({"name": "N", "role": "guest"})");
const Json highlight = value(R"({"start": 0, "end": 1, "title": "t", "kind": "k"})");

// Each row can push one measure to any size n. The loop runs it at the limit and at one above,
// which catches a check that is off by one in either direction.
TEST(AnnotationsFile, EveryLimitPassesAtItsLimitAndFailsOneAbove) {
  using Fill = std::function<void(Json&, size_t)>;
  // `message` is the middle of the sentence; the loop adds the opening words and the full stop.
  const struct {
    std::string what;
    size_t limit;
    Fill fill;
    std::string message;
  } cases[] = {
      {"lines", 200'000, [](Json& f, size_t n) { f["transcript"]["segments"] = copies(n, segment); },
       "it has more than 200,000 lines"},
      {"chapters", 2'000, [](Json& f, size_t n) { f["chapters"] = copies(n, value(R"({"start":1,"title":"c"})")); },
       "it has more than 2,000 chapters"},
      {"highlights", 5'000, [](Json& f, size_t n) { f["highlights"] = copies(n, highlight); },
       "it has more than 5,000 highlights"},
      {"cast", 1'000, [](Json& f, size_t n) { f["cast"] = copies(n, member); },
       "it has more than 1,000 people in its cast"},
      {"activity", 10'000,
       [](Json& f, size_t n) { f["activity"] = copies(n, value(R"({"start":0,"end":1,"kind":"k"})")); },
       "it has more than 10,000 stretches of activity"},
      {"povs", 1'000, [](Json& f, size_t n) { f["povs"] = copies(n, Json::object()); },
       "it has more than 1,000 other points of view"},
      {"contexts", 100, [](Json& f, size_t n) { f["contexts"] = copies(n, "c"); }, "it has more than 100 contexts"},
      {"words", 2'000, [](Json& f, size_t n) { f["transcript"]["segments"][0]["words"] = copies(n, word); },
       "a line has more than 2,000 words"},
      {"people", 100,
       [](Json& f, size_t n) {
         // A copy is changed, since the shared `highlight` is const.
         Json h = highlight;
         h["cast"] = copies(n, "Ann");
         f["highlights"] = Json::array({h});
       },
       "a highlight names more than 100 people"},
      {"aliases", 100,
       [](Json& f, size_t n) {
         Json m = member;
         m["aliases"] = copies(n, "A");
         // The member with too many names is the second, so a check that stopped at the first
         // would be caught.
         f["cast"] = Json::array({member, m});
       },
       "a cast member has more than 100 other names"},
      {"characters", 10'000, [](Json& f, size_t n) { f["source"]["title"] = std::string(n, 'x'); },
       "a text in it is longer than 10,000 characters"},
      {"key characters", 10'000,
       [](Json& f, size_t n) {
         // The long text is a key here and not a value: keys are measured too. The inner braces
         // make an object with one pair.
         f["chapters"] = Json::array({Json{{std::string(n, 'k'), 1}}});
       },
       "a text in it is longer than 10,000 characters"},
  };
  for (const auto& c : cases) {
    // Two separate files, so that the fill above the limit doesn't build on the one at the limit.
    Json at = base(), above = base();
    c.fill(at, c.limit);
    c.fill(above, c.limit + 1);
    if (c.what == "key characters") {
      // A long key at the limit is read past as unknown, so the chapter lacks its fields.
      EXPECT_EQ(refusal(std::move(at)), "This isn't a Larkspool annotations file: missing field `start`.");
    } else {
      // Holds for the povs row too, whose elements are empty objects: a point of view without its
      // fields doesn't get the file refused.
      EXPECT_EQ(refusal(std::move(at)), "") << c.what;
    }
    EXPECT_EQ(refusal(std::move(above)), "This annotations file is too big: " + c.message + ".") << c.what;
  }
}

TEST(AnnotationsFile, CountsCharactersNotBytes) {
  Json f = base();
  std::string accented;
  // This character takes two bytes in UTF-8, so the title has 10,000 characters in 20,000 bytes
  // and would fail a limit counted in bytes.
  for (int k = 0; k < 10'000; ++k) accented += "\xC3\xA9";
  f["source"]["title"] = accented;
  AnnotationsFile read = check_annotations_file(f);
  EXPECT_EQ(read.source.title, accented);
  // One plain letter more makes 10,001 characters, one above the limit.
  f["source"]["title"] = accented + "e";
  EXPECT_EQ(refusal(f), "This annotations file is too big: a text in it is longer than 10,000 characters.");
}

// A record may also be written as an array with its members in order. The counts must find a list
// by its place there, not just by its key.
TEST(AnnotationsFile, PositionalFormsAreBoundedToo) {
  Json f = base();
  // The outer array is the transcript and its only element is `segments`, here one line above the
  // limit.
  f["transcript"] = Json::array({copies(200'001, segment)});
  EXPECT_EQ(refusal(f), "This annotations file is too big: it has more than 200,000 lines.");
  f = base();
  // A line as start, end, text and words: the 2,001 words are the fourth element.
  f["transcript"]["segments"] = Json::array({Json::array({0, 1, "a", copies(2'001, word)})});
  EXPECT_EQ(refusal(f), "This annotations file is too big: a line has more than 2,000 words.");
  f = base();
  // A cast member as name, aliases and role: the 101 aliases are the second element.
  f["cast"] = Json::array({Json::array({"N", copies(101, "A"), "guest"})});
  EXPECT_EQ(refusal(f), "This annotations file is too big: a cast member has more than 100 other names.");
}

// Many rows hold two or more faults at once, and the sentence expected shows which check comes
// first.
TEST(AnnotationsFile, ChecksRunInTheirOrder) {
  // Goes through refusal(), so each change is also tried on the file's text.
  auto with = [](std::function<void(Json&)> change) {
    Json f = base();
    change(f);
    return refusal(std::move(f));
  };
  const std::string long_text(10'001, 'x');
  // `got` is worked out while the table is built, so all the files have been read before the first
  // comparison at the end.
  const struct {
    std::string got, want;
  } cases[] = {
      // Format, then version.
      {refusal(value("[1]")), "This isn't a Larkspool annotations file: its format is null."},
      {refusal(value("{}")), "This isn't a Larkspool annotations file: its format is null."},
      {with([](Json& f) {
         // Both format and version are wrong, and only the format is reported.
         f.erase("format");
         f["version"] = 2;
       }),
       "This isn't a Larkspool annotations file: its format is null."},
      {with([](Json& f) { f["format"] = 5; }), "This isn't a Larkspool annotations file: its format is 5."},
      // The members of a value shown in key order, whatever the order written.
      {with([](Json& f) { f["format"] = parse_json(R"({"b":1,"a":[{"d":1,"c":2}]})").root; }),
       R"(This isn't a Larkspool annotations file: its format is {"a":[{"c":2,"d":1}],"b":1}.)"},
      {with([](Json& f) { f["version"] = parse_json(R"({"b":1,"a":2})").root; }),
       R"(This isn't a Larkspool annotations file: version {"a":2,"b":1} isn't 1.)"},
      {with([](Json& f) { f["format"] = "Larkspool-annotations"; }),
       "This isn't a Larkspool annotations file: its format is \"Larkspool-annotations\"."},
      {with([](Json& f) { f.erase("version"); }), "This isn't a Larkspool annotations file: version none isn't 1."},
      {with([](Json& f) { f["version"] = 1.0; }), "This isn't a Larkspool annotations file: version 1.0 isn't 1."},
      {with([](Json& f) { f["version"] = "1"; }), "This isn't a Larkspool annotations file: version \"1\" isn't 1."},
      {with([](Json& f) { f["version"] = -1; }), "This isn't a Larkspool annotations file: version -1 isn't 1."},
      {with([](Json& f) {
         // The chapters are above their limit of 2,000 as well, but the version is reported:
         // nothing is counted until format and version hold.
         f["version"] = 2;
         f["chapters"] = copies(2'001, 1);
       }),
       "This isn't a Larkspool annotations file: version 2 isn't 1."},
      // Counts, then counts per item, then text lengths, then reading.
      {with([&](Json& f) {
         // Three limits are broken: 200,001 lines, 2,001 words in the first line and a title of
         // 10,001 characters. The count of the whole list is reported.
         f["transcript"]["segments"] = copies(200'001, segment);
         f["transcript"]["segments"][0]["words"] = copies(2'001, word);
         f["source"]["title"] = long_text;
       }),
       "This annotations file is too big: it has more than 200,000 lines."},
      {with([&](Json& f) {
         // With the number of lines in range, the words of a line come next, still before the long
         // title.
         f["transcript"]["segments"][0]["words"] = copies(2'001, word);
         f["source"]["title"] = long_text;
       }),
       "This annotations file is too big: a line has more than 2,000 words."},
      {with([&](Json& f) {
         // chapters would fail when read, as an object isn't a list, yet the title is reported:
         // text lengths are checked before any reading.
         f["source"]["title"] = long_text;
         f["chapters"] = Json::object();
       }),
       "This annotations file is too big: a text in it is longer than 10,000 characters."},
      // A list given as an object passes the counts and fails when read, before the
      // required members are looked at.
      {with([](Json& f) {
         // A bare number above the limit of 2,000 isn't taken for a count. It fails for its type,
         // and before the missing cast is noticed.
         f["chapters"] = 3'000;
         f.erase("cast");
       }),
       "This isn't a Larkspool annotations file: invalid type: integer `3000`, expected a sequence."},
      {with([](Json& f) {
         // 3,000 members are more than the 2,000 chapters allowed, but an object isn't counted as
         // a list, so the type is what gets reported.
         f["chapters"] = Json::object();
         for (int k = 0; k < 3'000; ++k) f["chapters"][std::to_string(k)] = k;
       }),
       "This isn't a Larkspool annotations file: invalid type: map, expected a sequence."},
      // Of two members that fail, the one whose key sorts first.
      {with([](Json& f) {
         // base() writes chapters before activity, so this outcome can't come from the order in
         // the file: "activity" sorts before "chapters".
         f["chapters"] = 1;
         f["activity"] = "x";
       }),
       "This isn't a Larkspool annotations file: invalid type: string \"x\", expected a sequence."},
      {with([](Json& f) { f.erase("cast"); }), "This isn't a Larkspool annotations file: missing field `cast`."},
      {with([](Json& f) {
         // Both are required and `source` is named. It comes first in key order and in the record
         // alike, so this row doesn't tell the two orders apart.
         f.erase("transcript");
         f.erase("source");
       }),
       "This isn't a Larkspool annotations file: missing field `source`."},
      {with([](Json& f) {
         // platform and id are both missing. `platform` is named although "id" sorts first, so
         // missing members go by the record's order, unlike members that fail to read.
         f["source"] = Json{{"duration", 1}};
       }),
       "This isn't a Larkspool annotations file: missing field `platform`."},
      {with([](Json& f) { f["source"]["duration"] = "60"; }),
       "This isn't a Larkspool annotations file: invalid type: string \"60\", expected f64."},
      {with([](Json& f) {
         // Four elements end at title, before the required duration. Five are enough, as
         // ReadsTheWholeRecord shows, though the message speaks of 6.
         f["source"] = Json::array({"kick", "a", nullptr, nullptr});
       }),
       "This isn't a Larkspool annotations file: invalid length 4, expected struct Source with 6 elements."},
      {with([](Json& f) {
         // The record has six members, so the seventh element is one too many.
         f["source"] = Json::array({"kick", "a", nullptr, nullptr, 1, nullptr, 7});
       }),
       "This isn't a Larkspool annotations file: invalid length 7, expected fewer elements in array."},
      {with([](Json& f) { f["source"] = "kick"; }),
       "This isn't a Larkspool annotations file: invalid type: string \"kick\", expected struct Source."},
      {with([](Json& f) { f["transcript"] = Json::array(); }),
       "This isn't a Larkspool annotations file: invalid length 0, expected struct Transcript with 1 element."},
      {with([](Json& f) { f["transcript"] = 3; }),
       "This isn't a Larkspool annotations file: invalid type: integer `3`, expected struct Transcript."},
  };
  for (const auto& c : cases) EXPECT_EQ(c.got, c.want);
}

// Reads one file full of oddities that must be tolerated, then one made of positional forms.
TEST(AnnotationsFile, ReadsTheWholeRecord) {
  // Kept as text because a parsed value can't hold `version` twice; the last one counts, or the 2
  // would be refused. Unknown members such as extra, other and more are passed over, and povs,
  // which isn't a list, reads as empty.
  const std::string text = R"({"version": 2, "format": "larkspool-annotations", "version": 1, "extra": {"x": 1},
    "source": {"platform": "Kick", "id": " a ", "channel": null, "duration": 12, "other": 1,
               "recorded_at": "2024-01-01T00:00:00.5Z"},
    "produced": {"by": ["x", 1.5], "z": null},
    "transcript": {"segments": [[1, 2, "a"]], "more": 1},
    "chapters": [{"start": 1, "title": "c"}], "highlights": [], "cast": [], "activity": [],
    "povs": "none", "contexts": [" a ", "a"]})";
  AnnotationsFile f = check_annotations_file(parse_annotations_json(text));
  EXPECT_EQ(f.format, "larkspool-annotations");
  EXPECT_EQ(f.version, 1u);
  // "Kick" and " a " come back as written: reading the source neither trims nor changes case.
  EXPECT_EQ(f.source, (Source{"Kick", " a ", std::nullopt, std::nullopt, 12, "2024-01-01T00:00:00.5Z"}));
  ASSERT_TRUE(f.produced);
  EXPECT_EQ(write_json(*f.produced), R"({"by":["x",1.5],"z":null})");
  // The line was given as [1, 2, "a"]; the words and speaker it lacks stay empty.
  EXPECT_EQ(f.transcript.segments, (std::vector<AnnotatedSegment>{{1, 2, "a", {}, std::nullopt}}));
  EXPECT_EQ(f.chapters.size(), 1u);
  EXPECT_TRUE(f.povs.empty());
  // " a " and "a" end as a single "a": contexts are trimmed and repeats dropped.
  EXPECT_EQ(f.contexts, (std::vector<std::string>{"a"}));

  Json plain = base();
  // A null counts as absent, so f.produced is empty below.
  plain["produced"] = nullptr;
  // Five of the six members by position: title is null and recorded_at is left off, and both read
  // as none.
  plain["source"] = Json::array({"kick", "a", "chan", nullptr, 1.5});
  // The inner array is an empty `segments`; an outer array with nothing in it would be refused.
  plain["transcript"] = Json::array({Json::array()});
  f = check_annotations_file(plain);
  EXPECT_FALSE(f.produced);
  EXPECT_EQ(f.source, (Source{"kick", "a", "chan", std::nullopt, 1.5, std::nullopt}));
  EXPECT_TRUE(f.transcript.segments.empty());
  EXPECT_TRUE(f.contexts.empty());
}

// Texts whose lines the parsed value would not show as written: repeated keys, the
// positional transcript, a line that fails beside other members that fail.
TEST(AnnotationsFile, ReadingTheTextAgreesWithTheWholeValue) {
  // Left open on purpose: it ends with a comma, and each row's `rest` adds chapters, the
  // transcript and the closing brace.
  const std::string head = R"({"format": "larkspool-annotations", "version": 1,
    "source": {"platform": "twitch", "id": "1", "duration": 60}, "highlights": [], "cast": [], "activity": [], )";
  // One character above the limit, used both in a transcript that counts and in one that is
  // replaced later.
  const std::string long_text(10'001, 'x');
  // The first two rows pass because a later `segments` or `transcript` replaces one with a bad
  // line or a text that is too long, so a line's failure can't be final while the text is still
  // being read. In the third and fourth, the later value is the faulty one and the good line
  // before it doesn't help. With chapters 1 and a bad line, chapters is reported. Of two bad
  // lines, the first is.
  const struct {
    std::string rest, want;
  } cases[] = {
      {R"("chapters": [], "transcript": {"segments": [{"start": 0}], "segments": [[0, 1, "a"]]}})", ""},
      {R"("chapters": [], "transcript": {"segments": [[0, 1, ")" + long_text + R"("]]}, "transcript": [[]]})", ""},
      {R"("chapters": [], "transcript": {"segments": [[0, 1, "a"]]}, "transcript": {"more": 1}})",
       "This isn't a Larkspool annotations file: missing field `segments`."},
      {R"("chapters": [], "transcript": {"segments": [[0, 1, "a"]], "segments": "none"}})",
       "This isn't a Larkspool annotations file: invalid type: string \"none\", expected a sequence."},
      {R"("chapters": [], "transcript": [[[0, 1, ")" + long_text + R"("]]]})",
       "This annotations file is too big: a text in it is longer than 10,000 characters."},
      {R"("chapters": 1, "transcript": {"segments": [{"start": 0}]}})",
       "This isn't a Larkspool annotations file: invalid type: integer `1`, expected a sequence."},
      {R"("chapters": [], "transcript": {"segments": [[0, 1, "a"], {"start": 0}, 5]}})",
       "This isn't a Larkspool annotations file: missing field `end`."},
      {R"("chapters": [], "transcript": {"segments": [[0, 1, "a"] 5]}})",
       "This isn't a Larkspool annotations file: it isn't JSON."},
  };
  for (const auto& c : cases) {
    const std::string text = head + c.rest;
    EXPECT_EQ(outcome([&] { return read_annotations_text(text); }), c.want) << c.rest.substr(0, 120);
    // The row that isn't JSON is left out, as it has no parsed value to check.
    if (c.want != "This isn't a Larkspool annotations file: it isn't JSON.")
      EXPECT_EQ(outcome([&] { return check_annotations_file(parse_annotations_json(text)); }), c.want);
  }
  // Three levels of arrays: the transcript, its segments, then each line. Both lines must arrive,
  // and in their order.
  const AnnotationsFile f =
      read_annotations_text(head + R"("chapters": [], "transcript": [[[0, 1, "a"], [1, 2, "b"]]]})");
  EXPECT_EQ(f.transcript.segments,
            (std::vector<AnnotatedSegment>{{0, 1, "a", {}, std::nullopt}, {1, 2, "b", {}, std::nullopt}}));
}

TEST(AnnotationsFile, GroupsDigitsByThree) {
  // 100 and 200000 begin with a full group of three, where a misplaced comma would come out in
  // front; 2000 and 1234567890 begin with a single digit.
  const std::pair<uint64_t, std::string> cases[] = {{0, "0"},
                                                    {100, "100"},
                                                    {2000, "2,000"},
                                                    {200000, "200,000"},
                                                    {2000000, "2,000,000"},
                                                    {1234567890, "1,234,567,890"}};
  for (const auto& [n, text] : cases) EXPECT_EQ(group_digits(n), text);
}

}  // namespace
}  // namespace larkspool
