#pragma once
// The annotations files' texts for the user, word for word.
#include <string_view>

namespace larkspool::annotations_texts {

// Around every refusal of an annotations file: {what is wrong}.
inline constexpr std::string_view not_annotations = "This isn't a Larkspool annotations file: {}.";
inline constexpr std::string_view not_json = "it isn't JSON";
inline constexpr std::string_view annotations_too_big = "This annotations file is too big: {}.";
// {compact JSON of the member, or null}
inline constexpr std::string_view format_is = "its format is {}";
// {compact JSON of the member, or none} {1}
inline constexpr std::string_view version_isnt = "version {} isn't {}";
// {limit} {noun}
inline constexpr std::string_view has_more_than = "it has more than {} {}";
// {limit}
inline constexpr std::string_view text_longer_than = "a text in it is longer than {} characters";
// {key}
inline constexpr std::string_view missing_field = "missing field `{}`";

// The chat file.
inline constexpr std::string_view chat_too_big = "This chat file is too big: {}.";
// {limit}
inline constexpr std::string_view more_messages_than = "it has more than {} messages";
inline constexpr std::string_view more_parts_than = "a message has more than {} parts";
// Contexts: {shown path}
inline constexpr std::string_view read_path = "read {}";
inline constexpr std::string_view not_a_chat = "{} isn't a chat Larkspool can read";

}  // namespace larkspool::annotations_texts
