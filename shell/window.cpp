/*
 * Builds one GTK window around one WebKit view and keeps a WindowImpl record in step with both.
 * Signal handlers get that record as their data pointer and turn a close request or a destroy into
 * a RunEvent, for the window's own listeners first and then the app. The page's subscriptions sit
 * in subscriptions_, and deliver() reaches them by evaluating JavaScript in the view. Once GTK
 * destroys the window, window_ and view_ are null while the record waits for an idle callback to
 * erase it, so methods that touch the widgets check for null first.
 */
#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <iostream>
#include <string_view>

#include "core/clock.h"
#include "core/error.h"
#include "shell/app_internal.h"
#include "shell/messages.h"
#include "shell/page_recovery.h"

namespace larkspool::shell {
namespace {

// Returning FALSE lets GTK's default handler destroy the window, so on_destroy follows and
// WindowCloseRequested comes before WindowDestroyed. A direct gtk_widget_destroy() skips this
// handler.
gboolean on_delete(GtkWidget*, GdkEvent*, gpointer data) {
  auto* w = static_cast<WindowImpl*>(data);
  RunEvent e{RunEventKind::WindowCloseRequested, w->label_, 0};
  for (auto& l : w->listeners_) l(e);
  w->app_.run_event(e);
  return FALSE;  // the close goes ahead
}

void on_destroy(GtkWidget*, gpointer data) {
  auto* w = static_cast<WindowImpl*>(data);
  RunEvent e{RunEventKind::WindowDestroyed, w->label_, 0};
  for (auto& l : w->listeners_) l(e);
  w->app_.run_event(e);
  // From here the record outlives its widgets: show() and deliver() do nothing, set_background()
  // throws, and the destructor doesn't destroy the window a second time.
  w->window_ = nullptr;
  w->view_ = nullptr;
  App& app = w->app_;
  // The idle callback gets its own copy of the label, so it needs nothing from `w` when it runs.
  std::string label = w->label_;
  // The record goes once GTK is done with the signal.
  g_idle_add_full(
      G_PRIORITY_DEFAULT,
      [](gpointer p) -> gboolean {
        auto* pair = static_cast<std::pair<App*, std::string>*>(p);
        pair->first->windows.erase(pair->second);
        // Removing the source runs the destroy notify below, which frees the pair, so the callback
        // must not free it itself.
        return G_SOURCE_REMOVE;
      },
      new std::pair<App*, std::string>(&app, label),
      [](gpointer p) { delete static_cast<std::pair<App*, std::string>*>(p); });
}

// The commit comes before the new page's scripts run. Clearing when the load finishes would also
// drop what the new page subscribed to while loading.
void on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer data) {
  // A new document has none of the old one's subscriptions.
  if (event == WEBKIT_LOAD_COMMITTED) static_cast<WindowImpl*>(data)->subscriptions_.clear();
}

// Follows the state the window system reports, since gtk_window_fullscreen() is only a request and
// the user can leave fullscreen without set_fullscreen().
gboolean on_window_state(GtkWidget*, GdkEventWindowState* e, gpointer data) {
  static_cast<WindowImpl*>(data)->fullscreen_ = (e->new_window_state & GDK_WINDOW_STATE_FULLSCREEN) != 0;
  return FALSE;
}

// The engine asks to close the page (a driver's close, a script's window.close()): the
// window closes as if its close button was pressed.
void on_view_close(WebKitWebView*, gpointer data) {
  auto* w = static_cast<WindowImpl*>(data);
  // Goes through a delete event, so on_delete still runs and WindowCloseRequested is sent.
  if (w->window_) gtk_window_close(w->window_);
}

gboolean on_context_menu(WebKitWebView*, WebKitContextMenu*, GdkEvent*, WebKitHitTestResult*, gpointer) {
  return TRUE;  // no "Reload" or "Inspect" for the user
}

// The script runs in the top frame only, before the document's own scripts. The manager keeps its
// own reference, so ours is dropped.
void add_script(WebKitUserContentManager* ucm, const std::string& source) {
  WebKitUserScript* s = webkit_user_script_new(source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                               WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
  webkit_user_content_manager_add_script(ucm, s);
  webkit_user_script_unref(s);
}

// A test build lays its windows out at LARKSPOOL_TEST_WINDOW_SIZE ("520x800"), smaller than
// the usual minimum if need be, so tests see the narrow and wide layouts.
WindowConfig sized_for_tests(WindowConfig c) {
#ifdef LARKSPOOL_TESTING
  const char* text = std::getenv("LARKSPOOL_TEST_WINDOW_SIZE");
  std::string_view s = text ? text : "";
  const size_t x = s.find('x');
  int w = 0, h = 0;
  // Each number must fill its whole half: "520x800" gives 520 and 800, while "520x800px" is
  // ignored because parsing stops at the "p". An empty half, or a number too big for int, leaves 0
  // and fails the positive checks.
  if (x == std::string_view::npos || std::from_chars(s.data(), s.data() + x, w).ptr != s.data() + x ||
      std::from_chars(s.data() + x + 1, s.data() + s.size(), h).ptr != s.data() + s.size() || w <= 0 || h <= 0)
    return c;
  c.width = w;
  c.height = h;
  // A minimum of 900 with a test width of 520 drops to 520; a minimum already below the test size
  // stays.
  if (c.min_width) c.min_width = std::min(*c.min_width, w);
  if (c.min_height) c.min_height = std::min(*c.min_height, h);
#endif
  return c;
}

}  // namespace

WindowImpl::WindowImpl(App& app, const WindowConfig& given, const std::string& url) : app_(app), label_(given.label) {
  const WindowConfig c = sized_for_tests(given);
  WebKitUserContentManager* ucm = webkit_user_content_manager_new();
  add_script(ucm, bridge_script());
  if (app.has_plugin(PluginKind::Opener)) add_script(ucm, opener_script());
  if (app.has_plugin(PluginKind::Dialogs)) add_script(ucm, dialog_script());
  for (const std::string& script : c.start_scripts) add_script(ucm, script);
  // These properties can be set only while the view is constructed, hence g_object_new() and
  // scripts gathered beforehand. The view holds its own reference to the manager.
  view_ = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", app.web, "user-content-manager", ucm,
                                       "is-controlled-by-automation", app.automation ? TRUE : FALSE, nullptr));
  g_object_unref(ucm);
  WebKitSettings* settings = webkit_web_view_get_settings(view_);
  webkit_settings_set_enable_developer_extras(settings, FALSE);
  webkit_settings_set_javascript_can_access_clipboard(settings, FALSE);
  g_signal_connect(view_, "load-changed", G_CALLBACK(on_load_changed), this);
  g_signal_connect(view_, "context-menu", G_CALLBACK(on_context_menu), this);
  g_signal_connect(view_, "close", G_CALLBACK(on_view_close), this);
  recover_dead_pages(view_, system_clock());
  if (c.drag_drop) file_drops_ = follow_file_drops(app, label_, view_);

  window_ = GTK_WINDOW(gtk_application_window_new(app.gtk));
  gtk_window_set_title(window_, c.title.c_str());
  gtk_window_set_default_size(window_, c.width, c.height);
  // One minimum is enough to set the hints; the absent one becomes 0 and asks for no limit on its
  // side.
  if (c.min_width || c.min_height) {
    GdkGeometry g{};
    g.min_width = c.min_width.value_or(0);
    g.min_height = c.min_height.value_or(0);
    gtk_window_set_geometry_hints(window_, nullptr, &g, GDK_HINT_MIN_SIZE);
  }
  gtk_window_set_resizable(window_, c.resizable);
  gtk_window_set_decorated(window_, c.decorations);
  gtk_window_set_accept_focus(window_, c.focus);
  // Four bytes a pixel: a 32 by 32 icon needs exactly 4,096 bytes, and any other length leaves
  // this icon unset. Widening to size_t before multiplying keeps large dimensions from overflowing
  // int.
  if (!app.context.icon_rgba.empty() && app.context.icon_width > 0 &&
      size_t(app.context.icon_width) * size_t(app.context.icon_height) * 4 == app.context.icon_rgba.size()) {
    GBytes* b = g_bytes_new(app.context.icon_rgba.data(), app.context.icon_rgba.size());
    GdkPixbuf* pb = gdk_pixbuf_new_from_bytes(b, GDK_COLORSPACE_RGB, TRUE, 8, app.context.icon_width,
                                              app.context.icon_height, app.context.icon_width * 4);
    gtk_window_set_icon(window_, pb);
    g_object_unref(pb);
    g_bytes_unref(b);
  }
  gtk_container_add(GTK_CONTAINER(window_), GTK_WIDGET(view_));
  g_signal_connect(window_, "delete-event", G_CALLBACK(on_delete), this);
  g_signal_connect(window_, "destroy", G_CALLBACK(on_destroy), this);
  g_signal_connect(window_, "window-state-event", G_CALLBACK(on_window_state), this);
  gtk_widget_show(GTK_WIDGET(view_));
  // Creates the GdkWindow without mapping it, so set_background() has one to fill even while the
  // window is still hidden.
  gtk_widget_realize(GTK_WIDGET(window_));
  if (c.maximized) gtk_window_maximize(window_);
  if (c.fullscreen) gtk_window_fullscreen(window_);
  // Loading starts only after the scripts are added and the handlers connected, and it starts for
  // a hidden window too.
  webkit_web_view_load_uri(view_, url.c_str());
  if (c.visible) gtk_widget_show(GTK_WIDGET(window_));
}

