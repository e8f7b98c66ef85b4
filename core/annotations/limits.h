#pragma once
// How big an annotations file and its chat file may be: element counts looked up by JSON
// pointer on the parsed value, and the length of every text and key.
#include <cstddef>
#include <string_view>

namespace larkspool::annotations_limits {

struct ListLimit {
  std::string_view pointer;
  size_t most;
  std::string_view noun;  // "it has more than {} {noun}"
};

// In the order they are checked.
inline constexpr ListLimit lists[] = {
    {"/transcript/segments", 200'000, "lines"},
    {"/chapters", 2'000, "chapters"},
    {"/highlights", 5'000, "highlights"},
    {"/cast", 1'000, "people in its cast"},
    {"/activity", 10'000, "stretches of activity"},
    {"/povs", 1'000, "other points of view"},
    {"/contexts", 100, "contexts"},
};

struct ItemLimit {
  std::string_view list;     // the list whose elements are looked at
  std::string_view pointer;  // within each element
  size_t most;
  std::string_view message;  // "{}" is the limit
};

inline constexpr ItemLimit items[] = {
    {"/transcript/segments", "/words", 2'000, "a line has more than {} words"},
    {"/highlights", "/cast", 100, "a highlight names more than {} people"},
    {"/cast", "/aliases", 100, "a cast member has more than {} other names"},
};

// Unicode scalar values in any text or object key, in both files.
inline constexpr size_t text_characters = 10'000;

// The chat file.
inline constexpr size_t chat_messages = 2'000'000;
inline constexpr size_t chat_parts = 1'000;

}  // namespace larkspool::annotations_limits
