#pragma once
// The window shell: a GTK application with WebKit web views, a command bridge over the
// `ipc` URI scheme, named events to the page, managed state, plugins and run events. It
// knows nothing of the program's commands; the program hands it a Context (context.h), an
// invoke handler and a setup hook. What it guarantees:
//   - Every request the bridge takes is answered exactly once (Responder).
//   - A command reaches the invoke handler only past the gate and the permission lists: a
//     POST to ipc://localhost/ from a web view of one of its windows, whose Origin equals
//     the origin of the page that view shows (bridge.h), for a command the permission lists
//     grant that window and page address. The engine does not say which frame sent a
//     request: frames of the page's own origin count as the page; all others are refused.
//   - Events go to the windows' pages in posting order; any thread may post or emit.
//
// Bridge, as the page sees it (a script the shell puts into every main frame provides
// `window.__LARKSPOOL_SHELL__` with `invoke`, `listen` and `transformCallback`):
//   POST ipc://localhost/{command, percent-encoded}
//     Content-Type application/json: the body is the argument object;
//     any other type: the body is raw bytes, the request's headers travel with it.
//   200 application/json: the answer; 200 application/octet-stream: bytes;
//   400 text/plain: a rejection, the body is its text; 403: refused by the gate or the
//   permission lists.
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <typeindex>
#include <utility>
#include <vector>

#include "core/json.h"
#include "shell/authority.h"
#include "shell/context.h"
#include "shell/package_kind.h"

namespace larkspool::shell {

class App;
class Window;

enum class RunEventKind { ExitRequested, WindowCloseRequested, WindowDestroyed, LoopEnded };
struct RunEvent {
  RunEventKind kind;
  std::string label;  // the window, for window events
  int status = 0;     // the loop's status, for LoopEnded
};

// Answers one request exactly once, from any thread. A responder dropped without an
// answer rejects its request, so no page promise waits for ever.
class Responder {
public:
  using Sink = std::function<void(int status, std::string content_type, std::string body)>;
  Responder(std::string command, Sink sink);
  ~Responder();
  Responder(const Responder&) = delete;
  Responder& operator=(const Responder&) = delete;

  void resolve(const Json& value);
  // An answer already written as JSON text.
  void resolve_json_text(std::string text);
  void resolve_bytes(std::string bytes);
  void reject(std::string message);
  bool answered() const;

private:
  bool take();
  std::string command_;
  Sink sink_;
  mutable std::mutex mutex_;
  bool done_ = false;
};

struct InvokeRequest {
  std::string command;
  Json args = Json::object();                                // the argument object (empty with a raw body)
  std::optional<std::string> body;                           // raw bytes, when the page sent them
  std::vector<std::pair<std::string, std::string>> headers;  // of a raw-body request
  std::string window_label;
  std::string page_url;
  Admission admission;
  std::shared_ptr<Responder> responder;

  std::optional<std::string> header(std::string_view name) const;  // case-insensitive
};

// The shell's texts for bad arguments and missing state.
std::string invalid_args_text(std::string_view command, std::string_view key, std::string_view reason);
std::string state_missing_text(std::string_view command, std::string_view field);

// A copyable handle on the running application.
class AppHandle {
public:
  AppHandle() = default;
  explicit AppHandle(std::shared_ptr<App> app) : app_(std::move(app)) {}

  template <class T>
  void manage(std::shared_ptr<T> value) const {
    put_state(std::type_index(typeid(T)), std::static_pointer_cast<void>(std::move(value)));
  }
  // Nothing when no record of that type was put in place.
  template <class T>
  std::shared_ptr<T> state() const {
    return std::static_pointer_cast<T>(get_state(std::type_index(typeid(T))));
  }

  const Context& context() const;
  // $XDG_DATA_HOME (when absolute) or ~/.local/share, joined with the application id.
  std::filesystem::path app_data_dir() const;
  std::filesystem::path app_local_data_dir() const;
  // Adds a capability while the program runs; errors when it does not resolve.
  void add_capability(const Json& doc) const;
  std::optional<Asset> resolve_asset(std::string_view path) const;

  // Main thread only.
  Window* window(std::string_view label) const;
  Window& create_window(const WindowConfig& config, const std::string& url) const;

  // Any thread.
  void post(std::function<void()> work) const;  // runs on the main loop, in posting order
  void emit(std::string event, Json payload) const;
  void exit(int status) const;  // ends the event loop with that status
  bool on_main_thread() const;
  bool automation() const;

  // Shows a file or folder in the file manager (main thread). Errors in plain words.
  void show_item_in_folder(const std::filesystem::path& item) const;
  // Opens a file or folder with the desktop's default program for it (any thread). Errors in
  // plain words.
  void open_with_default_program(const std::filesystem::path& file) const;
  // The kind of package the program was installed from (package_kind.h), asked afresh.
  PackageKind package_kind() const;

  App* get() const { return app_.get(); }

private:
  void put_state(std::type_index type, std::shared_ptr<void> value) const;
  std::shared_ptr<void> get_state(std::type_index type) const;
  std::shared_ptr<App> app_;
};

class Window {
public:
  virtual ~Window() = default;
  virtual const std::string& label() const = 0;
  virtual void show() = 0;
  virtual void hide() = 0;
  virtual void unminimize() = 0;
  virtual void focus() = 0;
  virtual bool is_visible() const = 0;
  virtual void set_fullscreen(bool on) = 0;
  virtual bool is_fullscreen() const = 0;
  virtual bool prefers_dark() const = 0;  // the desktop theme is dark
  virtual void set_background(uint8_t r, uint8_t g, uint8_t b, uint8_t a) = 0;
  // Window events (close asked for, destroyed), on the main thread.
  virtual void add_listener(std::function<void(const RunEvent&)> listener) = 0;
};

using InvokeHandler = std::function<bool(AppHandle app, InvokeRequest& request)>;
using SetupHook = std::function<void(AppHandle app)>;
using RunEventHandler = std::function<void(AppHandle app, const RunEvent& event)>;
using SecondStartHandler = std::function<void(AppHandle app, std::vector<std::string> args, std::string cwd)>;

enum class PluginKind { SingleInstance, Opener, Clipboard, Dialogs, Updater, Process };

class Builder {
public:
  Builder& single_instance(SecondStartHandler on_second_start);
  Builder& plugin(PluginKind kind);  // the plugins that take no configuration
  Builder& invoke_handler(InvokeHandler handler);
  Builder& setup(SetupHook hook);
  Builder& automation(bool on);  // honoured only in test builds
  const std::vector<PluginKind>& plugins() const { return plugins_; }

  // Fails when the context cannot be used (a capability that does not resolve).
  AppHandle build(Context context);
  // Runs the event loop; `args` are the process's own words. Never returns: the process
  // exits with the loop's status once `on_event` has seen the loop end.
  [[noreturn]] void run(AppHandle app, RunEventHandler on_event, std::vector<std::string> args);

private:
  std::vector<PluginKind> plugins_;
  SecondStartHandler on_second_start_;
  InvokeHandler invoke_;
  SetupHook setup_;
  bool automation_ = false;
};

// Page scripts the shell puts into main frames.
std::string bridge_script();
std::string opener_script();
std::string dialog_script();

}  // namespace larkspool::shell
