#include <libsoup/soup.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <iostream>

#include "core/error.h"
#include "shell/internal.h"

namespace larkspool::shell {
namespace fs = std::filesystem;

// ---- Responder ----

Responder::Responder(std::string command, Sink sink)
    : command_(std::move(command)), sink_(std::move(sink)) {}

Responder::~Responder() {
  if (take()) sink_(400, "text/plain; charset=utf-8",
                    "Command " + command_ + " ended without an answer.");
}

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
void Responder::resolve_bytes(std::string bytes) {
  if (take()) sink_(200, "application/octet-stream", std::move(bytes));
}
void Responder::reject(std::string message) {
  if (take()) sink_(400, "text/plain; charset=utf-8", std::move(message));
}

std::optional<std::string> InvokeRequest::header(std::string_view name) const {
  for (auto& [k, v] : headers)
    if (k.size() == name.size() && g_ascii_strncasecmp(k.c_str(), name.data(), k.size()) == 0)
      return v;
  return std::nullopt;
}

std::string invalid_args_text(std::string_view command, std::string_view key,
                              std::string_view reason) {
  return "invalid args `" + std::string(key) + "` for command `" + std::string(command) +
         "`: " + std::string(reason);
}

std::string state_missing_text(std::string_view command, std::string_view field) {
  return "state not managed for field `" + std::string(field) + "` on command `" +
         std::string(command) + "`";
}

// ---- AppHandle ----

void AppHandle::put_state(std::type_index type, std::shared_ptr<void> value) const {
  std::lock_guard lock(app_->state_mutex);
  app_->states[type] = std::move(value);
}

std::shared_ptr<void> AppHandle::get_state(std::type_index type) const {
  std::lock_guard lock(app_->state_mutex);
  auto it = app_->states.find(type);
  return it == app_->states.end() ? nullptr : it->second;
}

const Context& AppHandle::context() const { return app_->context; }
void AppHandle::add_capability(const Json& doc) const {
  if (!app_->context.authority) throw Error("the application has no permission lists");
  app_->context.authority->add_capability(doc);
}

std::optional<Asset> AppHandle::resolve_asset(std::string_view path) const {
  if (!app_->context.assets) return std::nullopt;
  return app_->context.assets(path);
}

static fs::path data_home() {
  const char* xdg = std::getenv("XDG_DATA_HOME");
  if (xdg && *xdg && fs::path(xdg).is_absolute()) return xdg;
  const char* home = std::getenv("HOME");
  if (!home || !*home) home = g_get_home_dir();
  if (!home || !*home || !fs::path(home).is_absolute())
    throw Error("the home folder isn't known");
  return fs::path(home) / ".local" / "share";
}

fs::path AppHandle::app_data_dir() const { return data_home() / app_->context.identifier; }
fs::path AppHandle::app_local_data_dir() const { return data_home() / app_->context.identifier; }

Window* AppHandle::window(std::string_view label) const {
  auto it = app_->windows.find(label);
  return it == app_->windows.end() ? nullptr : it->second.get();
}

Window& AppHandle::create_window(const WindowConfig& config, const std::string& url) const {
  if (app_->windows.count(config.label))
    throw Error("a window labelled " + config.label + " exists already");
  auto w = std::make_unique<WindowImpl>(*app_, config, url);
  auto* raw = w.get();
  app_->windows.emplace(config.label, std::move(w));
  return *raw;
}

namespace {
struct Posted {
  std::function<void()> work;
};
gboolean run_posted(gpointer data) {
  auto* p = static_cast<Posted*>(data);
  try {
    p->work();
  } catch (const std::exception& e) {
    std::cerr << "posted work failed: " << as_error(e).message() << "\n";
  }
  return G_SOURCE_REMOVE;
}
void free_posted(gpointer data) { delete static_cast<Posted*>(data); }
}  // namespace

void AppHandle::post(std::function<void()> work) const {
  g_idle_add_full(G_PRIORITY_DEFAULT, run_posted, new Posted{std::move(work)}, free_posted);
}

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

bool AppHandle::on_main_thread() const { return std::this_thread::get_id() == app_->main_thread; }
bool AppHandle::automation() const { return app_->automation; }

void AppHandle::show_item_in_folder(const fs::path& item) const {
  GError* err = nullptr;
  gchar* uri = g_filename_to_uri(item.c_str(), nullptr, &err);
  if (!uri) {
    std::string m = err->message;
    g_error_free(err);
    throw Error(m);
  }
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
  if (bus) {
    const gchar* uris[] = {uri, nullptr};
    GVariant* r = g_dbus_connection_call_sync(
        bus, "org.freedesktop.FileManager1", "/org/freedesktop/FileManager1",
        "org.freedesktop.FileManager1", "ShowItems", g_variant_new("(^ass)", uris, ""), nullptr,
        G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, nullptr);
    g_object_unref(bus);
    if (r) {
      g_variant_unref(r);
      g_free(uri);
      return;
    }
  }
  g_free(uri);
  // No file manager answers on the bus: open the folder that holds the item instead.
  fs::path folder = fs::is_directory(item) ? item : item.parent_path();
  gchar* folder_uri = g_filename_to_uri(folder.c_str(), nullptr, nullptr);
  gboolean ok = g_app_info_launch_default_for_uri(folder_uri, nullptr, &err);
  g_free(folder_uri);
  if (!ok) {
    std::string m = err ? err->message : "no program opens folders";
    if (err) g_error_free(err);
    throw Error("show " + item.string() + " in the file manager: " + m);
  }
}

// ---- App ----

bool App::has_plugin(PluginKind k) const {
  for (auto p : plugins)
    if (p == k) return true;
  return false;
}

void App::run_event(const RunEvent& e) {
  if (!on_event) return;
  try {
    on_event(handle(), e);
  } catch (const std::exception& ex) {
    std::cerr << "run event handler failed: " << as_error(ex).message() << "\n";
  }
}

void App::request_exit(int status) {
  exit_status = status;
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

// ---- the ipc scheme ----

namespace {

std::string percent_decode(std::string_view s) {
  std::string out;
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '%' && i + 2 < s.size() && g_ascii_isxdigit(s[i + 1]) &&
        g_ascii_isxdigit(s[i + 2])) {
      out.push_back(char(g_ascii_xdigit_value(s[i + 1]) * 16 + g_ascii_xdigit_value(s[i + 2])));
      i += 2;
    } else {
      out.push_back(s[i]);
    }
  }
  return out;
}

void finish(WebKitURISchemeRequest* req, int status, const std::string& type,
            const std::string& body, const std::string& origin) {
  GBytes* bytes = g_bytes_new(body.data(), body.size());
  GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
  WebKitURISchemeResponse* resp = webkit_uri_scheme_response_new(stream, gint64(body.size()));
  webkit_uri_scheme_response_set_status(resp, guint(status),
                                        status == 200 ? "OK"
                                        : status == 204 ? "No Content"
                                        : status == 403 ? "Forbidden"
                                                        : "Bad Request");
  webkit_uri_scheme_response_set_content_type(resp, type.c_str());
  SoupMessageHeaders* h = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_append(h, "Access-Control-Allow-Origin",
                              origin.empty() ? "*" : origin.c_str());
  soup_message_headers_append(h, "Access-Control-Allow-Methods", "POST, OPTIONS");
  soup_message_headers_append(h, "Access-Control-Allow-Headers", "*");
  soup_message_headers_append(h, "Access-Control-Expose-Headers", "*");
  soup_message_headers_append(h, "Content-Type", type.c_str());
  webkit_uri_scheme_response_set_http_headers(resp, h);  // takes ownership
  webkit_uri_scheme_request_finish_with_response(req, resp);
  g_object_unref(resp);
  g_object_unref(stream);
  g_bytes_unref(bytes);
}

std::string read_body(WebKitURISchemeRequest* req) {
  GInputStream* in = webkit_uri_scheme_request_get_http_body(req);
  std::string out;
  if (!in) return out;
  char buf[65536];
  for (;;) {
    gssize n = g_input_stream_read(in, buf, sizeof buf, nullptr, nullptr);
    if (n <= 0) break;
    out.append(buf, size_t(n));
  }
  g_object_unref(in);
  return out;
}

struct Finisher {
  WebKitURISchemeRequest* req;
  int status;
  std::string type, body, origin;
};

gboolean finish_posted(gpointer data) {
  auto* f = static_cast<Finisher*>(data);
  finish(f->req, f->status, f->type, f->body, f->origin);
  return G_SOURCE_REMOVE;
}
void free_finisher(gpointer data) {
  auto* f = static_cast<Finisher*>(data);
  g_object_unref(f->req);
  delete f;
}

void on_ipc(WebKitURISchemeRequest* req, gpointer data) {
  App& app = *static_cast<App*>(data);
  const char* method = webkit_uri_scheme_request_get_http_method(req);
  SoupMessageHeaders* h = webkit_uri_scheme_request_get_http_headers(req);
  const char* origin_c = h ? soup_message_headers_get_one(h, "Origin") : nullptr;
  std::string origin = origin_c ? origin_c : "";
  const char* path_c = webkit_uri_scheme_request_get_path(req);
  std::string command = percent_decode(path_c && *path_c == '/' ? path_c + 1 : (path_c ? path_c : ""));
  if (method && g_str_equal(method, "OPTIONS")) {
    finish(req, 204, "text/plain", "", origin);
    return;
  }
  const char* uri = webkit_uri_scheme_request_get_uri(req);
  std::string host_part = uri ? uri : "";
  WebKitWebView* view = webkit_uri_scheme_request_get_web_view(req);
  WindowImpl* window = view ? app.window_of(view) : nullptr;
  const char* page_c = view ? webkit_web_view_get_uri(view) : nullptr;
  std::string page = page_c ? page_c : "";
  // The page's own origin, from its main frame: a frame of another origin (a site's player)
  // sends its own origin and is refused, and so is an opaque one.
  bool from_main_origin = !origin.empty() && origin == url_origin(page);
  bool right_host = host_part.rfind("ipc://localhost/", 0) == 0;
  std::optional<Admission> admitted;
  if (window && from_main_origin && right_host && method && g_str_equal(method, "POST"))
    if (app.context.authority) admitted = app.context.authority->admit(window->label(), page, command);
  if (!admitted) {
    finish(req, 403, "text/plain; charset=utf-8", not_allowed_text(command), origin);
    return;
  }

  InvokeRequest request;
  request.command = command;
  request.window_label = window->label();
  request.page_url = page;
  request.admission = std::move(*admitted);
  g_object_ref(req);
  auto main_thread = app.main_thread;
  request.responder = std::make_shared<Responder>(
      command, [req, origin, main_thread](int status, std::string type, std::string body) {
        auto* f = new Finisher{req, status, std::move(type), std::move(body), origin};
        if (std::this_thread::get_id() == main_thread) {
          finish_posted(f);
          free_finisher(f);
        } else {
          g_idle_add_full(G_PRIORITY_DEFAULT, finish_posted, f, free_finisher);
        }
      });

  std::string body = read_body(req);
  const char* type_c = h ? soup_message_headers_get_content_type(h, nullptr) : nullptr;
  std::string type = type_c ? type_c : "application/json";
  if (type == "application/json" || type == "text/plain") {
    if (body.empty()) body = "{}";
    try {
      request.args = parse_json(body).root;
    } catch (const std::exception& e) {
      request.responder->reject(invalid_args_text(command, "", as_error(e).message()));
      return;
    }
    if (!request.args.is_object()) {
      request.responder->reject(invalid_args_text(command, "", "the arguments are not an object"));
      return;
    }
  } else {
    request.body = std::move(body);
    if (h) {
      SoupMessageHeadersIter it;
      soup_message_headers_iter_init(&it, h);
      const char *name, *value;
      while (soup_message_headers_iter_next(&it, &name, &value))
        request.headers.emplace_back(name, value);
    }
  }

  try {
    if (command.rfind("plugin:", 0) == 0) {
      if (!handle_shell_command(app, *window, request))
        request.responder->reject(not_found_text(command));
      return;
    }
    bool handled = app.invoke && app.invoke(app.handle(), request);
    if (!handled) request.responder->reject(not_found_text(command));
  } catch (const std::exception& e) {
    request.responder->reject(as_error(e).message());
  }
}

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
  app.activated = true;
  g_application_hold(G_APPLICATION(app.gtk));
  try {
    if (app.setup) app.setup(app.handle());
  } catch (const std::exception& e) {
    std::cerr << "error while setting up the application: " << as_error(e).message() << "\n";
    std::fflush(nullptr);
    _exit(1);
  }
  g_application_release(G_APPLICATION(app.gtk));
}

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
  app->self = app;
  if (context.identifier.empty()) throw Error("the application has no identifier");
  app->context = std::move(context);
  app->plugins = plugins_;
  app->on_second_start = on_second_start_;
  app->invoke = invoke_;
  app->setup = setup_;
  app->automation = automation_;
  return AppHandle(app);
}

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
  webkit_web_context_register_uri_scheme(app.web, "ipc", on_ipc, &app, nullptr);
  WebKitSecurityManager* sm = webkit_web_context_get_security_manager(app.web);
  webkit_security_manager_register_uri_scheme_as_cors_enabled(sm, "ipc");
#ifdef LARKSPOOL_TESTING
  if (app.automation) {
    webkit_web_context_set_automation_allowed(app.web, TRUE);
    g_signal_connect(app.web, "automation-started", G_CALLBACK(on_automation_started), &app);
  }
#endif

  // The program's own words are its business; GApplication gets the program name only.
  std::string argv0 = args.empty() ? std::string("larkspool") : args[0];
  char* argv[] = {argv0.data(), nullptr};
  g_application_run(G_APPLICATION(app.gtk), 1, argv);
  int status = app.exit_status.load();
  app.run_event({RunEventKind::LoopEnded, "", status});
  if (GdkDisplay* d = gdk_display_get_default()) gdk_display_flush(d);
  std::fflush(nullptr);
  _exit(status);
}

}  // namespace larkspool::shell
