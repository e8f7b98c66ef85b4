#pragma once
// The library rows' texts for the user, word for word.
#include <string_view>

namespace larkspool::rows_texts {

inline constexpr std::string_view vod_gone = "That VOD is gone.";
// The phrase of an error chain when a row asked for by its id isn't there.
inline constexpr std::string_view no_rows = "Query returned no rows";

}  // namespace larkspool::rows_texts
