/*
 * Pins down the small text helpers of the chat readers: which characters they drop, when texts
 * merge into one part, and which strings they refuse.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "core/chat/chat_text.h"

using namespace larkspool;

namespace {

TEST(PushTextPart, JoinsTextsAndDropsTagCharacters) {
  std::vector<ChatPart> parts;
  push_text_part(parts, "\xF3\xA0\x80\x80");  // U+E0000 alone
  // Text made of nothing but tag characters leaves no part behind, not even an empty one.
  EXPECT_TRUE(parts.empty());
  push_text_part(parts, "b");
  push_text_part(parts, "a\xF3\xA0\x81\xBF!");  // U+E007F inside
  EXPECT_EQ(parts, (std::vector<ChatPart>{ChatText{"ba!"}}));
  // The emote ends the run of text, so the next text opens a part of its own instead of joining
  // "ba!".
  parts.push_back(ChatEmote{"Kappa", "https://x/1"});
  push_text_part(parts, "\xF3\xA0\x82\x80");  // U+E0080 is not a tag character
  EXPECT_EQ(parts.back(), ChatPart(ChatText{"\xF3\xA0\x82\x80"}));
}

TEST(LeadingNumber, ReadsDigitsPastCommas) {
  EXPECT_EQ(leading_number("1,000 subs"), 1000);
  EXPECT_EQ(leading_number("5."), 5);
  EXPECT_EQ(leading_number("Tier 1"), std::nullopt);
  // Without a digit there is no number at all, rather than 0.
  EXPECT_EQ(leading_number(","), std::nullopt);
}

TEST(IsHexColor, IsAHashAndSixHexDigits) {
  EXPECT_TRUE(is_hex_color("#A1b2C3"));
  for (const char* no : {"#ABCDE", "#ABCDEF0", "ABCDEFG", "#GG0000", "#FFF", "red"})
    EXPECT_FALSE(is_hex_color(no)) << no;
}

}  // namespace
