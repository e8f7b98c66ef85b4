/*
 * Checks how the parts of an annotations file are read from JSON that is already parsed. Two
 * manners of reading are told apart. The strict readers, such as those for segments, words,
 * chapters, highlights and activities, throw a JsonError at the first thing that doesn't fit, with
 * an exact text. The lenient ones, for accounts, povs and contexts, drop what they can't use and
 * go on. A cast member mixes both: name, role and aliases are strict, while player, account and
 * streamer are lenient.
 */
#include "core/annotations/items.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace larkspool {
namespace {

// Of a repeated key the last value is kept at parsing, so the readers see each key once.
Json value(std::string_view text) { return parse_json_value(text, RepeatedKeys::last_wins); }

// The reader's refusal text, or "" when it read.
template <class Read>
std::string refusal(Read read, std::string_view text) {
  try {
    read(value(text));
    return "";
  } catch (const JsonError& e) {
    EXPECT_EQ(e.pos().line, 0) << "a parsed value has no positions";
    return e.message();
  }
}

// A record may be an object or an array with its fields in order, and one list may mix the two.
// Unknown keys are ignored, and a field that is left out takes its default.
TEST(AnnotationItems, StrictRecordsReadTheirFieldsAndDefaults) {
  auto lines = read_segment_list(value(R"([
    {"start": 1, "end": 2.5, "text": "hi", "other": [1]},
    {"text": "yo", "end": 4, "start": 3, "speaker": "Ann",
     "words": [{"text": "yo", "start": 3, "end": 3.5}, ["there", 3.5, 4]]},
    [5, 6, "pos", [], null]])"));
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0], (AnnotatedSegment{1, 2.5, "hi", {}, std::nullopt}));
  EXPECT_EQ(lines[1], (AnnotatedSegment{3, 4, "yo", {{"yo", 3, 3.5}, {"there", 3.5, 4}}, "Ann"}));
  // In the array form an optional field can be null, as the speaker is here, and reads as absent.
  EXPECT_EQ(lines[2], (AnnotatedSegment{5, 6, "pos", {}, std::nullopt}));

  // The title keeps its outer spaces: this reader doesn't trim. An icon of null and an icon left
  // out read the same.
  EXPECT_EQ(read_chapter_list(value(R"([{"start": 1, "title": " T "}, {"start": 2, "title": "U", "icon": null},
                                        [3, "V", "🎉"]])")),
            (std::vector<AnnotatedChapter>{{1, " T ", std::nullopt}, {2, "U", std::nullopt}, {3, "V", "🎉"}}));
  EXPECT_EQ(read_highlight_list(value(R"([{"start": 1, "end": 2, "title": "t", "kind": "any"},
                                          [3, 4, "u", "k", "why", ["Ann", "Bo"]]])")),
            (std::vector<Highlight>{{1, 2, "t", "any", "", {}}, {3, 4, "u", "k", "why", {"Ann", "Bo"}}}));
  // Times are taken as they are, even below zero. The array form may stop before the name, since
  // that is an optional last field.
  EXPECT_EQ(read_activity_list(value(R"([{"start": -1, "end": 1e3, "kind": "game", "name": "Chess"},
                                         [0, 1, "talk"]])")),
            (std::vector<Activity>{{-1, 1000, "game", "Chess"}, {0, 1, "talk", std::nullopt}}));
  EXPECT_TRUE(read_word_list(value("[]")).empty());
}

