#pragma once
// The player screen's texts, word for word. "{}" marks where `fill_text` puts a value.
#include <string_view>

namespace larkspool::screen_texts {

// set_screen_overlay's refusals.
inline constexpr std::string_view overlay_not_bytes = "Send the overlay's pixels as bytes.";
inline constexpr std::string_view no_overlay_header = "No overlay header.";
inline constexpr std::string_view overlay_too_large = "The overlay is larger than a screen.";
inline constexpr std::string_view overlay_not_filled = "The overlay's pixels don't fill its size.";

// Printed on standard error.
inline constexpr std::string_view screen_failed = "The player's screen: {}";
inline constexpr std::string_view attach_failed = "The player's screen couldn't be put in the window: {}";

// Errors of the screen's set-up and placement (lower case: they join a chain).
inline constexpr std::string_view no_page = "no page in the window";
inline constexpr std::string_view not_in_window = "the anchor isn't in a window";
inline constexpr std::string_view window_not_realized = "the window isn't realized";
inline constexpr std::string_view not_in_its_window = "the anchor isn't in its window";
inline constexpr std::string_view no_surface_for = "no surface for {}";
inline constexpr std::string_view cant_connect_x = "can't connect to X display {}";
inline constexpr std::string_view no_child_window = "no child window";
inline constexpr std::string_view no_wayland_surface_yet = "the window has no Wayland surface yet";
inline constexpr std::string_view wayland_globals = "Wayland's globals";
inline constexpr std::string_view global_missing = "the requested global was not found in the registry";
inline constexpr std::string_view global_version = "the requested version of the global is not supported";
inline constexpr std::string_view no_wayland_display = "no Wayland display";
inline constexpr std::string_view no_wayland_surface = "no Wayland surface";
inline constexpr std::string_view screen_gpu = "the screen's GPU";
inline constexpr std::string_view no_surface_format = "no surface format";

// The exit trace's step on the window's close request.
inline constexpr std::string_view trace_closed_before_window = "screen closed, before the window goes";

}  // namespace larkspool::screen_texts
