#pragma once
// The sound output's diagnostics on standard error, word for word.
#include <string_view>

namespace larkspool::sound_texts {

inline constexpr std::string_view stream_error = "sound: {}";
inline constexpr std::string_view underruns = "sound: {} buffer underrun{} while playing";

}  // namespace larkspool::sound_texts
