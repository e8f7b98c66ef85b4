#pragma once
// The library rows' texts for the user, word for word.
#include <string_view>

namespace larkspool::rows_texts {

inline constexpr std::string_view vod_gone = "That VOD is gone.";

}  // namespace larkspool::rows_texts
