#pragma once
// What the window shell and the program's permission lists agree on: the glob their
// window and address patterns use, and the texts for refused and unknown commands.
#include <string>
#include <string_view>

namespace larkspool {

// '*' matches any run of characters (none included); everything else matches itself.
bool glob_match(std::string_view pattern, std::string_view text);

std::string not_allowed_text(std::string_view command);  // "Command {} not allowed by ACL"
std::string not_found_text(std::string_view command);    // "Command {} not found"

}  // namespace larkspool
