/*
 * Checks the chat layer's two forms of a line: JSON, for parts, messages and windows, and rows of
 * the chat table. Messages built by msg go in through insert_chat_messages and are read back by
 * chat_events, which leaves out plain messages, or by chat_window, which takes time ranges.
 * Unreadable JSON must raise JsonError rather than be skipped.
 */
#include "core/rows/chat.h"

#include <gtest/gtest.h>

#include "tests/support/library.h"

namespace larkspool {
namespace {

using testing::TestLibrary;

ChatMessage msg(double time, std::string text, ChatKind kind = ChatKind::Message) {
  ChatMessage m;
  m.time = time;
  m.author = "ann";
  m.parts = {ChatText{std::move(text)}};
  m.kind = kind;
  return m;
}

TEST(ChatParts, ReadAndWrite) {
  std::vector<ChatPart> parts = {ChatText{"hi \"you\""}, ChatEmote{"Kappa", "https://e/k.png"}};
  std::string j = write_chat_parts(parts);
  EXPECT_EQ(j, R"([{"type":"text","text":"hi \"you\""},{"type":"emote","name":"Kappa","url":"https://e/k.png"}])");
  EXPECT_EQ(read_chat_parts(j), parts);
  // Reading does not depend on key order and ignores unknown keys; "type" comes last here. The
  // cases below fail for an unknown type, an absent key, trailing content or a top level that is
  // no array.
  EXPECT_EQ(read_chat_parts(R"( [{"text":"a","extra":1,"type":"text"}] )"), (std::vector<ChatPart>{ChatText{"a"}}));
  for (const char* bad : {R"([{"type":"image","url":"x"}])", R"([{"type":"emote","name":"x"}])", R"([{"text":"a"}])",
                          R"([] [])", R"({"type":"text"})"})
    EXPECT_THROW(read_chat_parts(bad), JsonError) << bad;
}

TEST(ChatParts, PlainTextPutsSpacesAroundEmotes) {
  auto e = [](std::string n) { return ChatPart{ChatEmote{std::move(n), "u"}}; };
  auto t = [](std::string s) { return ChatPart{ChatText{std::move(s)}}; };
  EXPECT_EQ(chat_plain_text({t("hi"), e("Kappa"), t("there")}), "hi Kappa there");
  // A space already present beside an emote is not doubled, and the one at the end of the text is
  // dropped.
  EXPECT_EQ(chat_plain_text({t("hi "), e("Kappa"), t(" there ")}), "hi Kappa there");
  // Neighbouring texts join without a space, since only an emote brings one.
  EXPECT_EQ(chat_plain_text({t("a"), t("b"), e("X"), e("Y")}), "ab X Y");
  EXPECT_EQ(chat_plain_text({e("X")}), "X");
  EXPECT_EQ(chat_plain_text({}), "");
}

TEST(ChatMessages, JsonFormRequiresTimeAuthorParts) {
  auto read = [](std::string_view text) {
    // The reader points into this local document, so the message must be complete before the
    // lambda returns.
    JsonDoc d = parse_json(text);
    return chat_message_from_json(JsonReader(&d), d.root);
  };
  ChatMessage m = read(R"({"time":1.5,"author":"a","parts":[],"kind":"tip","amount":5,"color":null,"other":1})");
  EXPECT_EQ(m.kind, ChatKind::Tip);
  EXPECT_EQ(m.amount, 5.0);
  EXPECT_FALSE(m.color);
  EXPECT_EQ(read(R"({"time":1,"author":"a","parts":[]})").kind, ChatKind::Message);
  EXPECT_THROW(read(R"({"time":1,"author":"a"})"), JsonError);
  EXPECT_THROW(read(R"({"time":1,"author":"a","parts":[],"kind":"raid"})"), JsonError);
}

TEST(ChatRows, EventsAndWindows) {
  TestLibrary t;
  int64_t vod = t.add_vod(), other = t.add_vod();
  std::vector<ChatMessage> ms;
  for (int i = 0; i < 5; ++i) ms.push_back(msg(10 + i, "line " + std::to_string(i)));
  ms.push_back(msg(12, "sub!", ChatKind::Sub));
  ms[1].color = "#ff0000";
  ms[1].amount = 2.5;
  insert_chat_messages(t.lib, vod, ms);
  insert_chat_messages(t.lib, other, std::vector{msg(11, "elsewhere")});
  // Writes a kind the enum does not know straight into the table. The row is still picked as an
  // event, by its stored kind.
  t.lib.prepare("UPDATE chat SET kind = 'raid' WHERE text = 'line 4'").run();

  auto events = chat_events(t.lib, vod);
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[0].kind, ChatKind::Sub);
  EXPECT_EQ(events[1].kind, ChatKind::Message);  // an unknown kind reads as a message
  EXPECT_EQ(events[1].time, 14.0);

  EXPECT_TRUE(chat_window(t.lib, vod, {}, 10).empty());
  // [10, 13) holds 10, 11, 12 and the sub at 12: four lines.
  auto w = chat_window(t.lib, vod, {{10, 13}, {10, 13}, {10, 13}, {11, 11}, {13, 10}, {0, 100}}, 3);
  ASSERT_EQ(w.size(), 6u);
  EXPECT_EQ(w[0].messages.size(), 3u);
  EXPECT_EQ(w[0].total, 4u);
  EXPECT_EQ(w[0].messages[1].color, "#ff0000");
  EXPECT_EQ(w[0].messages[1].amount, 2.5);
  EXPECT_EQ(w[3].total, 0u);
  EXPECT_EQ(w[4].total, 0u);
  EXPECT_EQ(w[5].total, 6u);
  auto exact = chat_window(t.lib, vod, {{10, 12}}, 2);
  // The end is exclusive: 10 and 11 count, while both lines at 12 do not.
  EXPECT_EQ(exact[0].total, 2u);
  auto none = chat_window(t.lib, vod, {{10, 13}}, 0);
  EXPECT_TRUE(none[0].messages.empty());
  EXPECT_EQ(none[0].total, 4u);
  auto start_in_end_out = chat_window(t.lib, vod, {{11, 12}}, 10);
  ASSERT_EQ(start_in_end_out[0].messages.size(), 1u);
  EXPECT_EQ(start_in_end_out[0].messages[0].time, 11.0);
  EXPECT_EQ(write_chat_windows({none[0]}), R"([{"messages":[],"total":4}])");
}

TEST(ChatRows, LineJsonOmitsAnEmptyPlatform) {
  ChatLine l{{1.5, "a", std::nullopt, {ChatText{"x"}}, ChatKind::Gift, std::nullopt}, 7, std::nullopt};
  EXPECT_EQ(
      write_chat_lines({l}),
      R"([{"id":7,"time":1.5,"author":"a","color":null,"parts":[{"type":"text","text":"x"}],"kind":"gift","amount":null}])");
  // The platform key appears only when a value is set, whereas an empty colour or amount is
  // written as null.
  l.platform = "twitch";
  EXPECT_EQ(chat_line_json(l)["platform"], "twitch");
}

TEST(ChatRows, UnreadablePartsFailTheRead) {
  TestLibrary t;
  int64_t vod = t.add_vod();
  insert_chat_messages(t.lib, vod, std::vector{msg(1, "a", ChatKind::Tip)});
  // Valid JSON with an unknown part type, so it is the reading of the parts that fails, not the
  // parser.
  t.lib.exec("UPDATE chat SET parts = '[{\"type\":\"image\"}]'");
  EXPECT_THROW(chat_events(t.lib, vod), JsonError);
}

}  // namespace
}  // namespace larkspool
