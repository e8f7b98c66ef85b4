#pragma once
// The window's drag-and-drop event as the page hears it: one event for every kind of drag
// that reaches the window, whoever follows it (the shell for file lists, the program's drop
// target for the rest), with positions in physical pixels of the web view. A file list's drag
// is heard as enter, over, drop and leave with the local paths, while the web view still takes
// it, and never as a leave right before its drop (file_drops.cpp).
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/json.h"

namespace larkspool::shell {

inline constexpr std::string_view drag_drop_event = "larkspool://drag-drop";

enum class DragDropType { enter, over, drop, leave };

// {"type", "paths" (enter and drop), "position": {"x", "y"} (all but leave)}.
Json drag_drop_payload(DragDropType type, const std::vector<std::string>& paths, double x, double y);

}  // namespace larkspool::shell
