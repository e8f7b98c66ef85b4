// The application record, its handle, the Responder and the event loop.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "core/error.h"
#include "core/log.h"
#include "core/text.h"
#include "shell/app_internal.h"
#include "shell/messages.h"

namespace larkspool::shell {
namespace fs = std::filesystem;

// ---- Responder ----

Responder::Responder(std::string command, Sink sink) : command_(std::move(command)), sink_(std::move(sink)) {}

Responder::~Responder() {
  if (take()) sink_(400, "text/plain; charset=utf-8", fill_text(shell_texts::unanswered, {command_}));
}

// The first caller gets true and later ones false, so of two threads racing to answer only one
// reaches the sink. The lock ends on return: the sink runs outside it and may call answered(),
// which takes the same non-recursive mutex.
bool Responder::take() {
  std::lock_guard lock(mutex_);
  if (done_) return false;
  done_ = true;
  return true;
}

bool Responder::answered() const {
  std::lock_guard lock(mutex_);
  return done_;
}

void Responder::resolve(const Json& value) {
  if (take()) sink_(200, "application/json", write_json(value));
}
void Responder::resolve_json_text(std::string text) {
  if (take()) sink_(200, "application/json", std::move(text));
}
void Responder::resolve_bytes(std::string bytes) {
  if (take()) sink_(200, "application/octet-stream", std::move(bytes));
}
void Responder::reject(std::string message) {
  if (take()) sink_(400, "text/plain; charset=utf-8", std::move(message));
}

// The first match wins when a name occurs twice. Lengths are compared first, since comparing
// k.size() characters alone would take "Content" for "Content-Type".
std::optional<std::string> InvokeRequest::header(std::string_view name) const {
  for (auto& [k, v] : headers)
    if (k.size() == name.size() && g_ascii_strncasecmp(k.c_str(), name.data(), k.size()) == 0) return v;
  return std::nullopt;
}

std::string invalid_args_text(std::string_view command, std::string_view key, std::string_view reason) {
  return fill_text(shell_texts::invalid_args, {key, command, reason});
}

std::string state_missing_text(std::string_view command, std::string_view field) {
  return fill_text(shell_texts::state_missing, {field, command});
}

// ---- AppHandle ----

void AppHandle::put_state(std::type_index type, std::shared_ptr<void> value) const {
  // A second value of the same type replaces the first. If the map held the last reference, the
  // old value is destroyed under this lock, so its destructor must not call manage() or state().
  std::lock_guard lock(app_->state_mutex);
  app_->states[type] = std::move(value);
}

// Lookup is by the exact type given to manage(), which is what lets state() cast the void pointer
// back; a record stored as a derived type is not found under its base.
std::shared_ptr<void> AppHandle::get_state(std::type_index type) const {
  std::lock_guard lock(app_->state_mutex);
  auto it = app_->states.find(type);
  return it == app_->states.end() ? nullptr : it->second;
}

const Context& AppHandle::context() const { return app_->context; }
void AppHandle::add_capability(const Json& doc) const {
  if (!app_->context.authority) throw Error(std::string(shell_texts::no_permission_lists));
  app_->context.authority->add_capability(doc);
}

std::optional<Asset> AppHandle::resolve_asset(std::string_view path) const {
  if (!app_->context.assets) return std::nullopt;
  return app_->context.assets(path);
}

// Empty and relative values of XDG_DATA_HOME are passed over; an empty HOME falls back to GLib's
// answer, while a relative HOME is an error. With XDG_DATA_HOME=data and HOME=/home/u the result
// is /home/u/.local/share.
static fs::path data_home() {
  const char* xdg = std::getenv("XDG_DATA_HOME");
  if (xdg && *xdg && fs::path(xdg).is_absolute()) return xdg;
  const char* home = std::getenv("HOME");
  if (!home || !*home) home = g_get_home_dir();
  if (!home || !*home || !fs::path(home).is_absolute()) throw Error(std::string(shell_texts::home_unknown));
  return fs::path(home) / ".local" / "share";
}

fs::path AppHandle::app_data_dir() const { return data_home() / app_->context.identifier; }
fs::path AppHandle::app_local_data_dir() const { return data_home() / app_->context.identifier; }

Window* AppHandle::window(std::string_view label) const {
  auto it = app_->windows.find(label);
  return it == app_->windows.end() ? nullptr : it->second.get();
}

Window& AppHandle::create_window(const WindowConfig& config, const std::string& url) const {
  // Checked before construction because emplace would keep the old entry and destroy the new
  // window, and the reference returned below would dangle.
  if (app_->windows.count(config.label)) throw Error(fill_text(shell_texts::window_exists, {config.label}));
  auto w = std::make_unique<WindowImpl>(*app_, config, url);
  auto* raw = w.get();
  app_->windows.emplace(config.label, std::move(w));
  return *raw;
}

namespace {
struct Posted {
  std::function<void()> work;
};
// One-shot idle callback. An exception is logged here because it must not unwind through GLib's C
// frames.
gboolean run_posted(gpointer data) {
  auto* p = static_cast<Posted*>(data);
  try {
    p->work();
  } catch (const std::exception& e) {
    log_line(fill_text(shell_texts::posted_work_failed, {as_error(e).message()}));
  }
  return G_SOURCE_REMOVE;
}
void free_posted(gpointer data) { delete static_cast<Posted*>(data); }
}  // namespace

// GLib owns the heap record and calls free_posted when the source goes away, run or not. Default
// priority puts the work ahead of GTK's redraws, and sources of equal priority run in the order
// they were added.
void AppHandle::post(std::function<void()> work) const {
  g_idle_add_full(G_PRIORITY_DEFAULT, run_posted, new Posted{std::move(work)}, free_posted);
}

// The window map belongs to the main thread, so the walk happens in the posted closure, which
// keeps the App alive. The receivers are the windows that exist when it runs, not when emit() is
// called.
void AppHandle::emit(std::string event, Json payload) const {
  auto app = app_;
  post([app, event = std::move(event), payload = std::move(payload)] {
    for (auto& [label, w] : app->windows) w->deliver(event, payload);
  });
}

void AppHandle::exit(int status) const {
  auto app = app_;
  post([app, status] { app->request_exit(status); });
}

// run() records the thread; before that the stored id is the default one, which matches no running
// thread, so the answer is false everywhere.
bool AppHandle::on_main_thread() const { return std::this_thread::get_id() == app_->main_thread; }
bool AppHandle::automation() const { return app_->automation; }

namespace {
// The file URL of an absolute path; its error in GLib's words.
std::string file_uri(const fs::path& path) {
  GError* err = nullptr;
  gchar* uri = g_filename_to_uri(path.c_str(), nullptr, &err);
  if (!uri) {
    std::string m = err->message;
    g_error_free(err);
    throw Error(m);
  }
  std::string out = uri;
  g_free(uri);
  return out;
}

// Starts the desktop's default program for the URL; `what` leads the error.
void launch_default_for(const std::string& uri, std::string_view no_program, const std::string& what) {
  GError* err = nullptr;
  if (!g_app_info_launch_default_for_uri(uri.c_str(), nullptr, &err)) {
    std::string m = err ? err->message : std::string(no_program);
    if (err) g_error_free(err);
    throw Error(what + ": " + m);
  }
}
}  // namespace

void AppHandle::show_item_in_folder(const fs::path& item) const {
  std::string uri = file_uri(item);
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
  if (bus) {
    const gchar* uris[] = {uri.c_str(), nullptr};
    // Blocks the main loop for up to 5000 ms. The call takes over the floating GVariant, so the
    // arguments are not released here; a null reply, whatever the reason, leads to the folder
    // fallback.
    GVariant* r = g_dbus_connection_call_sync(
        bus, "org.freedesktop.FileManager1", "/org/freedesktop/FileManager1", "org.freedesktop.FileManager1",
        "ShowItems", g_variant_new("(^ass)", uris, ""), nullptr, G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, nullptr);
    g_object_unref(bus);
    if (r) {
      g_variant_unref(r);
      return;
    }
  }
  // No file manager answers on the bus: open the folder that holds the item instead.
  fs::path folder = fs::is_directory(item) ? item : item.parent_path();
  launch_default_for(file_uri(folder), shell_texts::no_folder_opener, "show " + item.string() + " in the file manager");
}

void AppHandle::open_with_default_program(const fs::path& file) const {
  launch_default_for(file_uri(file), shell_texts::no_opener, "open " + file.string());
}

PackageKind AppHandle::package_kind() const {
  fs::path folder = app_ ? app_->context.program_folder : fs::path();
#ifdef LARKSPOOL_TESTING
  // The program's own tests say where it lies, so a marker of theirs makes it a package.
  if (const char* f = std::getenv("LARKSPOOL_TEST_PROGRAM_FOLDER"); folder.empty() && f && *f) folder = f;
#endif
  if (folder.empty()) {
    std::error_code ec;
    folder = fs::read_symlink("/proc/self/exe", ec).parent_path();
    if (ec || folder.empty()) return PackageKind::None;
  }
  // The qualifier is needed: inside the member function the plain name finds the member, which
  // takes no folder.
  return shell::package_kind(folder);
}

// ---- App ----

bool App::has_plugin(PluginKind k) const {
  for (auto p : plugins)
    if (p == k) return true;
  return false;
}

// A std::exception from the handler is logged and the caller goes on, so it cannot keep
// request_exit() from quitting or run() from reaching _exit.
void App::run_event(const RunEvent& e) {
  if (!on_event) return;
  try {
    on_event(handle(), e);
  } catch (const std::exception& ex) {
    log_line(fill_text(shell_texts::run_event_failed, {as_error(ex).message()}));
  }
}

void App::request_exit(int status) {
  exit_status = status;
  // The flag is set before the handler runs and is shared with on_window_removed, so ExitRequested
  // is reported at most once. A later call can still change the status the process ends with.
  if (!exit_announced) {
    exit_announced = true;
    run_event({RunEventKind::ExitRequested, "", status});
  }
  g_application_quit(G_APPLICATION(gtk));
}

WindowImpl* App::window_of(WebKitWebView* view) {
  for (auto& [label, w] : windows)
    if (w->web_view() == view) return w.get();
  return nullptr;
}

// ---- the event loop ----

namespace {

#ifdef LARKSPOOL_TESTING
WebKitWebView* on_create_web_view(WebKitAutomationSession*, gpointer data) {
  App& app = *static_cast<App*>(data);
  auto it = app.windows.find("main");
  if (it == app.windows.end()) it = app.windows.begin();
  return it == app.windows.end() ? nullptr : it->second->web_view();
}

void on_automation_started(WebKitWebContext*, WebKitAutomationSession* session, gpointer data) {
  App& app = *static_cast<App*>(data);
  WebKitApplicationInfo* info = webkit_application_info_new();
  webkit_application_info_set_name(info, app.context.product_name.c_str());
  unsigned major = 0, minor = 0, micro = 0;
  // Parts that cannot be read keep their 0: version "1.4" gives 1, 4, 0.
  std::sscanf(app.context.version.c_str(), "%u.%u.%u", &major, &minor, &micro);
  webkit_application_info_set_version(info, guint64(major), guint64(minor), guint64(micro));
  webkit_automation_session_set_application_info(session, info);
  webkit_application_info_unref(info);
  g_signal_connect(session, "create-web-view", G_CALLBACK(on_create_web_view), data);
}
#endif

void on_activate(GApplication*, gpointer data) {
  App& app = *static_cast<App*>(data);
  if (app.activated) {
    // A second start of the program reached the first one.
    if (app.on_second_start) {
      gchar* cwd = g_get_current_dir();
      std::string dir = cwd;
      g_free(cwd);
      app.on_second_start(app.handle(), {}, dir);
    }
    return;
  }
  // Set before setup runs, so an activation arriving meanwhile takes the second-start branch
  // instead of running setup twice.
  app.activated = true;
  // GApplication leaves its loop once nothing holds it. This hold covers setup; after the release
  // something else, such as a window made there, must keep the loop going, or it ends.
  g_application_hold(G_APPLICATION(app.gtk));
  try {
    if (app.setup) app.setup(app.handle());
  } catch (const std::exception& e) {
    log_line(fill_text(shell_texts::setup_failed, {as_error(e).message()}));
    std::fflush(nullptr);
    _exit(1);
  }
  g_application_release(G_APPLICATION(app.gtk));
}

// GTK has already taken the window off its list here, so an empty list means the last one is gone.
// This way out does not pass through request_exit(), hence the announcement.
void on_window_removed(GtkApplication* gtk, GtkWindow*, gpointer data) {
  App& app = *static_cast<App*>(data);
  if (gtk_application_get_windows(gtk) == nullptr && !app.exit_announced) {
    app.exit_announced = true;
    app.run_event({RunEventKind::ExitRequested, "", app.exit_status.load()});
  }
}

}  // namespace

// ---- Builder ----

Builder& Builder::single_instance(SecondStartHandler on_second_start) {
  plugins_.push_back(PluginKind::SingleInstance);
  on_second_start_ = std::move(on_second_start);
  return *this;
}
Builder& Builder::plugin(PluginKind kind) {
  plugins_.push_back(kind);
  return *this;
}
Builder& Builder::invoke_handler(InvokeHandler handler) {
  invoke_ = std::move(handler);
  return *this;
}
Builder& Builder::setup(SetupHook hook) {
  setup_ = std::move(hook);
  return *this;
}
Builder& Builder::automation(bool on) {
#ifdef LARKSPOOL_TESTING
  automation_ = on;
#else
  (void)on;
#endif
  return *this;
}

AppHandle Builder::build(Context context) {
  auto app = std::make_shared<App>();
  // A weak reference, since a shared one would keep the App alive for ever; handle() locks it to
  // make new handles.
  app->self = app;
  if (context.identifier.empty()) throw Error(std::string(shell_texts::no_identifier));
  app->context = std::move(context);
  app->plugins = plugins_;
  app->on_second_start = on_second_start_;
  app->invoke = invoke_;
  app->setup = setup_;
  app->automation = automation_;
  return AppHandle(app);
}

// The handle is taken by value, which keeps the App alive while the signal handlers hold its bare
// address. The calling thread becomes the main thread.
void Builder::run(AppHandle handle, RunEventHandler on_event, std::vector<std::string> args) {
  App& app = *handle.get();
  app.on_event = std::move(on_event);
  app.main_thread = std::this_thread::get_id();
  bool unique = app.has_plugin(PluginKind::SingleInstance);
  app.gtk = gtk_application_new(app.context.identifier.c_str(),
                                unique ? G_APPLICATION_DEFAULT_FLAGS : G_APPLICATION_NON_UNIQUE);
  g_signal_connect(app.gtk, "activate", G_CALLBACK(on_activate), &app);
  g_signal_connect(app.gtk, "window-removed", G_CALLBACK(on_window_removed), &app);

  app.web = webkit_web_context_get_default();
  // Must precede g_application_run: setup runs from the activation inside it and may open windows
  // whose pages call the bridge at once.
  register_ipc_scheme(app);
  WebKitSecurityManager* sm = webkit_web_context_get_security_manager(app.web);
  // To a page under another scheme a bridge call is cross-origin, so WebKit needs ipc marked as
  // taking part in CORS.
  webkit_security_manager_register_uri_scheme_as_cors_enabled(sm, "ipc");
#ifdef LARKSPOOL_TESTING
  if (app.automation) {
    webkit_web_context_set_automation_allowed(app.web, TRUE);
    g_signal_connect(app.web, "automation-started", G_CALLBACK(on_automation_started), &app);
  }
  // GUI tests send the page's own requests to the sites through a loopback proxy to their
  // fakes, whose certificates are the tests' own.
  if (const char* proxy = std::getenv("LARKSPOOL_TEST_WEB_PROXY"); proxy && *proxy) {
    WebKitWebsiteDataManager* data = webkit_web_context_get_website_data_manager(app.web);
    const char* direct[] = {"localhost", "127.0.0.1", "::1", nullptr};
    WebKitNetworkProxySettings* settings = webkit_network_proxy_settings_new(proxy, direct);
    webkit_website_data_manager_set_network_proxy_settings(data, WEBKIT_NETWORK_PROXY_MODE_CUSTOM, settings);
    webkit_network_proxy_settings_free(settings);
    webkit_website_data_manager_set_tls_errors_policy(data, WEBKIT_TLS_ERRORS_POLICY_IGNORE);
  }
#endif

  // The program's own words are its business; GApplication gets the program name only.
  std::string argv0 = args.empty() ? std::string("larkspool") : args[0];
  // GApplication takes a null-terminated vector of char pointers; argv0 owns the bytes and must
  // outlive the run.
  char* argv[] = {argv0.data(), nullptr};
  g_application_run(G_APPLICATION(app.gtk), 1, argv);
  int status = app.exit_status.load();
  // Last chance for the program to clean up: _exit below runs no destructors and no atexit
  // handlers. For the same reason the display's queued requests and stdio are flushed by hand.
  app.run_event({RunEventKind::LoopEnded, "", status});
  if (GdkDisplay* d = gdk_display_get_default()) gdk_display_flush(d);
  std::fflush(nullptr);
  _exit(status);
}

}  // namespace larkspool::shell
