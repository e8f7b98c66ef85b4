/*
 * Holds the fixed wording for annotations imports that are refused or fail, some of it with {}
 * slots that the code throwing the error fills through fill_text, one value for each slot.
 */
#pragma once
// The annotations import's texts for the user, word for word.
#include <string_view>

#include "core/annotations/messages.h"

namespace larkspool::annotations_texts {

inline constexpr std::string_view kick_without_channel = "The annotations file doesn't say the Kick VOD's channel.";
inline constexpr std::string_view local_vod = "Add the video file first, then import its annotations.";
// The slot takes the platform just as the file spells it, not a display name.
inline constexpr std::string_view other_site =
    "Annotations can only add a YouTube, Twitch or Kick VOD, not one from {}: add the VOD first.";
// Both slots name the same site, so new_vod_of passes its display name twice.
inline constexpr std::string_view wrong_shape =
    "The annotations file's VOD isn't one {} could have: its id or channel isn't the shape of {}'s.";
inline constexpr std::string_view being_transcribed =
    "That VOD is being transcribed, or waits to be: stop that first, then import its annotations.";
// Thrown when the settled VOD turns out to have no whole clip to put marks on.
inline constexpr std::string_view vod_gone = "That VOD is gone.";
// Thrown by settle_vod when a row can't be loaded although its id was read a moment before.
inline constexpr std::string_view just_found = "just found";
inline constexpr std::string_view just_imported = "just imported";
inline constexpr std::string_view no_length = "The annotations file gives no length for its VOD.";

inline constexpr std::string_view chat_download_busy =
    "The chat download of that VOD didn't stop: try the import again.";

inline constexpr std::string_view gone_from_service = "The annotations for this VOD aren't there any more.";
inline constexpr std::string_view couldnt_get = "Couldn't get the annotations for this VOD";
inline constexpr std::string_view not_utf8 = "the answer isn't UTF-8 text";
inline constexpr std::string_view another_vod = "The annotations found are of another VOD.";
inline constexpr std::string_view chat_file_picked =
    "That's the chat that goes with an annotations file: pick the annotations file beside it.";
inline constexpr std::string_view bigger_than = "it is larger than {} bytes";

}  // namespace larkspool::annotations_texts
