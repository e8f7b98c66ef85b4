#pragma once
// Texts of the network folder that the user sees, word for word.
#include <string_view>

namespace larkspool::net_texts {

inline constexpr std::string_view not_a_link = "That isn't a link.";
inline constexpr std::string_view web_links_only = "Larkspool only follows web links (https://…).";
inline constexpr std::string_view not_public = "Larkspool doesn't follow links to this computer or the local network.";
// {host}: a name that didn't resolve
inline constexpr std::string_view host_unreachable = "Couldn't reach {}. Check your internet connection and try again.";

}  // namespace larkspool::net_texts
