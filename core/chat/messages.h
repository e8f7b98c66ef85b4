/*
 * Holds the user-facing sentences as constants; where one has "{}", fill_text puts in the values
 * in the order named above it, as status_error in pacing.cpp does with host and status.
 */
#pragma once
// The chat download's and the emote lookups' texts for the user, word for word.
#include <string_view>

namespace larkspool::chat_texts {

// {host} {status}
inline constexpr std::string_view site_answered = "{} answered {} when asked for the chat.";
inline constexpr std::string_view twitch_vod_missing = "Twitch says this VOD doesn't exist. It may have been deleted.";
// {status}
inline constexpr std::string_view kick_not_responding = "Kick isn't responding right now ({}). Try again later.";
// Thrown by download_kick when the answer's creator_id is missing or is no unsigned number.
inline constexpr std::string_view kick_no_channel = "Kick didn't say which channel this VOD is from.";
// Thrown when neither the playlist nor the VOD's id gives a start time.
inline constexpr std::string_view kick_no_start = "Kick didn't say when this VOD started.";
// Thrown for a missing, zero or negative duration, before any slice starts.
inline constexpr std::string_view kick_no_duration = "Kick didn't say how long this VOD is.";

// Channel identity.
inline constexpr std::string_view kick_unknown_channel = "Kick doesn't know this channel.";
inline constexpr std::string_view kick_no_owner = "Kick didn't say whose channel this is.";
inline constexpr std::string_view twitch_no_vod_owner = "Twitch didn't say whose VOD this is.";
inline constexpr std::string_view twitch_no_clip_owner = "Twitch didn't say whose clip this is.";
inline constexpr std::string_view twitch_unknown_clip = "Twitch doesn't know this clip.";

// Emote pictures.
inline constexpr std::string_view not_an_emote = "Not an emote.";
inline constexpr std::string_view emote_not_an_image = "That emote isn't an image.";

}  // namespace larkspool::chat_texts
