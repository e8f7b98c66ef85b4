#pragma once
// The shared types' texts for the user, word for word.
#include <string_view>

namespace larkspool::core_texts {

inline constexpr std::string_view poisoned_lock =
    "An earlier failure left part of Larkspool unusable. Restart Larkspool to go on.";

}  // namespace larkspool::core_texts
