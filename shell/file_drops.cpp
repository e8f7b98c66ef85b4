// File lists dragged onto a window: the web view takes the drag itself, but its page never
// learns the files' paths, so the shell reads the list on the side (on an invisible widget
// of its own, leaving the web view's requests alone) and tells the page with positions in
// physical pixels. GTK reports a drop as a leave followed at once by the drop: a leave is
// settled only once the loop is idle, so the page sees no leave before a drop.
#include <utility>

#include "core/text.h"
#include "shell/app_internal.h"
#include "shell/drag_drop.h"

namespace larkspool::shell {

Json drag_drop_payload(DragDropType type, const std::vector<std::string>& paths, double x, double y) {
  static constexpr std::string_view words[] = {"enter", "over", "drop", "leave"};
  Json out = Json::object();
  out["type"] = std::string(words[int(type)]);
  if (type == DragDropType::enter || type == DragDropType::drop) out["paths"] = paths;
  if (type != DragDropType::leave) out["position"] = Json{{"x", x}, {"y", y}};
  return out;
}

struct FileDrops : std::enable_shared_from_this<FileDrops> {
  App* app = nullptr;
  std::string label;
  WebKitWebView* view = nullptr;      // valid while the handlers are connected
  GdkDragContext* context = nullptr;  // the drag followed, a reference
  uint64_t drag = 0;                  // which one: a new drag, a new number
  bool listed = false;                // its paths arrived; the page heard "enter"
  bool left = false;                  // a leave waits for the loop to be idle
  bool dropped = false;               // dropped before its paths arrived
  std::vector<std::string> paths;
  int x = 0, y = 0;

  ~FileDrops() { forget(); }

  void forget() {
    if (context) g_object_unref(context);
    context = nullptr;
    ++drag;
    listed = left = dropped = false;
    paths.clear();
  }

  void tell(DragDropType type) {
    const int scale = view ? gtk_widget_get_scale_factor(GTK_WIDGET(view)) : 1;
    Json payload = drag_drop_payload(type, paths, double(x) * scale, double(y) * scale);
    App* a = app;
    std::string l = label;
    a->handle().post([a, l, payload = std::move(payload)] {
      if (auto it = a->windows.find(l); it != a->windows.end())
        it->second->deliver(std::string(drag_drop_event), payload);
    });
  }
};

namespace {

bool offers_file_list(GdkDragContext* context) {
  GdkAtom list = gdk_atom_intern_static_string("text/uri-list");
  return g_list_find(gdk_drag_context_list_targets(context), list) != nullptr;
}

// The local files of a URI list; other URIs are no paths.
std::vector<std::string> local_paths(GtkSelectionData* data) {
  std::vector<std::string> out;
  gchar** uris = gtk_selection_data_get_uris(data);
  for (gchar** u = uris; u && *u; ++u) {
    gchar* host = nullptr;
    gchar* path = g_filename_from_uri(*u, &host, nullptr);
    const bool here = path && (!host || !*host || g_strcmp0(host, "localhost") == 0);
    if (here) out.push_back(utf8_lossy(path));
    g_free(path);
    g_free(host);
  }
  g_strfreev(uris);
  return out;
}

struct ListRequest {
  std::shared_ptr<FileDrops> drops;
  uint64_t drag;
  bool done = false;
};

gboolean destroy_widget(gpointer widget) {
  gtk_widget_destroy(GTK_WIDGET(widget));
  return G_SOURCE_REMOVE;
}

void on_list(GtkWidget* invisible, GdkDragContext*, gint, gint, GtkSelectionData* data, guint, guint, gpointer p) {
  auto* request = static_cast<ListRequest*>(p);
  if (request->done) return;
  request->done = true;
  g_idle_add_full(G_PRIORITY_DEFAULT_IDLE, destroy_widget, invisible, nullptr);
  FileDrops& d = *request->drops;
  if (d.drag != request->drag) return;  // another drag by now
  d.paths = local_paths(data);
  d.listed = true;
  d.tell(DragDropType::enter);
  if (d.dropped) {
    d.tell(DragDropType::drop);
    d.forget();
  }
}

void ask_for_list(const std::shared_ptr<FileDrops>& d, GdkDragContext* context, guint time) {
  GtkWidget* invisible = gtk_invisible_new();
  g_signal_connect_data(
      invisible, "drag-data-received", G_CALLBACK(on_list), new ListRequest{d, d->drag},
      [](gpointer p, GClosure*) { delete static_cast<ListRequest*>(p); }, GConnectFlags(0));
  gtk_drag_get_data(invisible, context, gdk_atom_intern_static_string("text/uri-list"), time);
}

FileDrops& drops_of(gpointer data) { return *static_cast<FileDrops*>(data); }

gboolean on_motion(GtkWidget*, GdkDragContext* context, gint x, gint y, guint time, gpointer data) {
  FileDrops& d = drops_of(data);
  if (!offers_file_list(context)) return FALSE;
  if (d.context != context) {
    if (d.listed) d.tell(DragDropType::leave);
    d.forget();
    d.context = GDK_DRAG_CONTEXT(g_object_ref(context));
    ask_for_list(d.shared_from_this(), context, time);
  }
  d.x = x;
  d.y = y;
  d.left = false;
  if (d.listed) d.tell(DragDropType::over);
  return FALSE;  // the web view handles the drag as ever
}

struct Settle {
  std::shared_ptr<FileDrops> drops;
  uint64_t drag;
};

gboolean settle_leave(gpointer p) {
  auto* s = static_cast<Settle*>(p);
  FileDrops& d = *s->drops;
  if (d.drag == s->drag && d.left) {
    if (d.listed) d.tell(DragDropType::leave);
    d.forget();
  }
  return G_SOURCE_REMOVE;
}

void on_leave(GtkWidget*, GdkDragContext* context, guint, gpointer data) {
  FileDrops& d = drops_of(data);
  if (d.context != context || d.dropped) return;
  d.left = true;
  g_idle_add_full(G_PRIORITY_DEFAULT_IDLE, settle_leave, new Settle{d.shared_from_this(), d.drag},
                  [](gpointer p) { delete static_cast<Settle*>(p); });
}

gboolean on_drop(GtkWidget*, GdkDragContext* context, gint x, gint y, guint, gpointer data) {
  FileDrops& d = drops_of(data);
  if (d.context != context) return FALSE;
  d.x = x;
  d.y = y;
  d.left = false;
  if (d.listed) {
    d.tell(DragDropType::drop);
    d.forget();
  } else {
    d.dropped = true;  // told once the list is there
  }
  return FALSE;
}

}  // namespace

std::shared_ptr<FileDrops> follow_file_drops(App& app, const std::string& label, WebKitWebView* view) {
  auto d = std::make_shared<FileDrops>();
  d->app = &app;
  d->label = label;
  d->view = view;
  g_signal_connect(view, "drag-motion", G_CALLBACK(on_motion), d.get());
  g_signal_connect(view, "drag-leave", G_CALLBACK(on_leave), d.get());
  g_signal_connect(view, "drag-drop", G_CALLBACK(on_drop), d.get());
  // Requests out when the view goes find it gone.
  g_signal_connect(view, "destroy", G_CALLBACK(+[](GtkWidget*, gpointer data) { drops_of(data).view = nullptr; }),
                   d.get());
  return d;
}

}  // namespace larkspool::shell
