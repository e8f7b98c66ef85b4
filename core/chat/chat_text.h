#pragma once
// Small text routines every site reader shares when it builds a ChatMessage (core/rows/chat.h
// holds the record and chat_plain_text).
#include <optional>
#include <string_view>
#include <vector>

#include "core/rows/chat.h"

namespace larkspool {

// Appends the text without the invisible tag characters U+E0000 to U+E007F, joined to a text
// part that ends the list; nothing when nothing is left.
void push_text_part(std::vector<ChatPart>& parts, std::string_view text);

// The number the text begins with, its digits read past commas ("1,000 subs" gives 1000).
std::optional<double> leading_number(std::string_view text);

// "#" and six hexadecimal digits, exactly.
bool is_hex_color(std::string_view text);

}  // namespace larkspool
