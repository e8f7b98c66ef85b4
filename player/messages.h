#pragma once
// The player engine's texts, word for word.
#include <string_view>

namespace larkspool::player_texts {

// After the media path (home folder as "~").
inline constexpr std::string_view no_picture_no_sound = " has no picture and no sound.";
// Context of a failed start, before the ffmpeg path.
inline constexpr std::string_view run = "run ";
inline constexpr std::string_view ffmpeg_output = "ffmpeg's output";

}  // namespace larkspool::player_texts
