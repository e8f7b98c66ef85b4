#pragma once
// The storyboard lane's log line, word for word. "{}" marks where `fill_text` puts a value.
#include <string_view>

namespace larkspool::storyboards_texts {

inline constexpr std::string_view storyboard_failed = "VOD {}: storyboard of {}: {}";  // id, path, error
inline constexpr std::string_view file_changed = "the file changed while its storyboard was made";

}  // namespace larkspool::storyboards_texts
