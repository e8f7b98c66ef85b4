/*
 * Turns what X, /proc and the application entries say about a window into answers for the drag. A
 * property's raw bytes pass through property_bytes into small parsers that use no GDK, so those
 * rules can be run on plain strings. receiver_info gathers the class and the executable
 * separately, each absent on its own. should_hold picks the process's memory map for a foreign
 * window and the desktop's name for any other. The name lookup starts from the class text alone
 * and touches no window. No state is kept between calls.
 */
#include "dragndrop-source/receiver.h"

#include <gdk/gdkx.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <system_error>

#include "core/files.h"
#include "core/text.h"

namespace larkspool::dragndrop {
namespace fs = std::filesystem;

namespace {

// A fixed ASCII set, so the result doesn't depend on the locale and bytes above 127 are not
// spaces.
bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

// The result points into the caller's text; parse_desktop_entry copies it into a string before
// storing it.
std::string_view trim(std::string_view s) {
  while (!s.empty() && is_space(s.front())) s.remove_prefix(1);
  while (!s.empty() && is_space(s.back())) s.remove_suffix(1);
  return s;
}

// Folds A to Z only. The bytes of multi-byte UTF-8 characters stay as they are, so the length is
// kept and the text stays valid.
std::string lower(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
  return out;
}

bool same_ignoring_case(std::string_view a, std::string_view b) { return a.size() == b.size() && lower(a) == lower(b); }

std::optional<std::string> env(const char* name) {
  const char* v = std::getenv(name);
  if (!v) return std::nullopt;
  return std::string(v);
}

// Reads a property of a foreign window; X errors (a window gone meanwhile) only make it absent.
std::optional<std::string> property_bytes(GdkWindow* window, const char* name, const char* type, gulong length) {
  GdkDisplay* display = gdk_window_get_display(window);
  bool x11 = GDK_IS_X11_DISPLAY(display);
  if (x11) gdk_x11_display_error_trap_push(display);
  GdkAtom got_type;
  gint format = 0, got = 0;
  guchar* data = nullptr;
  gboolean ok = gdk_property_get(window, gdk_atom_intern_static_string(name), gdk_atom_intern_static_string(type), 0,
                                 length, FALSE, &got_type, &format, &got, &data);
  // Popped before the result is looked at, so both ways out leave the trap stack balanced.
  if (x11) gdk_x11_display_error_trap_pop_ignored(display);
  if (!ok || !data) {
    g_free(data);
    return std::nullopt;
  }
  std::string bytes(reinterpret_cast<const char*>(data), size_t(std::max(got, 0)));
  g_free(data);
  return bytes;
}

}  // namespace

// For "dolphin\0Dolphin\0" the first zero is at 7 and the class is "Dolphin". A missing last zero
// is accepted; an empty class counts as absent.
std::optional<std::string> wm_class_from_bytes(std::string_view property) {
  size_t zero = property.find('\0');
  if (zero == std::string_view::npos || zero + 1 == property.size()) return std::nullopt;
  std::string_view rest = property.substr(zero + 1);
  std::string_view cls = rest.substr(0, rest.find('\0'));
  if (cls.empty()) return std::nullopt;
  return utf8_lossy(cls);
}

// Where a long has eight bytes one item arrives as eight, elsewhere as four. memcpy is used
// because the text's bytes need not be aligned for an integer.
std::optional<uint32_t> pid_from_bytes(std::string_view property) {
  if (property.size() < 4) return std::nullopt;
  if (property.size() < 8) {
    uint32_t v;
    std::memcpy(&v, property.data(), 4);
    return v;
  }
  uint64_t v;
  std::memcpy(&v, property.data(), 8);
  if (v > UINT32_MAX) return std::nullopt;
  return uint32_t(v);
}

// The order decides for a process that maps both toolkits: Qt wins and is not held. A readable map
// with neither library is held only after the drop.
bool hold_for_maps(const std::optional<std::string>& maps, bool drop_performed) {
  if (!maps) return true;
  if (maps->find("/libQt") != std::string::npos) return false;
  if (maps->find("/libgtk-4") != std::string::npos) return true;
  return drop_performed;
}

// Compares whole parts between colons: "ubuntu:KDE" fails on "ubuntu", then matches "KDE" and
// answers false.
bool hold_for_desktop(const std::optional<std::string>& current_desktop) {
  if (!current_desktop || !is_valid_utf8(*current_desktop)) return true;
  std::string_view rest = *current_desktop;
  for (;;) {
    size_t colon = rest.find(':');
    if (same_ignoring_case(rest.substr(0, colon), "kde")) return false;
    if (colon == std::string_view::npos) return true;
    rest.remove_prefix(colon + 1);
  }
}

DesktopEntry parse_desktop_entry(std::string_view text) {
  DesktopEntry out;
  bool in_entry = false;
  while (!text.empty()) {
    size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    line = trim(line);
    if (line.empty()) continue;
    if (line.front() == '[') {
      // Every other group header switches reading off again, so the Name of an action's group
      // can't replace the application's. Translated keys such as "Name[de]=" don't match "Name="
      // either.
      in_entry = line == "[Desktop Entry]";
    } else if (in_entry && line.starts_with("Name=")) {
      out.name = std::string(trim(line.substr(5)));
    } else if (in_entry && line.starts_with("StartupWMClass=")) {
      out.window_class = std::string(trim(line.substr(15)));
    }
  }
  return out;
}

std::vector<fs::path> application_folders() {
  std::vector<fs::path> out;
  if (auto home = env("XDG_DATA_HOME")) out.emplace_back(*home);
  else if (auto h = env("HOME")) out.push_back(fs::path(*h) / ".local/share");
  auto dirs = env("XDG_DATA_DIRS");
  std::string list = dirs && is_valid_utf8(*dirs) ? *dirs : "/usr/local/share:/usr/share";
  size_t from = 0;
  while (from < list.size()) {
    size_t colon = std::min(list.find(':', from), list.size());
    // Empty parts are skipped: "/a::/b" gives "/a" and "/b".
    if (colon > from) out.emplace_back(list.substr(from, colon - from));
    from = colon + 1;
  }
  return out;
}

// A matching StartupWMClass wins at once, in whichever folder it is found. A matching file name is
// only remembered, the first one found, and used after every folder has been searched.
std::string receiver_name_in(std::string_view window_class, const std::vector<fs::path>& folders) {
  const std::string wanted = lower(window_class);
  std::optional<std::string> fallback;
  for (const fs::path& folder : folders) {
    std::error_code ec;
    fs::directory_iterator it(folder / "applications", ec), end;
    // A missing folder or a failed step ends this folder's scan only; the next folder is still
    // searched.
    for (; !ec && it != end; it.increment(ec)) {
      const std::string file = it->path().filename().native();
      size_t dot = file.rfind('.');
      if (dot == std::string::npos || dot == 0 || file.substr(dot + 1) != "desktop") continue;
      std::string stem = file.substr(0, dot);
      if (!is_valid_utf8(stem)) continue;
      std::optional<std::string> text;
      try {
        text = read_file_if_exists(it->path());
      } catch (const std::exception&) {
      }
      if (!text || !is_valid_utf8(*text)) continue;
      DesktopEntry entry = parse_desktop_entry(*text);
      if (!entry.name || entry.name->empty()) continue;
      if (entry.window_class && same_ignoring_case(*entry.window_class, window_class)) return *entry.name;
      std::string s = lower(stem);
      // For the class "dolphin", the stem "org.kde.dolphin" matches through its ".dolphin" ending.
      if (!fallback && (s == wanted || s.ends_with("." + wanted))) fallback = *entry.name;
    }
  }
  if (fallback) return *fallback;
  size_t last = window_class.rfind('.');
  // Without an entry, only a class with two or more dots is shortened: "org.gnome.Nautilus"
  // becomes "Nautilus", while "a.b" stays whole.
  if (last == std::string_view::npos || window_class.find('.') == last) return std::string(window_class);
  return std::string(window_class.substr(last + 1));
}

std::string receiver_name_from_desktop_files(std::string_view window_class) {
  return receiver_name_in(window_class, application_folders());
}

bool is_foreign(GdkWindow* window) { return window && gdk_window_get_window_type(window) == GDK_WINDOW_FOREIGN; }

std::optional<std::string> destination_wm_class(GdkWindow* window) {
  auto bytes = property_bytes(window, "WM_CLASS", "STRING", 1024);
  if (!bytes) return std::nullopt;
  return wm_class_from_bytes(*bytes);
}

std::optional<uint32_t> window_pid(GdkWindow* window) {
  // GDK rounds the length of 1 up to four bytes, which is one 32-bit item.
  auto bytes = property_bytes(window, "_NET_WM_PID", "CARDINAL", 1);
  if (!bytes) return std::nullopt;
  return pid_from_bytes(*bytes);
}

ReceiverInfo receiver_info(GdkWindow* window) {
  ReceiverInfo info;
  info.window_class = destination_wm_class(window);
  if (auto pid = window_pid(window)) {
    std::error_code ec;
    // Reading the link fails for a process that has ended or belongs to another user; the
    // executable then stays absent and the class is kept.
    fs::path exe = fs::read_symlink("/proc/" + std::to_string(*pid) + "/exe", ec);
    if (!ec) info.executable = exe;
  }
  return info;
}

bool should_hold(GdkDragContext* context, bool drop_performed) {
  GdkWindow* dest = gdk_drag_context_get_dest_window(context);
  if (is_foreign(dest)) {
    auto pid = window_pid(dest);
    if (!pid) return true;
    std::optional<std::string> maps;
    try {
      maps = read_file_if_exists("/proc/" + std::to_string(*pid) + "/maps");
    } catch (const std::exception&) {
    }
    // A map that isn't valid UTF-8 counts as unreadable, and so leads to a hold.
    if (maps && !is_valid_utf8(*maps)) maps.reset();
    return hold_for_maps(maps, drop_performed);
  }
  return hold_for_desktop(env("XDG_CURRENT_DESKTOP"));
}

}  // namespace larkspool::dragndrop
