#include "apps/desktop/start/start.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <iostream>
#include <system_error>

#include "apps/desktop/app_state.h"
#include "apps/desktop/context/permissions.h"
#include "apps/desktop/messages.h"
#include "apps/desktop/quit/quit.h"
#include "apps/desktop/receive/drop_receiver.h"
#include "apps/desktop/screen/anchor.h"
#include "apps/desktop/screen/messages.h"
#include "apps/desktop/server/app_server.h"
#include "apps/desktop/server/loopback.h"
#include "apps/desktop/start/start_rest.h"
#include "core/chat/chat_worker.h"
#include "core/db/open.h"
#include "core/error.h"
#include "core/files.h"
#include "core/json.h"
#include "core/log.h"
#include "core/paths/models.h"
#include "core/paths/paths.h"
#include "core/process/group_record.h"
#include "core/rows/audit.h"
#include "core/text.h"
#include "core/thread.h"
#include "player/media_info.h"

namespace larkspool::desktop {
using larkspool::shell::AppHandle;
namespace texts = larkspool::desktop_texts;

std::map<std::string, std::string> read_kept_choices(const fs::path& file, std::ostream& log) {
  std::map<std::string, std::string> out;
  std::optional<std::string> text;
  try {
    text = larkspool::read_file_if_exists(file);
  } catch (const Error&) {
    // Unreadable counts as missing: no choices, nothing printed.
  }
  if (!text) return out;
  Json root;
  try {
    root = larkspool::parse_json(*text).root;
  } catch (const Error& e) {
    log << fill_text(texts::choices_unreadable, {file.string(), e.message()}) << "\n";
    return out;
  }
  if (!root.is_object()) {
    log << fill_text(texts::choices_not_object, {file.string()}) << "\n";
    return out;
  }
  std::vector<std::pair<std::string, const Json*>> members;
  for (auto it = root.begin(); it != root.end(); ++it) members.emplace_back(it.key(), &it.value());
  std::sort(members.begin(), members.end(), [](auto& a, auto& b) { return a.first < b.first; });  // byte order
  for (auto& [key, value] : members) {
    if (!value->is_string() || key.size() > kMaxChoiceKey) continue;
    const auto& v = value->get_ref<const std::string&>();
    if (v.size() > kMaxChoiceValue) continue;
    if (out.count(key) || out.size() < kMaxChoices) out[key] = v;
  }
  return out;
}

std::optional<fs::path> videos_folder(const char* home, const char* xdg_config_home) {
  if (!home || !*home) return std::nullopt;
  fs::path config = xdg_config_home && *xdg_config_home && fs::path(xdg_config_home).is_absolute()
                        ? fs::path(xdg_config_home)
                        : fs::path(home) / ".config";
  std::optional<std::string> text;
  try {
    text = larkspool::read_file_if_exists(config / "user-dirs.dirs");
  } catch (const Error&) {
  }
  if (!text) return std::nullopt;
  std::optional<fs::path> found;
  for (std::string_view l : larkspool::split_lines(*text)) {
    size_t b = l.find_first_not_of(" \t");
    if (b == std::string_view::npos || l[b] == '#') continue;
    l.remove_prefix(b);
    constexpr std::string_view key = "XDG_VIDEOS_DIR=";
    if (l.substr(0, key.size()) != key) continue;
    l.remove_prefix(key.size());
    if (l.size() < 2 || l.front() != '"') continue;
    auto close = l.find('"', 1);
    if (close == std::string_view::npos) continue;
    std::string value(l.substr(1, close - 1));
    if (value.rfind("$HOME", 0) == 0 && (value.size() == 5 || value[5] == '/'))
      found = fs::path(std::string(home) + value.substr(5));
    else if (!value.empty() && value[0] == '/') found = fs::path(value);
  }
  if (!found) return std::nullopt;
  return *found / "Larkspool";
}

void tidy_models_when_complete(const fs::path& models) {
  const auto& model = larkspool::processor_model();
  if (larkspool::model_files_complete(models / model.folder, model)) larkspool::tidy_models_folder(models);
}

void show_window_later(std::shared_ptr<larkspool::Clock> clock, std::function<void()> show_if_hidden) {
  larkspool::start_detached_thread("show-window", [clock, show_if_hidden] {
    clock->sleep_for(std::chrono::seconds(5));
    show_if_hidden();
  });
}

FirstFrame first_frame(larkspool::Theme kept, bool desktop_dark) {
  using larkspool::Theme;
  const bool dark = kept == Theme::Dark || (kept == Theme::System && desktop_dark);
  FirstFrame f{dark ? kDarkBackground : kLightBackground, ""};
  if (kept != Theme::System)
    f.start_script = std::string("document.documentElement.setAttribute('data-theme','") +
                     (kept == Theme::Dark ? "dark" : "light") + "');";
  return f;
}

void start_library_workers(AppHandle app, larkspool::Receiver<int64_t> chat_queue) {
  auto state = app.state<AppState>();
  larkspool::ChatWorkerSetup chat;
  // The worker writes through the library's lock, which lives as long as the state.
  chat.library = std::shared_ptr<larkspool::Guarded<larkspool::Library>>(state, &state->write_library);
  chat.tool_folder = larkspool::tools_folder(state->folders);
  chat.work_folder = larkspool::work_folder(state->folders);
  chat.events = state->events;
  larkspool::start_detached_thread("chat", [state, chat = std::move(chat), queue = std::move(chat_queue)]() mutable {
    larkspool::chat_download_worker(chat, std::move(queue), state->chat_current);
  });
  // The pictures pass, the storyboards' tidying and the annotations refresh come with their
  // work.
}

void start_app(AppHandle app, std::shared_ptr<larkspool::Clock> clock) {
  app.manage(clock);

  // Folders.
  LibraryFolders folders;
  folders.data = app.app_data_dir();
  folders.storage = app.app_local_data_dir();
  folders.videos = videos_folder(std::getenv("HOME"), std::getenv("XDG_CONFIG_HOME"));
  larkspool::create_library_folders(folders);

  // One program per library: a second one started where the single-instance route cannot
  // reach the first (no session bus, another bus) leaves before it touches anything.
  if (!larkspool::hold_file_lock_for_life(larkspool::library_lock_file(folders))) {
    larkspool::log_line(texts::already_running);
    std::fflush(nullptr);
    _exit(1);
  }

  // Tools a killed run left writing are stopped before anything is started, and this run's
  // are recorded for the next.
  const std::filesystem::path started_tools = larkspool::started_tools_folder(folders);
  larkspool::kill_recorded_groups(started_tools);
  larkspool::record_started_groups_in(started_tools);

  // The main window's configuration.
  const auto& windows = app.context().windows;
  if (windows.empty()) throw Error(std::string(texts::no_window_configured));
  larkspool::shell::WindowConfig config = windows.front();

  // The app server, one thread per listener.
  larkspool::LoopbackListeners l = larkspool::bind_loopback_pair();
  std::string authority = larkspool::app_server_authority(l.port);
  auto source = std::make_shared<const std::function<std::optional<larkspool::ServedAsset>(std::string_view)>>(
      [app](std::string_view path) -> std::optional<larkspool::ServedAsset> {
        auto a = app.resolve_asset(path);
        if (!a) return std::nullopt;
        larkspool::ServedAsset s;
        s.bytes.assign(a->bytes.begin(), a->bytes.end());
        s.mime = std::move(a->mime);
        s.csp = std::move(a->csp);
        return s;
      });
  std::vector<int> pending;
  for (int fd : {l.v4, l.v6})
    if (fd >= 0) pending.push_back(fd);
  while (!pending.empty()) {
    int fd = pending.front();
    try {
      larkspool::start_detached_thread(std::string(larkspool::kAppServerThread),
                                       [fd, authority, source] { larkspool::run_app_server(fd, authority, source); });
    } catch (const std::system_error& e) {
      for (int left : pending) ::close(left);
      throw Error(std::string("start the app server's thread: ") + e.what());
    }
    pending.erase(pending.begin());
  }

  // Pages from the app server may invoke the main window's commands.
  app.add_capability(larkspool::app_server_capability_document(l.port));

  // The main window on the app server's address, in the kept theme from its first frame
  // (read here as get_settings will read it). Its page shows it as soon as the page exists, so
  // that the first paint is the page's background in that theme rather than a wait on the
  // page's scripts and first questions. At the latest it shows after 5 s. It is made before
  // the library opens: the engine starts its processes and loads the page meanwhile, and no
  // command of the page is taken before this set-up has ended.
  const larkspool::Theme kept = larkspool::load_settings(larkspool::settings_file(folders)).theme;
  if (std::string script = first_frame(kept, false).start_script; !script.empty())
    config.start_scripts.push_back(std::move(script));
  config.start_scripts.push_back(std::string(kShowAtFirstPaint));
  larkspool::shell::Window& window = app.create_window(config, "http://localhost:" + std::to_string(l.port));
  Rgba bg = first_frame(kept, window.prefers_dark()).background;
  try {
    window.set_background(bg.r, bg.g, bg.b, bg.a);
  } catch (const std::exception&) {
  }

  // Kept choices.
  auto choices = std::make_shared<KeptChoices>();
  choices->file = larkspool::choices_file(folders);
  choices->entries = read_kept_choices(choices->file, std::cerr);
  app.manage(choices);

  // The models folder.
  tidy_models_when_complete(larkspool::models_folder(folders));

  // The library, or why not.
  auto problem = std::make_shared<LibraryProblem>();
  problem->library_file = larkspool::library_file(folders);
  std::optional<larkspool::Library> library;
  try {
    library.emplace(larkspool::open_library(folders));
  } catch (const std::exception& e) {
    std::string chain = larkspool::as_error(e).message();
    larkspool::log_line(fill_text(texts::library_not_opened, {chain}));
    problem->problem = chain;
    problem->folders = folders;
  }
  if (library) {
    try {
      larkspool::audit_library_files(*library);
    } catch (const std::exception& e) {
      larkspool::log_line(fill_text(texts::audit_failed, {larkspool::as_error(e).message()}));
    }
  }
  app.manage(problem);
  app.manage(std::make_shared<Screen>());  // empty until attached to the window below
  if (library) {
    larkspool::Receiver<int64_t> chat_queue = start_app_rest(app, folders, std::move(*library), clock);
    start_library_workers(app, std::move(chat_queue));
  }

  install_direct_save_drop(app, window.label());  // says itself why when it can't
  larkspool::keep_probes_off_this_thread();       // the player's window commands never wait on ffmpeg
  try {
    attach_screen(app, window.label());
  } catch (const std::exception& e) {
    larkspool::log_line(fill_text(larkspool::screen_texts::attach_failed, {larkspool::as_error(e).message()}));
  }
  // The screen goes before the window does.
  window.add_listener([app](const larkspool::shell::RunEvent& e) {
    if (e.kind != larkspool::shell::RunEventKind::WindowCloseRequested) return;
    if (auto screen = app.state<Screen>()) close_screen(*screen);
    exit_trace().step(larkspool::screen_texts::trace_closed_before_window);
  });
  show_window_later(clock, [app, label = window.label()] {
    app.post([app, label] {
      if (auto* w = app.window(label); w && !w->is_visible()) w->show();
    });
  });
}

}  // namespace larkspool::desktop
