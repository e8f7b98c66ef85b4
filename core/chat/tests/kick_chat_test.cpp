/*
 * Checks the reading of single Kick messages, then runs one slice at a time against the Kick fake.
 * A slice walks from its end back to its start, so messages arrive newest first. Cursors and
 * positions are in microseconds of Unix time, while the times of stored messages are seconds from
 * the VOD's start.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/chat/kick_chat.h"
#include "core/chat/tests/kick_fake.h"

using namespace larkspool;
using namespace larkspool::testing;

namespace {

// ASSERT can't be used in a function that returns a value, so an unreadable message is reported as
// a failure and an empty one is handed back.
ChatMessage read(const std::string& author, const std::string& content) {
  auto r = read_kick_message(kick_message("m1", 100, author, content));
  EXPECT_TRUE(r);
  return r ? r->message : ChatMessage{};
}

const std::string file_host = "https://files.kick.com/emotes/";

TEST(KickMessage, EmoteTokensBecomeEmotesAndBrokenOnesStayText) {
  struct Case {
    std::string content;
    std::vector<ChatPart> parts;
  };
  // An id must have at least one digit and nothing else, and the token needs its closing bracket.
  // A broken token stays in the text around it and doesn't spoil a good one in the same message.
  const std::vector<Case> cases = {
      {"hi [emote:123:catJAM] there",
       {ChatText{"hi "}, ChatEmote{"catJAM", file_host + "123/fullsize"}, ChatText{" there"}}},
      {"[emote:12a:x] y", {ChatText{"[emote:12a:x] y"}}},
      {"[emote::x] y", {ChatText{"[emote::x] y"}}},
      {"[emote:1:x y", {ChatText{"[emote:1:x y"}}},
      {"a [emote:1:x] b [emote:bad] c",
       {ChatText{"a "}, ChatEmote{"x", file_host + "1/fullsize"}, ChatText{" b [emote:bad] c"}}},
  };
  for (const Case& c : cases) EXPECT_EQ(read("ann", c.content).parts, c.parts) << c.content;
}

TEST(KickMessage, KickBotsTextsGiveTheKinds) {
  struct Case {
    std::string author, content;
    ChatKind kind;
    std::optional<double> amount;
  };
  // The author must be KickBot's name in full, in any case: "kickbot2" and "ann" get plain
  // messages for the same words. A gift to a named viewer has the amount 1 despite the 3 in its
  // text, while a gift to the community has the number it names.
  const std::vector<Case> cases = {
      {"kickbot", "Foo just gifted 500 KICKs", ChatKind::Tip, 500},
      {"kickbot", "Foo just gifted Bar 3 subs", ChatKind::Gift, 1},
      {"KickBot", "Foo gifted 5 subs to the community", ChatKind::Gift, 5},
      {"KICKBOT", "Foo has subbed for 3 months", ChatKind::Sub, std::nullopt},
      {"kickbot", "Foo just subscribed", ChatKind::Sub, std::nullopt},
      {"kickbot", "Welcome everyone", ChatKind::Message, std::nullopt},
      {"kickbot2", "Foo gifted 5 subs to the community", ChatKind::Message, std::nullopt},
      {"ann", "Foo just gifted 500 KICKs", ChatKind::Message, std::nullopt},
  };
  for (const Case& c : cases) {
    ChatMessage m = read(c.author, c.content);
    EXPECT_EQ(m.kind, c.kind) << c.author << ": " << c.content;
    EXPECT_EQ(m.amount, c.amount) << c.author << ": " << c.content;
  }
}

TEST(KickMessage, ARenewalCarriesItsCelebrationTime) {
  // The celebration (70) is older than the message that shares it (100); both times are kept
  // apart.
  Json meta = {{"celebration", {{"type", "subscription_renewed"}, {"created_at", format_utc_time(70)}}}};
  auto r = read_kick_message(kick_message("m1", 100, "ann", "yay", meta));
  ASSERT_TRUE(r);
  EXPECT_EQ(r->message.kind, ChatKind::Sub);
  EXPECT_EQ(r->celebrated_at, 70);
  EXPECT_EQ(r->message.color, "#00FF00");

  Json bare = kick_message("m2", 100, "x", "hi");
  bare.erase("sender");
  // Metadata that can't be parsed costs the message only its special kind, and a missing sender
  // only its name.
  bare["metadata"] = "{not json";
  auto b = read_kick_message(bare);
  ASSERT_TRUE(b);
  EXPECT_EQ(b->message.author, "?");
  EXPECT_EQ(b->message.kind, ChatKind::Message);
  Json no_time = kick_message("m3", 100, "x", "hi");
  // Without a readable time the message has no place in the chat, so it is dropped altogether.
  no_time["created_at"] = "yesterday";
  EXPECT_FALSE(read_kick_message(no_time));
}

struct KickSlice : ::testing::Test, ChatFakes {
  KickFake site{https, "unused"};
  // Chat 668 of a VOD that starts at 1000 s, lasts 100 s and ends at 1100 s.
  KickVideo video{668, 1000, 100, 1100};
  CancelFlag stop = new_cancel_flag();

  // The slice runs to its end on the calling thread, so its reports are all queued before the
  // first try_recv and an empty result means there are no more. If the slice throws, the error
  // goes to the test and the reports are lost.
  std::vector<SliceReport> read(size_t index, size_t count, double position) {
    auto [sender, receiver] = channel<SliceReport>();
    fetch_kick_chat(net, video, SliceRun{std::move(sender), index, count, position, stop});
    std::vector<SliceReport> out;
    while (auto r = receiver.try_recv()) out.push_back(std::move(*r));
    return out;
  }
  static std::vector<double> times(const std::vector<SliceReport>& reports) {
    std::vector<double> out;
    for (const SliceReport& r : reports)
      for (const ChatMessage& m : r.messages) out.push_back(m.time);
    return out;
  }
};

TEST_F(KickSlice, WalksBackToItsStartTakingEachMessageOnce) {
  int n = 0;
  // Of two slices, the first covers 1000 up to but not including 1050. The messages at 990, 1000,
  // 1049 and 1050 test both edges.
  for (double t : {990, 1000, 1010, 1020, 1030, 1049, 1050})
    site.messages.push_back(kick_message("k" + std::to_string(n++), t, "ann", "m"));
  std::vector<SliceReport> reports = read(0, 2, 1050 * 1e6);
  // 1050 is the next slice's; the page reaching before 1000 ends the slice.
  EXPECT_EQ(times(reports), (std::vector<double>{49, 30, 20, 10, 0}));
  EXPECT_EQ(reports.back().position, kick_slice_done);
  EXPECT_EQ(reports.back().fraction, 1);
  // The first report reaches back to 1030, which is where a resumed slice would go on: 20 of the
  // window's 50 s are read, a fraction of 0.4.
  EXPECT_EQ(reports.front().position, 1030 * 1e6);
  EXPECT_NEAR(reports.front().fraction, 20.0 / 50, 1e-9);
}

TEST_F(KickSlice, TheLastSliceTakesAMessageAtTheVodsEnd) {
  for (double t : {1060, 1100}) site.messages.push_back(kick_message("k" + std::to_string(t), t, "ann", "m"));
  // No later slice could take a message at exactly 1100, so the last slice includes its end.
  EXPECT_EQ(times(read(1, 2, 1100 * 1e6)), (std::vector<double>{100, 60}));
}

TEST_F(KickSlice, AFinishedSliceAsksNothing) {
  // A stored position of a finished slice must not start the walk again on resuming.
  EXPECT_TRUE(read(0, 1, kick_slice_done).empty());
  EXPECT_TRUE(https.requests().empty());
}

TEST_F(KickSlice, AnAnswerWithoutDataFailsAndStopsTheOthers) {
  https.route("GET", "/api/v1/chat/668/history", [](const FakeRequest&) { return ChatFakes::json({{"x", 1}}); });
  try {
    read(0, 1, 1100 * 1e6);
    FAIL();
  } catch (const Error& e) {
    EXPECT_EQ(e.message(), "unreadable chat from Kick");
  }
  // The raised flag is how the other slices of the download learn to stop.
  EXPECT_TRUE(is_set(stop));
  // One cursor means the unreadable answer wasn't asked for again; 1100 s is 1100000000
  // microseconds.
  EXPECT_EQ(site.asked_cursors(), (std::vector<std::string>{"1100000000"}));
}

}  // namespace
