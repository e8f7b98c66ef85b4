#pragma once
// The drag source's texts, word for word. "{}" marks where `fill_text` (core/text.h) puts a
// value.
#include <string_view>

namespace larkspool::dragndrop_texts {

// The archive manager's copy into the folder a file manager named: the folder, the error.
inline constexpr std::string_view not_put_in_folder = "Couldn't put it in {}: {}";
// The D-Bus answer to a caller that is not the program the files were dropped on.
inline constexpr std::string_view not_the_drop_target = "Only the program the files were dropped on may ask for them.";

}  // namespace larkspool::dragndrop_texts
