// A GTK 3 drag source for the drop tests: one window at a given place whose whole area starts
// a drag when the first button is pressed and the pointer moves (the tests drive the pointer
// with xdotool). What the drag offers is given on the command line:
//   --at X,Y --size W,H          where the window goes (there is no window manager)
//   --files PATH...              "text/uri-list" of those files (up to the next option)
//   --offer TARGET=TEXT          a target answered with that text (repeatable)
//   --direct-save NAME           "XdndDirectSave0" proposing NAME; the answer to the request:
//   --answer S|F|E|none          S writes the file at the URI the receiver set, then says S
//   --content TEXT               what the saved file holds (default "saved by the source")
//   --content-file PATH          what the saved file holds: that file's bytes
//   --slow MS,PIECES[,HOLD]      S says S at once, then writes the file in PIECES pieces MS
//                                apart, holds it open unchanged HOLD ms (1500) and closes it
//   --raw BYTES                  with F: also offers "application/octet-stream" of BYTES bytes
//   --portal PATH...             only "application/vnd.portal.filetransfer": the files handed
//                                to the desktop portal, whose transfer key the drag carries
// It prints "ready" once its window shows, "asked TARGET" for each request, "closed" when a
// slow save closed its file, and "ended" when the drag ends.
#include <fcntl.h>
#include <gtk/gtk.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <thread>
#include <vector>

namespace {

struct Options {
  int x = 0, y = 0, w = 200, h = 200;
  std::vector<std::string> files, portal;
  std::map<std::string, std::string> offers;
  std::string direct_save, answer = "S", content = "saved by the source";
  int slow_ms = 0, slow_pieces = 0, slow_hold = 1500;
  long raw = -1;
} opt;

void say(const std::string& line) {
  std::printf("%s\n", line.c_str());
  std::fflush(stdout);
}

// The drag's own window, which carries the direct-save property (GTK drags from a window of
// its own, not the widget's).
std::string saved_path(GdkDragContext* context) {
  GdkAtom type;
  gint format = 0, length = 0;
  guchar* data = nullptr;
  if (!gdk_property_get(gdk_drag_context_get_source_window(context), gdk_atom_intern("XdndDirectSave0", FALSE),
                        gdk_atom_intern("text/plain", FALSE), 0, 4096, FALSE, &type, &format, &length, &data))
    return "";
  std::string uri(reinterpret_cast<char*>(data), size_t(length));
  g_free(data);
  gchar* path = g_filename_from_uri(uri.c_str(), nullptr, nullptr);
  std::string out = path ? path : "";
  g_free(path);
  return out;
}

void write_slowly(std::string path) {
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  for (int i = 0; i < opt.slow_pieces && fd >= 0; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(opt.slow_ms));
    if (::write(fd, opt.content.data(), opt.content.size()) < 0) break;
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(opt.slow_hold));
  if (fd >= 0) ::close(fd);
  say("closed");
}

void on_get(GtkWidget*, GdkDragContext* context, GtkSelectionData* data, guint, guint, gpointer) {
  gchar* name = gdk_atom_name(gtk_selection_data_get_target(data));
  std::string target = name;
  g_free(name);
  say("asked " + target);
  if (target == "text/uri-list" || (target == "application/vnd.portal.filetransfer" && !opt.portal.empty())) {
    // For the portal's target GTK registers the files with the portal and answers its key.
    std::vector<gchar*> uris;
    for (auto& f : target == "text/uri-list" ? opt.files : opt.portal)
      uris.push_back(g_filename_to_uri(f.c_str(), nullptr, nullptr));
    uris.push_back(nullptr);
    gtk_selection_data_set_uris(data, uris.data());
    for (gchar* u : uris) g_free(u);
  } else if (target == "XdndDirectSave0") {
    if (opt.answer == "none") return;
    std::string path = saved_path(context);
    if (opt.answer == "S" && !path.empty()) {
      if (opt.slow_pieces > 0) {
        std::thread(write_slowly, path).detach();
      } else {
        int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (fd >= 0) {
          if (::write(fd, opt.content.data(), opt.content.size()) < 0) say("write failed");
          ::close(fd);
        }
      }
    }
    gtk_selection_data_set(data, gtk_selection_data_get_target(data), 8,
                           reinterpret_cast<const guchar*>(opt.answer.data()), 1);
  } else if (target == "application/octet-stream") {
    std::string bytes(size_t(opt.raw), '\0');
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = char('a' + i % 26);
    gtk_selection_data_set(data, gtk_selection_data_get_target(data), 8, reinterpret_cast<const guchar*>(bytes.data()),
                           gint(bytes.size()));
  } else if (auto it = opt.offers.find(target); it != opt.offers.end()) {
    gtk_selection_data_set(data, gtk_selection_data_get_target(data), 8,
                           reinterpret_cast<const guchar*>(it->second.data()), gint(it->second.size()));
  }
}

