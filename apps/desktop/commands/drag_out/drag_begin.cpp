/*
 * Starts a GTK drag from a window and ties it to a DragSource through signal handlers that share
 * one reference-counted Glue. begin_drag_and_wait moves a request onto the GTK thread, where
 * begin_os_drag builds the source, connects the handlers, prepares the icon and starts the drag.
 * GTK's signals then pass through the handlers to the source until drag-end, after which the
 * recorded connections go and the page is sent a made-up button release. The handlers must be
 * connected before the drag starts, because GTK emits drag-begin during the start call.
 */
#include "apps/desktop/commands/drag_out/drag_begin.h"

#include <png.h>

#include <cstring>
#include <exception>
#include <utility>
#include <vector>

#include "apps/desktop/messages.h"
#include "core/error.h"
#include "core/text.h"
#include "shell/gtk_access.h"
#include "shell/messages.h"

namespace larkspool::desktop {
namespace texts = larkspool::desktop_texts;

namespace {

// What one drag's handlers share; each handler's closure keeps it alive.
struct Glue {
  std::shared_ptr<dragndrop::DragSource> source;
  larkspool::shell::AppHandle app;
  std::string label;
  cairo_surface_t* icon = nullptr;
  // The widgets own the closures, the closures own this struct and this struct holds the widgets:
  // a cycle that lasts until disconnect_all breaks it.
  std::vector<std::pair<GObject*, gulong>> connections;  // in connection order, each object held
  ~Glue() {
    if (icon) cairo_surface_destroy(icon);
  }
};
using GluePtr = std::shared_ptr<Glue>;

GluePtr& glue_of(gpointer data) { return *static_cast<GluePtr*>(data); }

// Each closure gets its own heap-allocated GluePtr, deleted by GLib when the closure goes. The
// handler id is not recorded here, so disconnect_all does not reach a handler connected this way.
gulong connect(const GluePtr& glue, gpointer object, const char* signal, GCallback handler) {
  return g_signal_connect_data(
      object, signal, handler, new GluePtr(glue), [](gpointer d, GClosure*) { delete static_cast<GluePtr*>(d); },
      GConnectFlags(0));
}

void connect_recorded(const GluePtr& glue, gpointer object, const char* signal, GCallback handler) {
  gulong id = connect(glue, object, signal, handler);
  glue->connections.emplace_back(G_OBJECT(g_object_ref(object)), id);
}

void disconnect_all(Glue& glue) {
  // The list is taken out of the glue before the loop, so a repeated or nested call finds it empty
  // and no handler is disconnected or object released twice.
  auto connections = std::move(glue.connections);
  glue.connections.clear();
  for (auto [object, id] : connections) {
    g_signal_handler_disconnect(object, id);
    g_object_unref(object);
  }
}

void on_data_get(GtkWidget*, GdkDragContext* context, GtkSelectionData* selection, guint info, guint, gpointer d) {
  glue_of(d)->source->answer_drag_data_get(context, selection, info);
}
// Serves both drag-motion and drag-drop, whose handlers take the same arguments: either one means
// the pointer is over the drag's own page.
gboolean on_page_motion(GtkWidget*, GdkDragContext*, gint, gint, guint, gpointer d) {
  glue_of(d)->source->set_over_own_window(true);
  return FALSE;  // the page's own handling goes on
}
void on_page_leave(GtkWidget*, GdkDragContext*, guint, gpointer d) { glue_of(d)->source->set_over_own_window(false); }
gboolean on_failed(GtkWidget*, GdkDragContext*, GtkDragResult result, gpointer d) {
  // GTK reads TRUE as "failure already handled" and then skips its own failed-drag animation.
  return glue_of(d)->source->on_drag_failed(result);
}
void on_drop_performed(GdkDragContext* context, gint, gpointer d) { glue_of(d)->source->on_drop_performed(context); }
void on_begin(GtkWidget*, GdkDragContext* context, gpointer d) {
  const GluePtr& glue = glue_of(d);
  if (glue->icon) gtk_drag_set_icon_surface(context, glue->icon);
  // The context exists only once the drag has begun, so this handler cannot be connected with the
  // others. It is left unrecorded, as its closure goes with the context.
  connect(glue, context, "drop-performed", G_CALLBACK(on_drop_performed));
}

// The drag started from a press on the page, whose release went to the drag: the page gets
// one, so its pressed state ends.
void release_page_button(GtkWidget* page) {
  GdkWindow* window = gtk_widget_get_window(page);
  if (!window) return;
  GdkSeat* seat = gdk_display_get_default_seat(gdk_window_get_display(window));
  GdkDevice* pointer = seat ? gdk_seat_get_pointer(seat) : nullptr;
  if (!pointer) return;
  double x = 0, y = 0, root_x = 0, root_y = 0;
  gdk_window_get_device_position_double(window, pointer, &x, &y, nullptr);
  gdk_device_get_position_double(pointer, nullptr, &root_x, &root_y);
  GdkEvent* event = gdk_event_new(GDK_BUTTON_RELEASE);
  // The event owns a reference to its window, which gdk_event_free drops, so one is added here.
  event->button.window = GDK_WINDOW(g_object_ref(window));
  event->button.send_event = TRUE;
  event->button.time = 0;
  event->button.x = x;
  event->button.y = y;
  event->button.x_root = root_x;
  event->button.y_root = root_y;
  // An event's state describes the buttons just before it, so a release of button 1 still carries
  // that button's mask.
  event->button.state = GDK_BUTTON1_MASK;
  event->button.button = 1;
  gdk_event_set_device(event, pointer);
  gtk_main_do_event(event);
  gdk_event_free(event);
}

void end_of_drag(const GluePtr& glue) {
  disconnect_all(*glue);
  // The window is looked up afresh by its label, since it may have closed during the drag; without
  // a window or page there is nobody to send the release to. The page comes with a reference that
  // is given back below.
  GtkWindow* window = larkspool::shell::gtk_window_of(glue->app, glue->label);
  GtkWidget* page = window ? larkspool::shell::find_web_view(GTK_WIDGET(window)) : nullptr;
  if (!page) return;
  release_page_button(page);
  g_object_unref(page);
}

void on_end(GtkWidget*, GdkDragContext* context, gpointer d) {
  GluePtr glue = glue_of(d);
  // The callback carries its own GluePtr, so the glue outlives the closures that end_of_drag
  // disconnects, whenever the source calls it.
  glue->source->on_drag_end(context, [glue] { end_of_drag(glue); });
}

// libpng wants the struct zeroed and its version set before reading begins. The destructor frees
// the decoder's state on every return path of make_drag_icon.
struct PngImage {
  png_image image{};
  PngImage() { image.version = PNG_IMAGE_VERSION; }
  ~PngImage() { png_image_free(&image); }
};

}  // namespace

cairo_surface_t* make_drag_icon(std::string_view png) {
  PngImage decoded;
  png_image& image = decoded.image;
  // This step reads the header only, so the size can be checked before any pixels are allocated.
  if (!png_image_begin_read_from_memory(&image, png.data(), png.size())) return nullptr;
  // A 2 MiB picture may claim any size: the icon stays small enough to decode on the GTK thread.
  if (image.width == 0 || image.height == 0 || image.width > unsigned(drag_icon_limit) ||
      image.height > unsigned(drag_icon_limit))
    return nullptr;
  // Set between the two reading steps, this makes libpng convert any PNG to four bytes a pixel,
  // and PNG_IMAGE_SIZE depends on it. The largest accepted picture, 1024 by 1024, needs 4 MiB.
  image.format = PNG_FORMAT_RGBA;
  std::vector<unsigned char> rgba(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, rgba.data(), 0, nullptr)) return nullptr;
  const int width = int(image.width), height = int(image.height);
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
  // Cairo reports a failed creation through the surface's status, not through a null pointer.
  if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(surface);
    return nullptr;
  }
  cairo_surface_flush(surface);
  unsigned char* data = cairo_image_surface_get_data(surface);
  const int stride = cairo_image_surface_get_stride(surface);
  for (int y = 0; y < height; ++y) {
    const unsigned char* from = rgba.data() + size_t(y) * size_t(width) * 4;
    auto* row = reinterpret_cast<uint32_t*>(data + size_t(y) * size_t(stride));
    for (int x = 0; x < width; ++x, from += 4) {
      uint32_t a = from[3];
      // Cairo's ARGB32 wants colours already multiplied by alpha. Red 200, green 100, blue 50 at
      // alpha 128 become 100, 50 and 25, stored as 0x80643219.
      uint32_t r = from[0] * a / 255, g = from[1] * a / 255, b = from[2] * a / 255;
      row[x] = (a << 24) | (r << 16) | (g << 8) | b;  // native-endian ARGB: B, G, R, A in memory here
    }
  }
  cairo_surface_mark_dirty(surface);
  return surface;
}

