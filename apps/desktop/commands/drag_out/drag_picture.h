#pragma once
// The drag picture a drag shows when it has none of its own: a 64-by-64 RGBA PNG.
#include <string_view>

namespace larkspool::desktop {

std::string_view built_in_drag_picture();

}  // namespace larkspool::desktop
