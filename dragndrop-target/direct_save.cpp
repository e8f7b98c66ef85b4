// XDND direct save: the source proposes a name, is told where to save it inside a drop
// folder and answers S (saved), F (it can't: ask for the raw data) or E (error). Raw data
// is taken through the X selection piece by piece and written to the drop folder as it
// comes, up to a size limit, so a large drop is never held whole in memory.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "core/error.h"
#include "core/files.h"
#include "dragndrop-target/drop_folder.h"
#include "dragndrop-target/drop_target_internal.h"
#include "dragndrop-target/messages.h"
#include "dragndrop-target/selection.h"

namespace larkspool::dragndrop {
namespace texts = larkspool::dragndrop_texts;

namespace {

struct SaveRequest : DropRequest {
  SaveRequest(std::unique_ptr<DropRequest> r, fs::path f, fs::path t)
      : DropRequest(std::move(r->drop), r->context, r->time), folder(std::move(f)), target(std::move(t)) {}
  fs::path folder;  // the drop folder
  fs::path target;  // the file the source is asked to save
};

void fail_and_remove(std::unique_ptr<SaveRequest> request, std::string_view why) {
  finish_drag(request->context, false, request->time);
  deliver_dropped_paths(request->drop, failed_outcome(request->folder, std::string(why)));
}

void saved(std::unique_ptr<SaveRequest> request) {
  finish_drag(request->context, true, request->time);
  check_extracted_files(request->folder, request->drop);
}

// The raw data's transfer: a conversion of the drag's selection on a window of its own,
// read as it arrives (the X "INCR" protocol for anything larger than one request).
struct RawReceive {
  std::unique_ptr<SaveRequest> request;
  GtkWidget* invisible = nullptr;
  int fd = -1;
  uint64_t written = 0;
  bool incremental = false;
  guint timer = 0;
  Clock::Mono last_piece;
  gulong notify = 0, property = 0;

  ~RawReceive() {
    if (timer) g_source_remove(timer);
    if (fd >= 0) ::close(fd);
    if (invisible) {
      g_signal_handler_disconnect(invisible, notify);
      g_signal_handler_disconnect(invisible, property);
      gtk_widget_destroy(invisible);
    }
  }