BeginReply begin_os_drag(const larkspool::shell::AppHandle& app, BeginDrag request) {
  using Kind = BeginReply::Kind;
  if (dragndrop::holding_any()) return {Kind::Failed, std::string(texts::still_handing_over)};
  GtkWindow* window = larkspool::shell::gtk_window_of(app, request.window);
  if (!window)
    return {Kind::Failed, larkspool::fill_text(larkspool::shell_texts::no_window_labelled, {request.window})};
  GtkWidget* w = GTK_WIDGET(window);
  GtkWidget* page = larkspool::shell::find_web_view(w);

  auto glue = std::make_shared<Glue>();
  glue->app = app;
  glue->label = request.window;
  glue->source = dragndrop::DragSource::create(std::move(request.files), std::move(request.events), request.limits);
  GtkTargetList* targets = glue->source->targets();
  if (request.rule->rule_on) {
    // Receivers are checked on X11 only. Elsewhere the rule is marked unchecked, which later
    // allows the "maybe" hint in drag-ended. The check captures the shared rule, not the request,
    // which is gone when this function returns.
    if (dragndrop::is_x11_display(gtk_widget_get_display(w))) {
      auto rule = request.rule;
      glue->source->set_receiver_check(
          [rule](const dragndrop::ReceiverInfo& info) { return is_video_editor(*rule, info); });
    } else {
      request.rule->unchecked.store(true);
    }
  }
  connect_recorded(glue, w, "drag-data-get", G_CALLBACK(on_data_get));
  if (page) {
    connect_recorded(glue, page, "drag-motion", G_CALLBACK(on_page_motion));
    connect_recorded(glue, page, "drag-drop", G_CALLBACK(on_page_motion));
    connect_recorded(glue, page, "drag-leave", G_CALLBACK(on_page_leave));
    g_object_unref(page);
  }
  connect_recorded(glue, w, "drag-failed", G_CALLBACK(on_failed));
  connect_recorded(glue, w, "drag-end", G_CALLBACK(on_end));
  glue->icon = make_drag_icon(request.picture);
  if (!glue->icon) {
    // A new image surface is fully transparent, so a missing or unusable picture gives an
    // invisible icon. Should even this fail, on_begin leaves GTK's default icon.
    glue->icon = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 1, 1);
    if (cairo_surface_status(glue->icon) != CAIRO_STATUS_SUCCESS) {
      cairo_surface_destroy(glue->icon);
      glue->icon = nullptr;
    }
  }
  connect_recorded(glue, w, "drag-begin", G_CALLBACK(on_begin));

  // Undoes the setup for a drag that never started. Disconnecting the handlers also breaks the
  // reference cycle, so the glue can be freed.
  auto refuse = [&](BeginReply reply) {
    disconnect_all(*glue);
    glue->source->release();
    gtk_target_list_unref(targets);
    return reply;
  };
  GdkWindow* gdk_window = gtk_widget_get_window(w);
  if (gdk_window && dragndrop::button_state(gdk_window) == dragndrop::ButtonState::Released)
    return refuse({Kind::ReleasedEarly, {}});
  // Only copying is offered to the receiver. No triggering event is at hand, and -1, -1 tells GTK
  // that the starting point is unknown.
  GdkDragContext* context = gtk_drag_begin_with_coordinates(w, targets, GDK_ACTION_COPY, 1, nullptr, -1, -1);
  if (!context) return refuse({Kind::Failed, std::string(texts::drag_did_not_start)});
  gtk_target_list_unref(targets);
  // The button may have gone up between the look above and the start: GTK then never ends
  // the drag by itself.
  if (gdk_window) glue->source->watch_for_lost_release(context, gdk_window);
  return {Kind::Started, {}};
}

bool begin_drag_and_wait(const larkspool::shell::AppHandle& app, BeginDrag request) {
  BeginReply reply;
  try {
    // Capturing reply and app by reference works because the call waits for the lambda to finish.
    larkspool::shell::run_on_gtk_thread(app, [&reply, &app, request = std::move(request)]() mutable {
      reply = begin_os_drag(app, std::move(request));
    });
  } catch (const larkspool::Error&) {
    throw;
  } catch (const std::exception& e) {
    // Other exceptions are turned into larkspool::Error, so callers deal with one error type and
    // keep the message.
    throw larkspool::Error(e.what());
  }
  switch (reply.kind) {
    case BeginReply::Kind::Started:
      return true;
    case BeginReply::Kind::ReleasedEarly:
      return false;
    case BeginReply::Kind::Failed:
      break;
  }
  throw larkspool::Error(reply.text);
}

}  // namespace larkspool::desktop
