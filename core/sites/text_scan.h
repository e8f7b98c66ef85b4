#pragma once
// Small text scans the site readers share: Unicode white space, control characters, and
// credentials inside links that outside text carries.
#include <string>
#include <string_view>
#include <vector>

namespace larkspool {

// Any character Unicode counts as white space, any control character (U+0000 to U+001F,
// U+007F to U+009F) or a backslash. Invalid UTF-8 counts too.
bool has_space_control_or_backslash(std::string_view text);

// The pieces of `text` between runs of Unicode white space; none empty.
std::vector<std::string_view> split_at_white_space(std::string_view text);

// The text with the "user:password@" part of every link in it ("scheme://…") removed, so that
// a tool's message that echoes a link never shows its credentials.
std::string hide_link_credentials(std::string_view text);

}  // namespace larkspool
