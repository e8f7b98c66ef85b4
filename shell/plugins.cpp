// The shell's own commands: window, app and event queries, and the plugins' operations.
#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "core/error.h"
#include "core/log.h"
#include "core/text.h"
#include "shell/app_internal.h"
#include "shell/args.h"
#include "shell/messages.h"
#include "shell/updater.h"

namespace larkspool::shell {
namespace {

// A JSON null counts as a missing argument, so callers test one pointer for both. The pointer
// leads into r.args and is good only while the request lives unchanged.
const Json* arg(const InvokeRequest& r, const char* key) {
  auto it = r.args.find(key);
  return it == r.args.end() || it->is_null() ? nullptr : &*it;
}

std::string need_string(const InvokeRequest& r, const char* key) { return read_arg<std::string>(r, key); }
bool need_bool(const InvokeRequest& r, const char* key) { return read_arg<bool>(r, key); }

// An id the page made: a whole number, never negative.
uint64_t need_id(const InvokeRequest& r, const char* key) { return read_arg<uint64_t>(r, key); }

// The window a window operation names ("label"), or the caller's own.
WindowImpl& target(App& app, WindowImpl& caller, const InvokeRequest& r) {
  // A "label" that is missing or not a string falls back to the caller's window; a string that
  // names no window is an error, so a mistyped label never acts on the caller by accident.
  if (const Json* l = arg(r, "label"); l && l->is_string()) {
    auto it = app.windows.find(l->get<std::string>());
    if (it == app.windows.end()) throw Error(fill_text(shell_texts::no_window_labelled, {l->get<std::string>()}));
    return *it->second;
  }
  return caller;
}

// Answers the request itself and returns true, or returns false with nothing answered when the
// operation is unknown. The target is looked up before the operation's name is examined, so an
// unknown label throws even then.
bool window_op(App& app, WindowImpl& caller, const std::string& op, InvokeRequest& r) {
  auto& resp = *r.responder;
  WindowImpl& w = target(app, caller, r);
  if (op == "show") {
    w.show();
    resp.resolve(nullptr);
  } else if (op == "hide") {
    w.hide();
    resp.resolve(nullptr);
  } else if (op == "set_fullscreen") {
    w.set_fullscreen(need_bool(r, "value"));
    resp.resolve(nullptr);
  } else if (op == "is_fullscreen") {
    resp.resolve(w.is_fullscreen());
  } else if (op == "is_visible") {
    resp.resolve(w.is_visible());
  } else if (op == "theme") {
    resp.resolve(w.prefers_dark() ? "dark" : "light");
  } else if (op == "set_theme") {
    // The theme may come as "value" or "theme", the first winning. Neither one, or any string but
    // "dark", turns the dark preference off. GtkSettings belongs to the whole screen, not to one
    // window, so the label makes no difference here.
    const Json* t = arg(r, "value");
    if (!t) t = arg(r, "theme");
    if (t && !t->is_string()) throw Error(invalid_args_text(r.command, "value", shell_texts::expected_theme));
    if (GtkSettings* s = gtk_settings_get_default())
      g_object_set(s, "gtk-application-prefer-dark-theme", t && t->get<std::string>() == "dark" ? TRUE : FALSE,
                   nullptr);
    resp.resolve(nullptr);
  } else if (op == "title") {
    resp.resolve(w.gtk_window() ? gtk_window_get_title(w.gtk_window()) : "");
  } else if (op == "is_maximized") {
    resp.resolve(w.gtk_window() && gtk_window_is_maximized(w.gtk_window()));
  } else if (op == "is_focused") {
    resp.resolve(w.gtk_window() && gtk_window_is_active(w.gtk_window()));
  } else if (op == "scale_factor") {
    resp.resolve(w.gtk_window() ? gtk_widget_get_scale_factor(GTK_WIDGET(w.gtk_window())) : 1);
  } else if (op == "inner_size") {
    int width = 0, height = 0, scale = 1;
    if (w.gtk_window()) {
      gtk_window_get_size(w.gtk_window(), &width, &height);
      scale = gtk_widget_get_scale_factor(GTK_WIDGET(w.gtk_window()));
    }
    // GTK measures in logical pixels, the page is answered in device pixels: a window of 800 by
    // 600 at scale 2 gives 1600 by 1200. Without a GTK window the size is 0 by 0.
    resp.resolve(Json{{"width", width * scale}, {"height", height * scale}});
  } else {
    return false;
  }
  return true;
}

// Deny scopes are all tried first, so one match there beats every allow scope. A URL that matches
// nothing is refused, and scope entries without a string "url" are passed over, neither allowing
// nor denying.
bool allowed_url(const InvokeRequest& r, const std::string& url) {
  for (auto& d : r.admission.deny_scopes)
    if (d.is_object() && d.contains("url") && d["url"].is_string() && glob_match(d["url"].get<std::string>(), url))
      return false;
  for (auto& a : r.admission.allow_scopes)
    if (a.is_object() && a.contains("url") && a["url"].is_string() && glob_match(a["url"].get<std::string>(), url))
      return true;
  return false;
}

// What a dialog needs to answer its request after the command has returned. It is allocated when
// the dialog is shown, and the response handler that receives it deletes it, so each dialog needs
// its own.
struct DialogReply {
  DialogReply(std::shared_ptr<Responder> r, bool f, bool m) : responder(std::move(r)), file(f), multiple(m) {}
  std::shared_ptr<Responder> responder;
  bool file = false;
  bool multiple = false;
  // Custom buttons answer the chosen button's words; `labels[i]` is response i's, and the last
  // one is what closing the question answers.
  std::vector<std::string> labels;
};

void on_message_response(GtkDialog* d, gint response, gpointer data) {
  auto* reply = static_cast<DialogReply*>(data);
  // With custom labels the response is an index: for ["Save", "Cancel"], 0 answers "Save". GTK's
  // own responses are negative, closing the window among them, so they fail the range test and
  // answer "Cancel". Without labels the answer is a boolean, true for OK or Yes.
  if (!reply->labels.empty())
    reply->responder->resolve(response >= 0 && size_t(response) < reply->labels.size() ? reply->labels[size_t(response)]
                                                                                       : reply->labels.back());
  else reply->responder->resolve(response == GTK_RESPONSE_OK || response == GTK_RESPONSE_YES);
  gtk_widget_destroy(GTK_WIDGET(d));
  delete reply;
}

void on_file_response(GtkNativeDialog* d, gint response, gpointer data) {
  auto* reply = static_cast<DialogReply*>(data);
  // Cancelling is an ordinary answer, null, not an error. Otherwise the shape follows what the
  // page asked for: with `multiple` a list, even for one file, and without it a single path.
  if (response != GTK_RESPONSE_ACCEPT) {
    reply->responder->resolve(nullptr);
  } else if (reply->multiple) {
    Json list = Json::array();
    GSList* files = gtk_file_chooser_get_filenames(GTK_FILE_CHOOSER(d));
    for (GSList* f = files; f; f = f->next) {
      // The JSON list copies the name, so the string can be freed at once; g_slist_free below
      // releases only the list's links, not the names they hold.
      list.push_back(static_cast<char*>(f->data));
      g_free(f->data);
    }
    g_slist_free(files);
    reply->responder->resolve(list);
  } else {
    gchar* f = gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(d));
    reply->responder->resolve(f ? Json(f) : Json(nullptr));
    g_free(f);
  }
  // A native chooser is a plain object, not a widget, so the reference taken at its creation in
  // open_dialog is dropped here instead of destroying a window.
  g_object_unref(d);
  delete reply;
}

// The page's buttons: a standard set by name ("Ok", "OkCancel", "YesNo") or its own words
// ({"OkCustom": ok}, {"OkCancelCustom": [ok, cancel]}, {"YesNoCancelCustom": [yes, no, cancel]}),
// the affirmative first.
std::vector<std::string> custom_buttons(const Json* buttons) {
  std::vector<std::string> labels;
  // An empty result means there are no custom buttons, and message_dialog then uses a standard
  // set. An object with more than one key is ambiguous and is treated that way too.
  if (!buttons || !buttons->is_object() || buttons->size() != 1) return labels;
  auto only = buttons->begin();
  const std::string kind = only.key();
  const Json& words = only.value();
  if (kind == "OkCustom" && words.is_string()) return {words.get<std::string>()};
  size_t want = kind == "OkCancelCustom" ? 2 : kind == "YesNoCancelCustom" ? 3 : 0;
  if (want && words.is_array() && words.size() == want)
    for (auto& w : words)
      if (w.is_string()) labels.push_back(w.get<std::string>());
  // All or nothing: {"OkCancelCustom": ["Save", 5]} collects one label where two are wanted, so
  // the list is emptied. A partial list would shift the indexes that serve as responses and leave
  // no word for cancelling.
  if (labels.size() != want) labels.clear();
  return labels;
}

// A dialog the page gives no title of its own carries its window's, so the desktop's window
// list and switcher name it after the program rather than leaving it blank.
std::string dialog_title(WindowImpl& w, const std::string& given) {
  if (!given.empty()) return given;
  const char* own = w.gtk_window() ? gtk_window_get_title(w.gtk_window()) : nullptr;
  return own ? own : "";
}

// Builds and shows the question, then returns without waiting; on_message_response answers the
// request later. Optional arguments of the wrong type fall back to their defaults, but `message`
// is required.
void message_dialog(WindowImpl& w, InvokeRequest& r) {
  std::string message = need_string(r, "message");
  std::string title = arg(r, "title") && arg(r, "title")->is_string() ? (*arg(r, "title")).get<std::string>() : "";
  std::string kind = arg(r, "kind") && arg(r, "kind")->is_string() ? (*arg(r, "kind")).get<std::string>() : "info";
  std::vector<std::string> labels = custom_buttons(arg(r, "buttons"));
  std::string buttons =
      arg(r, "buttons") && arg(r, "buttons")->is_string() ? (*arg(r, "buttons")).get<std::string>() : "Ok";
  GtkMessageType type = kind == "error"     ? GTK_MESSAGE_ERROR
                        : kind == "warning" ? GTK_MESSAGE_WARNING
                                            : GTK_MESSAGE_INFO;
  // Custom labels need GTK_BUTTONS_NONE, or GTK would add its own buttons beside them. An unknown
  // set name, or a malformed custom set, gets a lone OK button, so the dialog can still be
  // answered.
  GtkButtonsType bt = !labels.empty()         ? GTK_BUTTONS_NONE
                      : buttons == "OkCancel" ? GTK_BUTTONS_OK_CANCEL
                      : buttons == "YesNo"    ? GTK_BUTTONS_YES_NO
                                              : GTK_BUTTONS_OK;
  // With a title, the title is the heading and the message goes below it; without one the message
  // is the heading. The page's words pass through "%s" because GTK takes a printf format here, and
  // a percent sign in them would otherwise be read as a directive.
  GtkWidget* d = gtk_message_dialog_new(w.gtk_window(), GTK_DIALOG_MODAL, type, bt, "%s",
                                        title.empty() ? message.c_str() : title.c_str());
  if (!title.empty()) gtk_message_dialog_format_secondary_text(GTK_MESSAGE_DIALOG(d), "%s", message.c_str());
  // Shown right to left in GTK's order, the affirmative last; plain labels, so an underscore
  // in the page's words is not taken for a mnemonic.
  for (size_t i = labels.size(); i-- > 0;)
    gtk_dialog_add_action_widget(GTK_DIALOG(d), gtk_button_new_with_label(labels[i].c_str()), gint(i));
  if (!labels.empty()) {
    // Response 0 is the affirmative, as labels[0] was added under its own index.
    gtk_dialog_set_default_response(GTK_DIALOG(d), 0);
    if (GtkWidget* ok = gtk_dialog_get_widget_for_response(GTK_DIALOG(d), 0)) gtk_widget_grab_focus(ok);
  }
  gtk_window_set_title(GTK_WINDOW(d), dialog_title(w, title).c_str());
  auto* reply = new DialogReply(r.responder, false, false);
  // This empties the local `labels`, so everything that depends on them, the buttons and the
  // default response, has to be set up before this point.
  reply->labels = std::move(labels);
  g_signal_connect(d, "response", G_CALLBACK(on_message_response), reply);
  gtk_widget_show_all(d);
}

// Like message_dialog it returns at once, and on_file_response answers later. `directory` and
// `multiple` count only as real booleans; anything else is false.
void open_dialog(WindowImpl& w, InvokeRequest& r) {
  bool directory = arg(r, "directory") && arg(r, "directory")->is_boolean() && arg(r, "directory")->get<bool>();
  bool multiple = arg(r, "multiple") && arg(r, "multiple")->is_boolean() && arg(r, "multiple")->get<bool>();
  std::string title = arg(r, "title") && arg(r, "title")->is_string() ? arg(r, "title")->get<std::string>() : "";
  GtkFileChooserNative* d = gtk_file_chooser_native_new(
      dialog_title(w, title).c_str(), w.gtk_window(),
      directory ? GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER : GTK_FILE_CHOOSER_ACTION_OPEN, nullptr, nullptr);
  gtk_file_chooser_set_select_multiple(GTK_FILE_CHOOSER(d), multiple);
  if (const Json* dp = arg(r, "defaultPath"); dp && dp->is_string())
    gtk_file_chooser_set_current_folder(GTK_FILE_CHOOSER(d), dp->get<std::string>().c_str());
  if (const Json* filters = arg(r, "filters"); filters && filters->is_array()) {
    for (auto& f : *filters) {
      if (!f.is_object()) continue;
      GtkFileFilter* ff = gtk_file_filter_new();
      gtk_file_filter_set_name(ff, f.value("name", std::string()).c_str());
      if (f.contains("extensions") && f["extensions"].is_array())
        for (auto& e : f["extensions"])
          if (e.is_string()) {
            // The page sends bare extensions: "mp4" becomes the pattern "*.mp4". Entries that are
            // not strings are skipped.
            std::string pattern = "*." + e.get<std::string>();
            gtk_file_filter_add_pattern(ff, pattern.c_str());
          }
      gtk_file_chooser_add_filter(GTK_FILE_CHOOSER(d), ff);
    }
  }
  g_signal_connect(d, "response", G_CALLBACK(on_file_response), new DialogReply(r.responder, true, multiple));
  gtk_native_dialog_show(GTK_NATIVE_DIALOG(d));
}

// Replaces the process image in place, keeping the process id and the original arguments. An exec
// runs no exit handlers and discards memory, so buffered output and pending display requests are
// flushed first.
[[noreturn]] void restart_process() {
  if (GdkDisplay* d = gdk_display_get_default()) gdk_display_flush(d);
  std::fflush(nullptr);
  std::vector<std::string> words;
  // The kernel separates the arguments with zero bytes, so splitting on them keeps spaces and
  // empty arguments intact. The pointers in `argv` lead into `words`, which must not change once
  // they are taken.
  std::ifstream in("/proc/self/cmdline", std::ios::binary);
  std::string word;
  while (std::getline(in, word, '\0')) words.push_back(word);
  std::vector<char*> argv;
  for (auto& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);
  // Every descriptor but the standard three goes with the old process, the name on the
  // session bus included, so the new start becomes the first instance.
  for (int fd = 3; fd < 65536; ++fd) {
    // Descriptors are marked, not closed: they stay usable if the exec fails, and the log line
    // after it can still be written. Numbers that are not open give -1 and are skipped.
    int flags = fcntl(fd, F_GETFD);
    if (flags >= 0) fcntl(fd, F_SETFD, flags | FD_CLOEXEC);
  }
  execv("/proc/self/exe", argv.data());
  // Reached only when execv fails, since on success it does not return.
  log_line(fill_text(shell_texts::restart_failed, {std::strerror(errno)}));
  _exit(1);
}

}  // namespace

