#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "core/chat/chat_text.h"

using namespace larkspool;

namespace {

TEST(ParseRfc3339, ReadsTheFixedFieldsAndTheZone) {
  const std::vector<std::pair<std::string, std::optional<double>>> cases = {
      {"1970-01-01T00:00:00Z", 0},
      {"1970-01-02T00:00:00.25Z", 86400.25},
      {"1970-01-01T01:00:00+01:00", 0},
      {"1970-01-01T00:00:00-00:30", 1800},
      {"1969-12-31T23:59:59Z", -1},
      {"1970-02-30T00:00:00Z", 5184000},  // runs on into March, as 1970-03-02
      {"1970-03-02T00:00:00Z", 5184000},
      {"2024-01-02T03:04:05.Z", 1704164645},
      {"2024-01-02T03x04x05Z", 1704164645},
      {"2024-01-02T03:04:05", std::nullopt},
      {"2024-13-01T00:00:00Z", std::nullopt},
      {"2024-01-02 03:04:05Z", std::nullopt},
      {"2024-01-02T03:04:05z", std::nullopt},
      {"2024-01-02T03:04:05+0100", std::nullopt},
      {"2024-01-02T03:04:05+24:00", std::nullopt},
      {"2024-01-02T03:04:05+05:30:00", std::nullopt},
      {"2024-01-02T03:04:0", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& [text, want] : cases) EXPECT_EQ(parse_rfc3339(text), want) << text;
}

TEST(PushTextPart, JoinsTextsAndDropsTagCharacters) {
  std::vector<ChatPart> parts;
  push_text_part(parts, "\xF3\xA0\x80\x80");  // U+E0000 alone
  EXPECT_TRUE(parts.empty());
  push_text_part(parts, "b");
  push_text_part(parts, "a\xF3\xA0\x81\xBF!");  // U+E007F inside
  EXPECT_EQ(parts, (std::vector<ChatPart>{ChatText{"ba!"}}));
  parts.push_back(ChatEmote{"Kappa", "https://x/1"});
  push_text_part(parts, "\xF3\xA0\x82\x80");  // U+E0080 is not a tag character
  EXPECT_EQ(parts.back(), ChatPart(ChatText{"\xF3\xA0\x82\x80"}));
}

TEST(LeadingNumber, ReadsDigitsPastCommas) {
  EXPECT_EQ(leading_number("1,000 subs"), 1000);
  EXPECT_EQ(leading_number("5."), 5);
  EXPECT_EQ(leading_number("Tier 1"), std::nullopt);
  EXPECT_EQ(leading_number(","), std::nullopt);
}

TEST(IsHexColor, IsAHashAndSixHexDigits) {
  EXPECT_TRUE(is_hex_color("#A1b2C3"));
  for (const char* no : {"#ABCDE", "#ABCDEF0", "ABCDEFG", "#GG0000", "#FFF", "red"}) EXPECT_FALSE(is_hex_color(no)) << no;
}

}  // namespace
