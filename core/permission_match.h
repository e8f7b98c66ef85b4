#pragma once
// What the window shell and the program's permission lists agree on: the glob their
// window and address patterns use, the origin of an address, and the texts for refused and
// unknown commands.
#include <optional>
#include <string>
#include <string_view>

namespace larkspool {

// '*' matches any run of characters (none included); everything else matches itself.
bool glob_match(std::string_view pattern, std::string_view text);

// The origin of an absolute http or https URL as the engine serializes it: "scheme://host"
// lower-cased, plus ":port" only when the port is not the scheme's default; user names and
// passwords left out. Nothing for anything else, and for hosts that are more than plain
// names or IP addresses (the origin may go into a policy text as it is).
std::optional<std::string> url_origin(std::string_view url);

std::string not_allowed_text(std::string_view command);  // "Command {} not allowed by ACL"
std::string not_found_text(std::string_view command);    // "Command {} not found"

}  // namespace larkspool
