#pragma once
// The storyboard files' and picture maker's failure phrases, word for word. "{}" marks where
// `fill_text` (core/text.h) puts a value.
#include <string_view>

namespace larkspool::storyboard_texts {

inline constexpr std::string_view not_a_storyboard = "not a storyboard";
inline constexpr std::string_view other_version = "not a storyboard of this version";
inline constexpr std::string_view no_frame_there = "no frame there";
inline constexpr std::string_view frames_unreadable = "ffmpeg couldn't read its frames: {}";  // {} its last error line
inline constexpr std::string_view frames_mismatch = "ffmpeg gave {} frames for {} found";     // {} pictures, {} times

}  // namespace larkspool::storyboard_texts