WindowImpl::~WindowImpl() {
  if (window_) {
    // Must come before the destroy: otherwise on_destroy would run on a record that is being torn
    // down and queue another erase of its label.
    g_signal_handlers_disconnect_by_data(window_, this);
    gtk_widget_destroy(GTK_WIDGET(window_));
  }
}

void WindowImpl::show() {
  if (window_) gtk_window_present(window_);
}
void WindowImpl::hide() {
  if (window_) gtk_widget_hide(GTK_WIDGET(window_));
}
void WindowImpl::unminimize() {
  if (window_) gtk_window_deiconify(window_);
}
void WindowImpl::focus() {
  if (window_) gtk_window_present_with_time(window_, GDK_CURRENT_TIME);
}
bool WindowImpl::is_visible() const { return window_ && gtk_widget_get_visible(GTK_WIDGET(window_)); }
void WindowImpl::set_fullscreen(bool on) {
  if (!window_) return;
  if (on) gtk_window_fullscreen(window_);
  else gtk_window_unfullscreen(window_);
}

// Either sign is enough: the theme "Adwaita-dark" counts with the flag off, and "Adwaita" counts
// with it on. The suffix match is case-sensitive. g_object_get() returns a copy of the name, which
// is freed here.
bool WindowImpl::prefers_dark() const {
  GtkSettings* s = gtk_settings_get_default();
  if (!s) return false;
  gboolean dark = FALSE;
  gchar* theme = nullptr;
  g_object_get(s, "gtk-application-prefer-dark-theme", &dark, "gtk-theme-name", &theme, nullptr);
  bool out = dark || (theme && g_str_has_suffix(theme, "-dark"));
  g_free(theme);
  return out;
}