TEST(AnnotationItems, StrictRefusalsInTheReadersWords) {
  using Reader = std::function<void(const Json&)>;
  const Reader segments = [](const Json& v) { read_segment_list(v); };
  const Reader words = [](const Json& v) { read_word_list(v); };
  const Reader chapters = [](const Json& v) { read_chapter_list(v); };
  const Reader highlights = [](const Json& v) { read_highlight_list(v); };
  const Reader cast = [](const Json& v) { read_cast_list(v); };
  const Reader activity = [](const Json& v) { read_activity_list(v); };
  // Leaving out a field with a default is fine, but a wrong type or a null for words or why is
  // refused. A short array is refused with the place of the first required element it lacks:
  // ["Ann"] says 2 rather than 1, because the aliases in second place may be left out but the role
  // in third may not. Among wrong types the key order decides: with a bad icon and a bad title,
  // the icon's 2 is named. A wrong type is named before a required field that is absent.
  const struct {
    const Reader& read;
    std::string text, want;
  } cases[] = {
      {segments, R"([{"start":1,"end":2,"text":"a","words":null}])", "invalid type: null, expected a sequence"},
      {segments, R"([{"start":1,"end":2,"text":"a","speaker":5}])", "invalid type: integer `5`, expected a string"},
      {segments, R"([{"start":"1","end":2,"text":"a"}])", "invalid type: string \"1\", expected f64"},
      {segments, R"({"start":1})", "invalid type: map, expected a sequence"},
      {words, R"([["a", 1]])", "invalid length 2, expected struct Word with 3 elements"},
      {words, R"([["a", 1, 2, 3]])", "invalid length 4, expected fewer elements in array"},
      {words, R"(["a"])", "invalid type: string \"a\", expected struct Word"},
      {words, R"([{"text":"a","start":1,"end":2}, 7])", "invalid type: integer `7`, expected struct Word"},
      // The key that sorts first decides; the required fields come last, in field order.
      {chapters, R"([{"title": 5}])", "invalid type: integer `5`, expected a string"},
      {chapters, R"([{"icon": "x"}])", "missing field `start`"},
      {chapters, R"([{"start": 1, "title": false, "icon": 2}])", "invalid type: integer `2`, expected a string"},
      {highlights, R"([{"start":1,"end":2,"title":"t","kind":"k","why":null}])",
       "invalid type: null, expected a string"},
      {highlights, R"([{"start":1,"end":2,"title":"t","kind":"k","cast":["a", 1]}])",
       "invalid type: integer `1`, expected a string"},
      {highlights, R"([[1, 2, "t"]])", "invalid length 3, expected struct Highlight with 6 elements"},
      {cast, R"([{"name": "Ann"}])", "missing field `role`"},
      {cast, R"([["Ann"]])", "invalid length 2, expected struct CastMember with 6 elements"},
      {cast, R"([{"name":"Ann","role":"host","aliases":"A"}])", "invalid type: string \"A\", expected a sequence"},
      {activity, R"([{"start":1,"end":2}])", "missing field `kind`"},
      {activity, R"([true])", "invalid type: boolean `true`, expected struct Activity"},
  };
  for (const auto& c : cases) EXPECT_EQ(refusal(c.read, c.text), c.want) << c.text;
}

// The first start, "no", would be refused if it were read. The record reads because the later 4
// has taken its place.
TEST(AnnotationItems, ARepeatedKeyTakesItsLastValue) {
  EXPECT_EQ(read_chapter_list(value(R"([{"start": "no", "title": "A", "start": 4, "title": "B"}])")),
            (std::vector<AnnotatedChapter>{{4, "B", std::nullopt}}));
}

TEST(AnnotationItems, CastMembersLenientFields) {
  // Builds a one-member list from the two required fields plus the ones given. The comma is added
  // only when there are some, since JSON allows none before the closing brace.
  auto member = [](std::string_view fields) {
    auto list = read_cast_list(value(std::string(R"([{"name":"N","role":"guest")") + (fields.empty() ? "" : ",") +
                                     std::string(fields) + "}]"));
    return list.at(0);
  };
  EXPECT_EQ(member(""), (CastMember{"N", {}, "guest", {}, {}, {}}));
  EXPECT_EQ(member(R"("player": "  ")").player, std::nullopt);
  // The no-break space is trimmed along with the ordinary one.
  EXPECT_EQ(member(R"("player": "\u00a0Pat ")").player, "Pat");
  // Wrong types in these three fields read as absent and the member is kept, whereas aliases of a
  // wrong type refuse the whole list.
  EXPECT_EQ(member(R"("player": 5, "account": [1], "streamer": null)"), (CastMember{"N", {}, "guest", {}, {}, {}}));
  EXPECT_EQ(member(R"("streamer": " abc-1 ")").streamer, "abc-1");
  // A capital makes the streamer id unusable; it is dropped, not lower-cased.
  EXPECT_EQ(member(R"("streamer": "Abc")").streamer, std::nullopt);
  // 64 characters is the longest streamer id that is kept; one more and the field reads as absent.
  EXPECT_EQ(member("\"streamer\": \"" + std::string(64, 'a') + "\"").streamer, std::string(64, 'a'));
  EXPECT_EQ(member("\"streamer\": \"" + std::string(65, 'a') + "\"").streamer, std::nullopt);
  EXPECT_EQ(member(R"("account": {"platform": " YouTube ", "login": "@Some.one"})").account,
            (Account{"youtube", "@Some.one"}));
  EXPECT_EQ(member(R"("aliases": ["A", "B"])").aliases, (std::vector<std::string>{"A", "B"}));
}

