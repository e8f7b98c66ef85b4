#pragma once
// The setup hook: folders, kept choices, the library or the reason it failed to open, the
// app server, the page's permissions and the main window. What it puts into the managed
// state is in managed_records.h.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <iosfwd>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "apps/desktop/managed_records.h"
#include "core/channel.h"
#include "core/clock.h"
#include "core/rows/settings_file.h"
#include "shell/app.h"

namespace larkspool::desktop {

// Reads choices.json; messages (unreadable, not an object) go to `log`.
std::map<std::string, std::string> read_kept_choices(const fs::path& file, std::ostream& log);

// The XDG videos folder joined with "Larkspool", from user-dirs.dirs; none without an entry.
std::optional<fs::path> videos_folder(const char* home, const char* xdg_config_home);

// Stray folders in "models" go only once the processor's model is complete: a download in
// progress keeps its folder.
void tidy_models_when_complete(const fs::path& models_folder);

// On a thread of its own: sleeps 5 s on `clock`, then calls `show_if_hidden`. The page shows
// the window itself as soon as it exists (kShowAtFirstPaint); this is the latest it appears.
void show_window_later(std::shared_ptr<larkspool::Clock> clock, std::function<void()> show_if_hidden);

// The two background colours of the window, by desktop theme.
struct Rgba {
  uint8_t r, g, b, a;
};
inline constexpr Rgba kDarkBackground{20, 20, 19, 255};
inline constexpr Rgba kLightBackground{244, 244, 242, 255};

// The window's look before the page has read its settings: the kept theme (or, for "system",
// the desktop's) gives the background the window and the web view paint, and a chosen theme is
// set on the page's root element before its first paint, as the page itself will set it. So the
// first frame is never of the other theme, however late the page shows the window.
struct FirstFrame {
  Rgba background;
  std::string start_script;  // empty for "system": the page follows the desktop by itself
};
FirstFrame first_frame(larkspool::Theme kept, bool desktop_dark);

// Run at the start of the page's document: it shows the window, so that the window appears
// with the page's first paint (its background, in the theme above) instead of after the
// page's scripts have loaded and asked their first questions.
inline constexpr std::string_view kShowAtFirstPaint =
    "window.__LARKSPOOL_SHELL__&&window.__LARKSPOOL_SHELL__.invoke('plugin:window|show',{label:'main'}).catch(()=>{});";

// The threads set-up starts once the application state exists, beside the named ones.
void start_library_workers(larkspool::shell::AppHandle app, larkspool::Receiver<int64_t> chat_queue);

// The setup hook. Throws on what is fatal; a library that fails to open is not. The clock
// goes into the managed state for the commands.
void start_app(larkspool::shell::AppHandle app, std::shared_ptr<larkspool::Clock> clock);

}  // namespace larkspool::desktop
