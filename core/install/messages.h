#pragma once
// Texts of the tool installation that the user sees, word for word.
#include <string_view>

namespace larkspool::install_texts {

inline constexpr std::string_view ytdlp_unchecked =
    "The video downloader couldn't be checked, so it wasn't installed. Try again later.";

}  // namespace larkspool::install_texts
