/*
 * Fixed message texts as compile-time string views; opening.cpp copies several of them into a
 * std::string to throw as an Error, so rewording one changes the text that error carries.
 */
#pragma once
// The player commands' sentences, word for word.
#include <string_view>

namespace larkspool::player_command_texts {

inline constexpr std::string_view no_player = "No player is open.";
inline constexpr std::string_view closed_while_opening = "The player was closed while opening.";
inline constexpr std::string_view no_file_to_play = "This VOD has no file here to play.";
inline constexpr std::string_view no_picture = "no picture in the file";
inline constexpr std::string_view length_unknown = "the file's length isn't known";
inline constexpr std::string_view no_takeover = "a site's player isn't taken over in this build";

}  // namespace larkspool::player_command_texts
