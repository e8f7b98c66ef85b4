#pragma once
// Who receives a drag: the destination window's class and process (X11 properties and
// /proc), whether that program waits for files still being made, and its display name from
// the desktop's application entries. Nothing here fails a drag: what cannot be read is
// absent, and the hold rule then holds.
//   - The GDK functions run on the GTK main thread and ask X only about windows GDK reports
//     as another program's (GDK_WINDOW_FOREIGN).
//   - The name lookup reads only files and the environment, so it runs off the main thread.
#include <gdk/gdk.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace larkspool::dragndrop {

// What the program's receiver check is given about the destination window.
struct ReceiverInfo {
  std::optional<std::string> window_class;          // the class part of WM_CLASS
  std::optional<std::filesystem::path> executable;  // where /proc/<pid>/exe points
};

// The pure rules, over the bytes and texts the GDK functions read.
// WM_CLASS holds the instance and the class, each ending in a zero byte.
std::optional<std::string> wm_class_from_bytes(std::string_view property);
// _NET_WM_PID as gdk_property_get hands it back: 32-bit items as native longs.
std::optional<uint32_t> pid_from_bytes(std::string_view property);
// The hold rule for a known foreign window: its process's memory map (none: unreadable).
bool hold_for_maps(const std::optional<std::string>& maps, bool drop_performed);
// The hold rule without a destination window: XDG_CURRENT_DESKTOP's value (none: unset).
bool hold_for_desktop(const std::optional<std::string>& current_desktop);

// One application entry's "[Desktop Entry]" name and window class.
struct DesktopEntry {
  std::optional<std::string> name;
  std::optional<std::string> window_class;
};
DesktopEntry parse_desktop_entry(std::string_view text);
// The folders searched for "applications", data home first, from the environment.
std::vector<std::filesystem::path> application_folders();
// The display name for a window class, searching `folders`' "applications" subfolders.
std::string receiver_name_in(std::string_view window_class, const std::vector<std::filesystem::path>& folders);
// The same over application_folders(); always gives a name.
std::string receiver_name_from_desktop_files(std::string_view window_class);

// Main thread.
bool is_foreign(GdkWindow* window);
std::optional<std::string> destination_wm_class(GdkWindow* window);
std::optional<uint32_t> window_pid(GdkWindow* window);
ReceiverInfo receiver_info(GdkWindow* window);
// Whether a file-list request may be held open until the files are made.
bool should_hold(GdkDragContext* context, bool drop_performed);

}  // namespace larkspool::dragndrop