// The platform is trimmed and lower-cased, while the login is trimmed but keeps its capitals. A
// leading @ is kept for YouTube, where something must follow it, and makes a Twitch login
// unusable. Anything unusable gives no account rather than an error.
TEST(AnnotationItems, AccountsAreKeptOnlyWhenUsable) {
  const struct {
    std::string text;
    std::optional<Account> want;
  } cases[] = {
      {R"({"platform": " YouTube ", "login": " @a_b-c.d "})", Account{"youtube", "@a_b-c.d"}},
      {R"({"platform": "twitch", "login": "@a"})", std::nullopt},
      {R"({"platform": "kick", "login": "..."})", std::nullopt},
      {R"({"platform": "youtube", "login": "@"})", std::nullopt},
      {R"({"platform": "local", "login": "a"})", std::nullopt},
      {R"({"platform": "kick", "login": "a b"})", std::nullopt},
      {R"({"platform": "KICK", "login": "Ab9"})", Account{"kick", "Ab9"}},
      {R"({"platform": "kick"})", std::nullopt},
      {R"({"platform": "kick", "login": 5})", std::nullopt},
      {R"(["twitch", "a"])", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(read_account(value(c.text)), c.want) << c.text;
}

TEST(AnnotationItems, PovsDropWhatTheyCannotUse) {
  const std::string good =
      R"({"player":" P ","account":{"platform":"twitch","login":"p"},"video":{"platform":" Kick ","id":" a-B_9 "},)"
      R"("start":" 2024-01-02T03:04:05Z ","duration":60})";
  // Copies the good pov and replaces one field, so each bad case differs from it in a single place
  // and nothing else can be the cause.
  auto with = [&](std::string_view key, std::string_view json) {
    Json v = value(good);
    v[std::string(key)] = value(json);
    return v;
  };
  // The player, the video's platform and id, and the start are trimmed. The id keeps its capitals,
  // while the platform is lower-cased.
  EXPECT_EQ(read_pov(value(good)), (Pov{"P", {"twitch", "p"}, {"kick", "a-B_9"}, "2024-01-02T03:04:05Z", 60}));
  for (const Json& bad :
       {with("duration", "0"), with("duration", "-1"), with("duration", "\"1\""), with("start", "\"yesterday\""),
        with("video", R"({"platform":"kick","id":"a.b"})"), with("video", R"({"platform":"vimeo","id":"a"})"),
        with("player", "\" \""), with("account", R"({"platform":"local","login":"a"})"), value("[1]")})
    EXPECT_EQ(read_pov(bad), std::nullopt) << write_json(bad);
  // `with` can replace a field but not remove one, so the absent duration needs a copy of its own.
  Json no_duration = value(good);
  no_duration.erase("duration");
  EXPECT_EQ(read_pov(no_duration), std::nullopt);

  // The first and third povs are unusable. The second and fourth must come through in their order,
  // P and then Q.
  Json list = Json::array({with("duration", "0"), value(good), with("start", "\"x\""), with("player", "\"Q\"")});
  auto povs = read_pov_list(list);
  ASSERT_EQ(povs.size(), 2u);
  EXPECT_EQ(povs[0].player, "P");
  EXPECT_EQ(povs[1].player, "Q");
  // A value that isn't a list gives no povs, the same as an empty list.
  for (std::string_view other : {"{}", "\"x\"", "null", "[]"}) EXPECT_TRUE(read_pov_list(value(other)).empty());
}

TEST(AnnotationItems, ContextsAreDistinctTrimmedSlugs) {
  // " b " is trimmed before it is judged, and the second "a" is dropped as a duplicate. The blank
  // text, the text with a space and the number are skipped without refusing the rest.
  EXPECT_EQ(read_context_list(value(R"(["a", "A", "a", " b ", "x y", "", 5, "a-1_z"])")),
            (std::vector<std::string>{"a", "b", "a-1_z"}));
  EXPECT_TRUE(read_context_list(value(R"({"a": 1})")).empty());
  EXPECT_TRUE(read_context_list(value("null")).empty());
}

// A slug starts with a lower-case letter or a digit; '-' and '_' may only follow.
TEST(AnnotationItems, IdSlugs) {
  for (std::string_view yes : {"a", "0", "a-b_c", "9z"}) EXPECT_TRUE(is_id_slug(yes)) << yes;
  for (std::string_view no : {"", "-a", "_a", "aB", "a b", "é", "a.b"}) EXPECT_FALSE(is_id_slug(no)) << no;
}

}  // namespace
}  // namespace larkspool