void on_begin(GtkWidget*, GdkDragContext* context, gpointer) {
  if (opt.direct_save.empty()) return;
  gdk_property_change(gdk_drag_context_get_source_window(context), gdk_atom_intern("XdndDirectSave0", FALSE),
                      gdk_atom_intern("text/plain", FALSE), 8, GDK_PROP_MODE_REPLACE,
                      reinterpret_cast<const guchar*>(opt.direct_save.data()), gint(opt.direct_save.size()));
}

bool pair_of(const char* text, int& a, int& b) { return std::sscanf(text, "%d,%d", &a, &b) == 2; }

}  // namespace

int main(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    auto next = [&]() -> const char* { return i + 1 < argc ? argv[++i] : ""; };
    if (a == "--at") pair_of(next(), opt.x, opt.y);
    else if (a == "--size") pair_of(next(), opt.w, opt.h);
    else if (a == "--files")
      while (i + 1 < argc && std::strncmp(argv[i + 1], "--", 2) != 0) opt.files.push_back(argv[++i]);
    else if (a == "--portal")
      while (i + 1 < argc && std::strncmp(argv[i + 1], "--", 2) != 0) opt.portal.push_back(argv[++i]);
    else if (a == "--offer") {
      std::string o = next();
      size_t eq = o.find('=');
      opt.offers[o.substr(0, eq)] = eq == std::string::npos ? "" : o.substr(eq + 1);
    } else if (a == "--direct-save") opt.direct_save = next();
    else if (a == "--answer") opt.answer = next();
    else if (a == "--content") opt.content = next();
    else if (a == "--content-file") {
      gchar* bytes = nullptr;
      gsize length = 0;
      if (g_file_get_contents(next(), &bytes, &length, nullptr)) opt.content.assign(bytes, length);
      g_free(bytes);
    } else if (a == "--slow") std::sscanf(next(), "%d,%d,%d", &opt.slow_ms, &opt.slow_pieces, &opt.slow_hold);
    else if (a == "--raw") opt.raw = std::atol(next());
  }
  gtk_init(&argc, &argv);
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_default_size(GTK_WINDOW(window), opt.w, opt.h);
  gtk_window_move(GTK_WINDOW(window), opt.x, opt.y);
  GtkWidget* area = gtk_event_box_new();
  gtk_container_add(GTK_CONTAINER(window), area);

  GtkTargetList* targets = gtk_target_list_new(nullptr, 0);
  if (!opt.files.empty()) gtk_target_list_add(targets, gdk_atom_intern("text/uri-list", FALSE), 0, 0);
  if (!opt.portal.empty())
    gtk_target_list_add(targets, gdk_atom_intern("application/vnd.portal.filetransfer", FALSE), 0, 0);
  for (auto& [t, _] : opt.offers) gtk_target_list_add(targets, gdk_atom_intern(t.c_str(), FALSE), 0, 0);
  if (!opt.direct_save.empty()) gtk_target_list_add(targets, gdk_atom_intern("XdndDirectSave0", FALSE), 0, 0);
  if (opt.raw >= 0) gtk_target_list_add(targets, gdk_atom_intern("application/octet-stream", FALSE), 0, 0);
  gtk_drag_source_set(area, GDK_BUTTON1_MASK, nullptr, 0, GdkDragAction(GDK_ACTION_COPY | GDK_ACTION_MOVE));
  gtk_drag_source_set_target_list(area, targets);
  gtk_target_list_unref(targets);
  g_signal_connect(area, "drag-begin", G_CALLBACK(on_begin), nullptr);
  g_signal_connect(area, "drag-data-get", G_CALLBACK(on_get), nullptr);
  g_signal_connect(area, "drag-end", G_CALLBACK(+[](GtkWidget*, GdkDragContext*, gpointer) { say("ended"); }), nullptr);
  g_signal_connect(window, "map-event", G_CALLBACK(+[](GtkWidget*, GdkEvent*, gpointer) -> gboolean {
                     say("ready");
                     return FALSE;
                   }),
                   nullptr);
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
  gtk_widget_show_all(window);
  gtk_main();
  return 0;
}
