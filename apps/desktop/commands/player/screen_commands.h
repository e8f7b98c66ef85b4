#pragma once
// The page's commands on the player's screen: where the picture goes and how it is stacked,
// the page's overlay over it, and whether the program has a screen at all.
#include <optional>

#include "apps/desktop/command.h"
#include "apps/desktop/screen/screen.h"

namespace larkspool::desktop {

// Stores the rectangle (none when out of range), the viewport and the stacking, and queues
// presenter updates (two when the stacking changed). Null; nothing when not attached.
larkspool::Json cmd_set_screen(Screen& screen, std::optional<ScreenRect> rect, bool under,
                               std::optional<ViewSize> view);
// The page's RGBA pixels (header "overlay": {rect, size}); an empty body clears it.
larkspool::Json cmd_set_screen_overlay(Screen& screen, const CallerRequest& request);
bool cmd_player_available(Screen& screen);
bool cmd_screen_under();

// How much of a raw body the shell reads for a command: the overlay's pixels and one byte
// more at most; none for other commands.
std::optional<uint64_t> raw_body_limit(std::string_view command,
                                       const std::vector<std::pair<std::string, std::string>>& headers);

}  // namespace larkspool::desktop