  // Writes a piece; false when it can't be written or goes past the limit.
  bool take(const guchar* data, gint length) {
    if (length <= 0) return true;
    const uint64_t limit = request->drop.state->options.raw_data_limit;
    if (written + uint64_t(length) > limit) return false;
    for (gint at = 0; at < length;) {
      ssize_t n = ::write(fd, data + at, size_t(length - at));
      if (n < 0) {
        if (errno == EINTR) continue;
        return false;
      }
      at += gint(n);
    }
    written += uint64_t(length);
    last_piece = request->drop.state->options.clock->now();
    return true;
  }
};

void end_raw(RawReceive* raw, bool ok) {
  std::unique_ptr<RawReceive> owned(raw);
  std::unique_ptr<SaveRequest> request = std::move(raw->request);
  if (::close(raw->fd) != 0) ok = false;
  raw->fd = -1;
  // The widget goes once GTK is done with the event that brought the end.
  if (raw->invisible) {
    g_signal_handler_disconnect(raw->invisible, raw->notify);
    g_signal_handler_disconnect(raw->invisible, raw->property);
    g_idle_add_full(
        G_PRIORITY_DEFAULT_IDLE,
        [](gpointer w) -> gboolean {
          gtk_widget_destroy(GTK_WIDGET(w));
          return G_SOURCE_REMOVE;
        },
        raw->invisible, nullptr);
    raw->invisible = nullptr;
  }
  if (ok) saved(std::move(request));
  else fail_and_remove(std::move(request), texts::nor_give);
}

// The property the conversion put on the window: its bytes and type, then deleted, which
// tells the source to go on.
struct Piece {
  guchar* data = nullptr;
  gint length = 0;
  GdkAtom type = GDK_NONE;
  ~Piece() { g_free(data); }
};
void read_piece(GtkWidget* w, GdkAtom property, Piece& p) {
  gint format = 0;
  GdkWindow* window = gtk_widget_get_window(w);
  p.length = gdk_selection_property_get(window, &p.data, &p.type, &format);
  gdk_property_delete(window, property);
}

gboolean on_selection_notify(GtkWidget* w, GdkEventSelection* e, gpointer data) {
  auto* raw = static_cast<RawReceive*>(data);
  if (raw->incremental) return TRUE;
  if (e->property == GDK_NONE) {
    end_raw(raw, false);  // the source gave nothing
    return TRUE;
  }
  Piece p;
  read_piece(w, e->property, p);
  if (p.type == gdk_atom_intern_static_string("INCR")) {
    raw->incremental = true;  // the rest comes in pieces, each announced by a new value
    raw->last_piece = raw->request->drop.state->options.clock->now();
    return TRUE;
  }
  if (!p.data && p.length != 0) {
    end_raw(raw, false);
    return TRUE;
  }
  end_raw(raw, raw->take(p.data, p.length));
  return TRUE;
}

gboolean on_property_notify(GtkWidget* w, GdkEventProperty* e, gpointer data) {
  auto* raw = static_cast<RawReceive*>(data);
  if (!raw->incremental || e->state != GDK_PROPERTY_NEW_VALUE ||
      e->atom != gdk_atom_intern_static_string("GDK_SELECTION"))
    return FALSE;
  Piece p;
  read_piece(w, e->atom, p);
  if (p.type == GDK_NONE) {
    end_raw(raw, false);
  } else if (p.length == 0) {
    end_raw(raw, true);  // the last, empty piece
  } else if (!raw->take(p.data, p.length)) {
    end_raw(raw, false);
  }
  return TRUE;
}

gboolean on_raw_tick(gpointer data) {
  auto* raw = static_cast<RawReceive*>(data);
  const DropTargetOptions& o = raw->request->drop.state->options;
  if (o.clock->now() - raw->last_piece < o.raw_stall) return G_SOURCE_CONTINUE;
  raw->timer = 0;
  end_raw(raw, false);  // the source stopped giving
  return G_SOURCE_REMOVE;
}

void save_raw_drop(std::unique_ptr<SaveRequest> request) {
  int fd = ::open(request->target.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0666);
  if (fd < 0) return fail_and_remove(std::move(request), texts::nor_give);
  auto* raw = new RawReceive;
  raw->fd = fd;
  raw->last_piece = request->drop.state->options.clock->now();
  GdkDragContext* context = request->context;
  const guint32 time = request->time;
  raw->request = std::move(request);
  raw->invisible = gtk_invisible_new();
  GdkWindow* window = gtk_widget_get_window(raw->invisible);
  gdk_window_set_events(window, GdkEventMask(gdk_window_get_events(window) | GDK_PROPERTY_CHANGE_MASK));
  raw->notify = g_signal_connect(raw->invisible, "selection-notify-event", G_CALLBACK(on_selection_notify), raw);
  raw->property = g_signal_connect(raw->invisible, "property-notify-event", G_CALLBACK(on_property_notify), raw);
  raw->timer = g_timeout_add(250, on_raw_tick, raw);
  gdk_selection_convert(window, gdk_drag_get_selection(context), gdk_atom_intern_static_string(raw_data_target), time);
}

void on_direct_save_answer(std::unique_ptr<SaveRequest> request, GtkSelectionData* data) {
  char answer = 0;
  if (gtk_selection_data_get_length(data) == 1 && gtk_selection_data_get_format(data) == 8)
    answer = char(gtk_selection_data_get_data(data)[0]);
  if (answer == 'F') {
    if (!offers_target(request->context, raw_data_target))
      return fail_and_remove(std::move(request), texts::couldnt_save_there);
    return save_raw_drop(std::move(request));
  }
  if (answer == 'E') return fail_and_remove(std::move(request), texts::couldnt_save);
  saved(std::move(request));  // "S", or anything else: taken as saved
}

}  // namespace

void direct_save_drop(std::unique_ptr<DropRequest> request, const fs::path& receive_folder) {
  std::optional<std::string> name = read_direct_save_name(request->context);
  if (!name) return fail_drop(*request, FetchError::message(std::string(texts::offers_no_files)));
  GdkWindow* source = gdk_drag_context_get_source_window(request->context);
  if (!source) return fail_drop(*request, FetchError::message(std::string(texts::cant_be_asked)));
  fs::path folder;
  try {
    folder = make_drop_folder(receive_folder);
  } catch (const Error& e) {
    const OsErrno* err = e.find<OsErrno>();
    return fail_drop(*request, FetchError::io(err ? err->value : 0, e.message()));
  }
  fs::path target = folder / sanitize_drop_name(*name);
  GError* error = nullptr;
  gchar* uri = g_filename_to_uri(target.c_str(), nullptr, &error);
  if (!uri) {
    std::string why = error ? error->message : "";
    g_clear_error(&error);
    remove_all_quietly(folder);  // empty: nothing of the drop stays behind
    return fail_drop(*request, FetchError::io(EINVAL, why));
  }
  gdk_property_change(source, gdk_atom_intern_static_string(direct_save_target),
                      gdk_atom_intern_static_string("text/plain"), 8, GDK_PROP_MODE_REPLACE,
                      reinterpret_cast<const guchar*>(uri), gint(strlen(uri)));
  g_free(uri);
  request_drop_data(std::make_unique<SaveRequest>(std::move(request), std::move(folder), std::move(target)),
                    direct_save_target, on_direct_save_answer);
}

}  // namespace larkspool::dragndrop
