/*
 * Checks the reading of Twitch chat from the single comment up to a slice of pages.
 * read_twitch_comment turns a JSON node into a message, given an offset to subtract and the cheer
 * words that mark tips. fetch_twitch_chat reads one slice page by page and sends reports, each
 * with messages and the position to resume from. load_cheer_prefixes adds the site's words to the
 * built-in ones and falls back to those when the request fails.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "core/chat/tests/twitch_fake.h"
#include "core/chat/twitch_chat.h"
#include "core/rows/chat.h"
#include "tests/support/library.h"

using namespace larkspool;
using namespace larkspool::testing;

namespace {

// A null author leaves the commenter out altogether, while the colour is put in as given. The
// offset is always 12.5.
Json node_of_fragments(Json fragments, Json author = "Foo", Json color = "#A1b2C3") {
  Json node = {{"id", "c1"}, {"contentOffsetSeconds", 12.5}, {"message", {{"fragments", fragments}}}};
  if (!author.is_null()) node["commenter"] = {{"displayName", author}};
  node["message"]["userColor"] = color;
  return node;
}

ChatMessage read_text(const std::string& text, const std::string& author = "Foo") {
  auto c =
      read_twitch_comment(node_of_fragments(Json::array({{{"text", text}}}), author), 0, built_in_cheer_prefixes());
  // EXPECT and not ASSERT, since ASSERT needs a function that returns void. The blank message
  // returned on failure lets the caller go on without reading an empty optional.
  EXPECT_TRUE(c);
  return c ? c->message : ChatMessage{};
}

TEST(TwitchComment, KindsComeFromTheAnnouncementsAndTheCheerWords) {
  struct Case {
    std::string author, text;
    ChatKind kind;
    std::optional<double> amount;
  };
  // An announcement counts when it starts with the author's own name, in any case, so Foo writing
  // about Bar stays a message. Subs carry the tier as amount, with Prime as 1, and gifts the
  // number given, with "1,000" read as 1000. Cheers are whole words ending in a number and are
  // added up: 100 + 50 = 150.
  const std::vector<Case> cases = {
      {"Foo", "foo subscribed at Tier 2. They've subscribed for 3 months!", ChatKind::Sub, 2},
      {"Foo", "Foo subscribed with Prime.", ChatKind::Sub, 1},
      {"Foo", "Foo is gifting 1,000 Tier 1 Subs to Bar's community!", ChatKind::Gift, 1000},
      {"Foo", "Foo gifted a Tier 1 sub to Bar!", ChatKind::Gift, 1},
      {"Foo", "Bar subscribed at Tier 1", ChatKind::Message, std::nullopt},
      {"Foo", "Cheer100 nice cheer50", ChatKind::Tip, 150},
      {"Foo", "CHEER5", ChatKind::Tip, 5},
      {"Foo", "cheer100cheer100", ChatKind::Message, std::nullopt},
      {"Foo", "Cheer", ChatKind::Message, std::nullopt},
  };
  for (const Case& c : cases) {
    ChatMessage m = read_text(c.text, c.author);
    EXPECT_EQ(m.kind, c.kind) << c.text;
    EXPECT_EQ(m.amount, c.amount) << c.text;
  }
}

TEST(TwitchComment, FragmentsAuthorColourAndTimes) {
  // Emote ids with a hyphen or without characters make no link, so those fragments stay text and
  // join their neighbours: " a-b" and "!" become one part.
  Json fragments = Json::array({{{"text", "hi "}},
                                {{"text", "Kappa"}, {"emote", {{"emoteID", "25_b"}}}},
                                {{"text", " a-b"}, {"emote", {{"emoteID", "1-2"}}}},
                                {{"text", "!"}, {"emote", {{"emoteID", ""}}}}});
  Json node = node_of_fragments(fragments);
  node["createdAt"] = "1970-01-01T00:01:00Z";
  auto c = read_twitch_comment(node, 2.5, built_in_cheer_prefixes());
  ASSERT_TRUE(c);
  EXPECT_EQ(c->id, "c1");
  // The offset given is taken off the comment's time: 12.5 - 2.5 = 10.
  EXPECT_EQ(c->message.time, 10);
  EXPECT_EQ(c->message.sent_at, 60);
  EXPECT_EQ(c->message.author, "Foo");
  EXPECT_EQ(c->message.color, "#A1b2C3");
  EXPECT_EQ(c->message.parts,
            (std::vector<ChatPart>{
                ChatText{"hi "}, ChatEmote{"Kappa", "https://static-cdn.jtvnw.net/emoticons/v2/25_b/default/dark/1.0"},
                ChatText{" a-b!"}}));

  // No commenter gives "?", and a colour of three digits is dropped. A comment without fragments
  // is still a comment.
  auto bare = read_twitch_comment(node_of_fragments(Json::array(), nullptr, "#FFF"), 0, {});
  ASSERT_TRUE(bare);
  EXPECT_EQ(bare->message.author, "?");
  EXPECT_EQ(bare->message.color, std::nullopt);
  // An id that is a number or an offset that is text makes the whole node unreadable.
  EXPECT_FALSE(read_twitch_comment({{"id", 5}, {"contentOffsetSeconds", 1}}, 0, {}));
  EXPECT_FALSE(read_twitch_comment({{"id", "x"}, {"contentOffsetSeconds", "1"}}, 0, {}));
}

struct TwitchSlice : ::testing::Test, ChatFakes {
  TwitchFake site{https};
  // The chat ends at 20 s, so with two slices the first one covers the times below 10.
  TwitchVideo video{"42", 0, 20.0, std::nullopt, built_in_cheer_prefixes()};
  CancelFlag stop = new_cancel_flag();

  std::vector<SliceReport> read(size_t index, size_t count, double position) {
    auto [sender, receiver] = channel<SliceReport>();
    // Runs on this thread to its end, and the reports wait in the channel until then. If it
    // throws, the error leaves read() and the reports are lost.
    fetch_twitch_chat(net, video, SliceRun{std::move(sender), index, count, position, stop});
    std::vector<SliceReport> out;
    while (auto r = receiver.try_recv()) out.push_back(std::move(*r));
    return out;
  }
};

TEST_F(TwitchSlice, ReadsItsWindowOncePageByPageHoldingBackTheNextOffsetsSecond) {
  int n = 0;
  for (double t : {0.5, 1.2, 1.7, 1.9, 2.0, 9.9, 10.0, 15.0})
    site.comments.push_back(twitch_node("c" + std::to_string(n++), t, "Foo", "m" + std::to_string(t)));
  std::vector<SliceReport> reports = read(0, 2, 0);
  // The first page holds 0.5, 1.2 and 1.7. Second 1 may go on, so only 0.5 is reported and 1 is
  // asked next. That page ends at 1.9, still in second 1, so the reader steps on to 2. The third
  // page reaches 10.0 and ends the slice.
  EXPECT_EQ(site.asked_offsets(), (std::vector<int64_t>{0, 1, 2}));
  std::vector<double> positions, times;
  for (const SliceReport& r : reports) {
    positions.push_back(r.position);
    for (const ChatMessage& m : r.messages) {
      times.push_back(m.time);
      // A resumed slice asks from its position on, so a comment at or past it would be stored
      // twice.
      EXPECT_LT(std::floor(m.time), r.position) << m.time;  // never ahead of its report
    }
  }
  EXPECT_EQ(positions, (std::vector<double>{1, 2, twitch_slice_done}));
  EXPECT_EQ(times, (std::vector<double>{0.5, 1.2, 1.7, 1.9, 2.0, 9.9}));  // 10 is the next slice's
  EXPECT_EQ(reports.back().fraction, 1);
  EXPECT_FALSE(is_set(stop));
}

TEST_F(TwitchSlice, TheLastSliceWithoutAnEndTakesEverythingFromItsStart) {
  // Without a duration there is no end to cut at, so even the comment at 9000 s belongs to the
  // slice.
  video.duration = std::nullopt;
  site.page_size = 100;
  for (double t : {3.0, 400.0, 9000.0}) site.comments.push_back(twitch_node("c" + std::to_string(t), t, "Foo", "x"));
  // Starting at 3 includes the comment at exactly 3.0.
  std::vector<SliceReport> reports = read(0, 1, 3);
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_EQ(reports[0].messages.size(), 3u);
  EXPECT_EQ(reports[0].position, twitch_slice_done);
}

TEST_F(TwitchSlice, AFinishedSliceAsksNothing) {
  EXPECT_TRUE(read(0, 1, twitch_slice_done).empty());
  EXPECT_TRUE(https.requests().empty());
}

TEST_F(TwitchSlice, AMissingVideoFailsTheSliceAndStopsTheOthers) {
  site.video = nullptr;
  EXPECT_EQ(error_of([&] { read(0, 1, 0); }), "Twitch says this VOD doesn't exist. It may have been deleted.");
  // The slices share this flag, so one that fails keeps the others from going on for nothing.
  EXPECT_TRUE(is_set(stop));
}

TEST(CheerPrefixes, TheSitesWordsJoinTheBuiltInOnes) {
  ChatFakes fakes;
  TwitchFake site{fakes.https};
  site.cheer_groups = Json::array({{{"nodes", Json::array({{{"prefix", "MyCheer"}}, {{"prefix", "bad-one"}}})}}});
  CheerPrefixes prefixes = load_cheer_prefixes(fakes.net, "42", new_cancel_flag());
  EXPECT_TRUE(prefixes.contains("mycheer"));
  EXPECT_FALSE(prefixes.contains("bad-one"));
  // The 36 built-in words and "mycheer", kept in lower case; "bad-one" is refused for its hyphen.
  EXPECT_EQ(prefixes.size(), 37u);
  auto c = read_twitch_comment(node_of_fragments(Json::array({{{"text", "MyCheer7"}}})), 0, prefixes);
  EXPECT_EQ(c->message.amount, 7);
}

TEST(CheerPrefixes, AFailedRequestLeavesTheBuiltInWords) {
  ChatFakes fakes;
  fakes.https.route("POST", "/gql", [](const FakeRequest&) { return FakeResponse::text("no", 404); });
  CheerPrefixes prefixes;
  const std::string log = stderr_of([&] { prefixes = load_cheer_prefixes(fakes.net, "42", new_cancel_flag()); });
  // Cheer words only refine how messages are sorted, so losing them gives a log line and not an
  // error.
  EXPECT_EQ(prefixes, built_in_cheer_prefixes());
  EXPECT_EQ(prefixes.size(), 36u);
  EXPECT_EQ(log, "Twitch's cheermotes: gql.twitch.tv answered 404 when asked for the chat.; using the built-in list\n");
}

TEST(TwitchQueries, AreTheSitesTexts) {
  // The lengths catch a character added to or lost from the query texts.
  EXPECT_EQ(twitch_comments_query.size(), 275u);
  EXPECT_EQ(twitch_cheer_query.size(), 147u);
}

}  // namespace
