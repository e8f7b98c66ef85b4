/*
 * These commands sit between the page's calls and the screen: each unpacks its arguments, hands
 * them to the screen's own functions, and turns a refusal into a thrown error.
 */
#include "apps/desktop/commands/player/screen_commands.h"

#include <gdk/gdk.h>
#include <sys/stat.h>

#include <strings.h>
#include <cstdlib>

#include "apps/desktop/screen/compose.h"
#include "apps/desktop/screen/messages.h"
#include "core/error.h"

namespace larkspool::desktop {

Json cmd_set_screen(Screen& screen, std::optional<ScreenRect> rect, bool under, std::optional<ViewSize> view) {
  set_screen(screen, rect, under, view);
  return nullptr;
}

Json cmd_set_screen_overlay(Screen& screen, const CallerRequest& request) {
  if (!request.body()) throw larkspool::Error(std::string(screen_texts::overlay_not_bytes));
  OverlayRequest made = make_overlay(*request.body(), request.header("overlay"));
  // Thrown before the screen is touched, so a refused overlay leaves the one in place as it was.
  if (!made.refusal.empty()) throw larkspool::Error(made.refusal);
  set_screen_overlay(screen, std::move(made.overlay));
  return nullptr;
}

bool cmd_player_available(Screen& screen) { return screen_attached(screen); }

bool cmd_screen_under() {
  GdkDisplay* d = gdk_display_get_default();
  // Without a default display `d` is null and this is false.
  bool wayland = d && std::string_view(G_OBJECT_TYPE_NAME(d)) == "GdkWaylandDisplay";
  struct stat st;
  // The folder is there while the kernel has the nvidia_drm module loaded.
  bool nvidia = ::stat("/sys/module/nvidia_drm", &st) == 0;
  return picture_under(wayland, std::getenv("LARKSPOOL_PICTURE_UNDER"), nvidia);
}

std::optional<uint64_t> raw_body_limit(std::string_view command,
                                       const std::vector<std::pair<std::string, std::string>>& headers) {
  if (command != "set_screen_overlay") return std::nullopt;
  std::optional<std::string> header;
  // Header names match in any case, and of several "overlay" headers the last one counts.
  for (const auto& [name, value] : headers)
    if (::strcasecmp(name.c_str(), "overlay") == 0) header = value;
  return overlay_body_limit(header);
}

}  // namespace larkspool::desktop
