#pragma once
// White space as the loopback servers read request heads: every character with the Unicode
// White_Space property, CR and LF included. The texts given must be valid UTF-8.
#include <string_view>
#include <vector>

namespace larkspool {

std::string_view trim_white_space(std::string_view s);
std::vector<std::string_view> split_white_space(std::string_view s);

}  // namespace larkspool