Updater& App::updater_plugin() {
  // Built on first use and kept, so every later command reaches the same Updater. The callbacks
  // hold the app weakly: a strong pointer would form a cycle in which neither is freed. Once the
  // app is gone, progress is dropped and the package kind is None.
  if (!updater) {
    Updater::Setup s;
    s.config = updater_config(context);
    s.running_version = context.version;
    // Weak: the updater lives inside the app it reports to.
    std::weak_ptr<App> weak = self;
    s.package_kind = [weak] {
      auto app = weak.lock();
      return app ? AppHandle(app).package_kind() : PackageKind::None;
    };
    s.client = &shared_http_client();
    s.clock = system_clock();
    s.progress = [weak](const Json& payload) {
      if (auto app = weak.lock()) AppHandle(app).emit(std::string(kUpdateProgressEvent), payload);
    };
    updater = std::make_shared<Updater>(std::move(s));
  }
  return *updater;
}

// Takes commands of the form "plugin:NAME|OP". False means the command is not handled here and has
// not been answered; true means it has been answered or, for a dialog, will be when the user
// responds. Bad arguments and refusals leave as exceptions.
bool handle_shell_command(App& app, WindowImpl& window, InvokeRequest& r) {
  auto bar = r.command.find('|');
  if (bar == std::string::npos) return false;
  // The 7 is the length of "plugin:". In "plugin:event|listen" the bar is at 12, so the name is
  // the 5 characters from 7, "event", and the operation is "listen".
  std::string plugin = r.command.substr(7, bar - 7);
  std::string op = r.command.substr(bar + 1);
  auto& resp = *r.responder;

  if (plugin == "window") return window_op(app, window, op, r);
  if (plugin == "app") {
    const Context& c = app.context;
    if (op == "version") resp.resolve(c.version);
    else if (op == "name") resp.resolve(c.product_name);
    else if (op == "identifier") resp.resolve(c.identifier);
    else if (op == "supports_multiple_windows") resp.resolve(true);
    else return false;
    return true;
  }
  if (plugin == "event") {
    if (op == "listen") {
      std::string event = need_string(r, "event");
      // Two numbers are in play: `handler` is the page's callback id, and the value answered is
      // the listener's id, which the page hands back as `eventId` to unlisten.
      resp.resolve(window.listen(event, need_id(r, "handler")));
    } else if (op == "unlisten") {
      window.unlisten(need_string(r, "event"), need_id(r, "eventId"));
      resp.resolve(nullptr);
    } else if (op == "emit") {
      app.handle().emit(need_string(r, "event"), r.args.value("payload", Json(nullptr)));
      resp.resolve(nullptr);
    } else {
      return false;
    }
    return true;
  }
  // As with the other optional plugins below, one that is not enabled fails this test and ends at
  // the final false, just as an unknown command does.
  if (plugin == "opener" && app.has_plugin(PluginKind::Opener) && op == "open_url") {
    std::string url = need_string(r, "url");
    if (!allowed_url(r, url)) throw Error(fill_text(shell_texts::not_allowed_to_open, {url}));
    GError* err = nullptr;
    if (!g_app_info_launch_default_for_uri(url.c_str(), nullptr, &err)) {
      std::string m = err ? err->message : std::string(shell_texts::no_opener);
      if (err) g_error_free(err);
      throw Error("open " + url + ": " + m);
    }
    resp.resolve(nullptr);
    return true;
  }
  if (plugin == "clipboard-manager" && app.has_plugin(PluginKind::Clipboard) && op == "write_text") {
    std::string text = need_string(r, "text");
    GtkClipboard* cb = gtk_clipboard_get(GDK_SELECTION_CLIPBOARD);
    gtk_clipboard_set_text(cb, text.data(), gint(text.size()));
    // Lets a clipboard manager keep the text, in every format offered, after the program has
    // exited.
    gtk_clipboard_set_can_store(cb, nullptr, 0);
    resp.resolve(nullptr);
    return true;
  }
  if (plugin == "dialog" && app.has_plugin(PluginKind::Dialogs)) {
    if (op == "message") message_dialog(window, r);
    else if (op == "open") open_dialog(window, r);
    else return false;
    return true;
  }
  if (plugin == "process" && app.has_plugin(PluginKind::Process)) {
    if (op == "restart") {
      // Answered before the restart is posted, because restart_process never returns and could not
      // answer afterwards.
      resp.resolve(nullptr);
      app.handle().post([] { restart_process(); });
    } else if (op == "exit") {
      int code = r.args.contains("code") && r.args["code"].is_number_integer() ? r.args["code"].get<int>() : 0;
      resp.resolve(nullptr);
      app.request_exit(code);
    } else {
      return false;
    }
    return true;
  }
  if (plugin == "updater" && app.has_plugin(PluginKind::Updater)) {
    return app.updater_plugin().start(op, r.responder);
  }
  return false;
}

}  // namespace larkspool::shell
