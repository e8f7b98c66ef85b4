#pragma once
// Dragging clips' files out of the window, begun from the page's mouse press: the clips'
// queued renders move to the front of the clip lane, each file is named for the person who
// receives it and held against deletion while the drag lasts, and the drag starts on the GTK
// thread. A clip not made yet is handed over once it is, unless LARKSPOOL_DRAG_WAITS is "1":
// the drag is then refused until every file is made. Answers true when the drag started,
// false when the button was released first; how it ends comes as `drag-ended`.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "apps/desktop/app_state.h"
#include "apps/desktop/command.h"
#include "shell/app.h"

namespace larkspool::desktop {

bool cmd_drag_clip(AppState& state, const CallerRequest& request, larkspool::shell::AppHandle app);
bool cmd_drag_before_made();

// The header readers: the clip ids (none: "No clip named."), the drag number (none: null).
std::optional<std::vector<int64_t>> read_clip_ids(const std::optional<std::string>& header);
std::optional<uint64_t> read_drag_number(const std::optional<std::string>& header);
// Whether drags wait for every file to be made (LARKSPOOL_DRAG_WAITS is exactly "1").
bool drags_wait_for_files();
// Whether the video-editor rule is wanted: the setting is on and a name ends in mp4 or m4a.
bool check_file_extensions(bool on, const std::vector<std::string>& names);
// The drag picture: the page's PNG when usable, else the first clip's thumbnail, else the
// built-in one.
std::string choose_drag_picture(const std::optional<std::string>& body, const std::filesystem::path& thumbnail);

}  // namespace larkspool::desktop