void WindowImpl::set_background(uint8_t r, uint8_t g, uint8_t b, uint8_t a) {
  if (!window_) throw Error(std::string(shell_texts::window_gone));
  // GdkRGBA takes 0 to 1, so 255 becomes 1.0 and 51 becomes 0.2. The CSS below keeps the colours
  // at 0 to 255 and scales only the alpha.
  GdkRGBA c{r / 255.0, g / 255.0, b / 255.0, a / 255.0};
  // The window's own background, then the web view's, so no white shows before the page.
  GtkCssProvider* css = gtk_css_provider_new();
  gchar* text = g_strdup_printf("window { background-color: rgba(%d,%d,%d,%g); }", r, g, b, a / 255.0);
  gtk_css_provider_load_from_data(css, text, -1, nullptr);
  g_free(text);
  gtk_style_context_add_provider(gtk_widget_get_style_context(GTK_WIDGET(window_)), GTK_STYLE_PROVIDER(css),
                                 GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
  g_object_unref(css);
  // And the X window's, which the server fills at once on mapping: until GTK first draws, an
  // unfilled window shows black.
  if (GdkWindow* w = gtk_widget_get_window(GTK_WIDGET(window_)); w && a == 255) {
    // Reached only for an opaque colour on a realized window. GTK 3 marks the call deprecated, so
    // the warning is silenced around it.
    G_GNUC_BEGIN_IGNORE_DEPRECATIONS
    gdk_window_set_background_rgba(w, &c);
    G_GNUC_END_IGNORE_DEPRECATIONS
  }
  webkit_web_view_set_background_color(view_, &c);
}

// A listener must not add another while it is being called: on_delete and on_destroy are looping
// over this vector, and push_back may move its storage.
void WindowImpl::add_listener(std::function<void(const RunEvent&)> listener) {
  listeners_.push_back(std::move(listener));
}

// Ids keep counting up across page loads, so an id left from an old document can't remove a new
// one's subscription. The same handler may subscribe twice and gets two ids.
uint64_t WindowImpl::listen(const std::string& event, uint64_t handler) {
  uint64_t id = next_subscription_++;
  subscriptions_.emplace(event, std::make_pair(id, handler));
  return id;
}

// Event and id must both match; an unknown pair changes nothing. The loop ends at the erase, which
// invalidates the iterator.
void WindowImpl::unlisten(const std::string& event, uint64_t id) {
  auto [lo, hi] = subscriptions_.equal_range(event);
  for (auto it = lo; it != hi; ++it)
    if (it->second.first == id) {
      subscriptions_.erase(it);
      return;
    }
}

void WindowImpl::deliver(const std::string& event, const Json& payload) {
  if (!view_) return;
  auto [lo, hi] = subscriptions_.equal_range(event);
  for (auto it = lo; it != hi; ++it) {
    Json ev = {{"event", event}, {"id", it->second.first}, {"payload", payload}};
    // Subscription 3 with handler 7 on "ping" becomes
    // deliver(7,{"event":"ping","id":3,"payload":...}). The && makes the call do nothing in a
    // document where the bridge object doesn't exist.
    std::string js = "window.__LARKSPOOL_SHELL__&&window.__LARKSPOOL_SHELL__.deliver(" +
                     std::to_string(it->second.second) + "," + write_json(ev) + ")";
    // Main frame only (no frame name, no world): the page's own world.
    webkit_web_view_evaluate_javascript(view_, js.c_str(), gssize(js.size()), nullptr, nullptr, nullptr, nullptr,
                                        nullptr);
  }
}

}  // namespace larkspool::shell
