/*
 * Follows a drag over the web view through GTK's motion, leave and drop signals and passes an
 * accepted drop to the portal, direct save or archive manager steps. The three handlers share one
 * DropTargetState: a motion takes a drag on, a leave merely marks it until the loop is idle, and a
 * drop takes it out of the state. Data from the drag's source arrives through request_drop_data on
 * an invisible widget made for that request. Results come back to deliver_dropped_paths, which
 * either sends the portal's paths as an event or turns the handler's receipts into a fetch.
 */
#include "dragndrop-target/drop_target.h"

#include <algorithm>
#include <utility>

#include "dragndrop-target/drop_target_internal.h"
#include "dragndrop-target/fetch.h"
#include "dragndrop-target/messages.h"
#include "dragndrop-target/selection.h"

namespace larkspool::dragndrop {
namespace texts = larkspool::dragndrop_texts;

DropTargetState::~DropTargetState() {
  if (context) g_object_unref(context);
  // Each fetch shares ownership of its FetchProgress, so the flag remains valid for it after this
  // state is gone.
  for (auto& f : fetches) f->cancelled.store(true);
}

void DropTargetState::set_hover(Hover h, GdkDragContext* c, bool portal) {
  // The new reference is taken before the old one is dropped; when both are the same context, the
  // other order could free it in between.
  if (c) g_object_ref(c);
  if (context) g_object_unref(context);
  hover = h;
  context = c;
  via_portal = portal;
}

void finish_drag(GdkDragContext* context, bool success, guint32 time) {
  gtk_drag_finish(context, success, FALSE, time);
}

// The failure takes the normal delivery route. A portal drop thereby still gets its Drop event,
// with no paths; another kind goes on with an empty list of offers.
void fail_drop(const DropRequest& request, FetchError failure) {
  finish_drag(request.context, false, request.time);
  DropOutcome out;
  out.failure = std::move(failure);
  deliver_dropped_paths(request.drop, std::move(out));
}

GDBusConnection* session_bus(std::string& error) {
  // Blocks until the bus answers. The caller owns the returned reference; error is written only
  // when the result is null.
  GError* e = nullptr;
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &e);
  if (!bus) {
    error = e ? e->message : "";
    g_clear_error(&e);
  }
  return bus;
}

namespace {

// The state as each signal connection holds it.
StateRef& state_of(gpointer data) { return *static_cast<StateRef*>(data); }
// GLib calls this when a connection's closure goes, so each connection gives up its own share of
// the state.
void release_state(gpointer data, GClosure*) { delete static_cast<StateRef*>(data); }

struct PendingData {
  std::unique_ptr<DataContinuation> next;
};

gboolean destroy_widget(gpointer widget) {
  gtk_widget_destroy(GTK_WIDGET(widget));
  return G_SOURCE_REMOVE;
}

void on_data(GtkWidget* invisible, GdkDragContext*, gint, gint, GtkSelectionData* data, guint, guint, gpointer p) {
  auto* pending = static_cast<PendingData*>(p);
  if (!pending->next) return;  // a second delivery finds it taken
  // Taken out before it runs, so a delivery arriving during run finds it gone and schedules no
  // second destruction.
  std::unique_ptr<DataContinuation> next = std::move(pending->next);
  next->run(data);
  // The widget is still emitting this signal, so its destruction waits for the main loop.
  g_idle_add_full(G_PRIORITY_DEFAULT_IDLE, destroy_widget, invisible, nullptr);
}

}  // namespace

void request_drop_data(GdkDragContext* context, const char* target, guint32 time,
                       std::unique_ptr<DataContinuation> next) {
  GtkWidget* invisible = gtk_invisible_new();
  // This reference covers the calls below. GTK holds one of its own on an invisible widget until
  // gtk_widget_destroy, which keeps it alive while the data is awaited.
  g_object_ref_sink(invisible);
  g_signal_connect_data(
      invisible, "drag-data-received", G_CALLBACK(on_data), new PendingData{std::move(next)},
      [](gpointer p, GClosure*) { delete static_cast<PendingData*>(p); }, GConnectFlags(0));
  gtk_drag_get_data(invisible, context, gdk_atom_intern(target, FALSE), time);
  g_object_unref(invisible);
}

namespace {

gboolean on_drag_motion(GtkWidget*, GdkDragContext* context, gint x, gint y, guint time, gpointer data) {
  DropTargetState& s = *state_of(data);
  // A drag already taken on yields just Over events; the targets are not examined again.
  if (s.context == context && s.hover != Hover::none) {
    if (s.hover == Hover::left) s.hover = Hover::hovering;  // the pointer came back
    s.send({DragEvent::Kind::Over, {}, {}, double(x), double(y)});
    gdk_drag_status(context, GDK_ACTION_COPY, time);
    return TRUE;
  }
  if (offers_target(context, uri_list_target)) return FALSE;  // the web view's and the shell's
  const bool portal = offers_target(context, portal_transfer_target) || offers_target(context, portal_files_target);
  std::optional<std::string> name = read_direct_save_name(context);
  // The archive manager's drag needs both of its targets, as either alone doesn't qualify. FALSE
  // leaves the drag to the other handlers.
  if (!portal && !name && !(offers_target(context, ark_service_target) && offers_target(context, ark_path_target)))
    return FALSE;
  s.set_hover(Hover::hovering, context, portal);
  // Without a direct save name, "file" stands in, so the handler learns of one item even for a
  // portal or archive manager drag.
  s.send({DragEvent::Kind::Enter, {}, {name.value_or("file")}, double(x), double(y)});
  gdk_drag_status(context, GDK_ACTION_COPY, time);
  return TRUE;
}

gboolean settle_leave(gpointer data) {
  DropTargetState& s = *state_of(data);
  // Still left means that neither a motion nor a drop came in between; otherwise there is no
  // departure to report.
  if (s.hover == Hover::left) {
    s.set_hover(Hover::none, nullptr, false);
    s.send({DragEvent::Kind::Leave, {}, {}, 0, 0});
  }
  return G_SOURCE_REMOVE;
}

// GTK reports a drop as a leave followed at once by the drop: the leave is settled only
// once the loop is idle, so a drop in between takes it back.
void on_drag_leave(GtkWidget*, GdkDragContext* context, guint, gpointer data) {
  StateRef& state = state_of(data);
  if (state->hover != Hover::hovering || state->context != context) return;
  state->hover = Hover::left;
  // The idle source holds its own StateRef, so the state outlives a web view that goes before the
  // callback runs.
  g_idle_add_full(G_PRIORITY_DEFAULT_IDLE, settle_leave, new StateRef(state),
                  [](gpointer p) { delete static_cast<StateRef*>(p); });
}

gboolean on_drag_drop(GtkWidget*, GdkDragContext* context, gint x, gint y, guint time, gpointer data) {
  StateRef& state = state_of(data);
  DropTargetState& s = *state;
  const Hover was = s.hover;
  // set_hover below drops the state's reference; this one keeps the context alive for the
  // comparison, and unref releases it on every return.
  GdkDragContext* held = s.context ? GDK_DRAG_CONTEXT(g_object_ref(s.context)) : nullptr;
  const bool via_portal = s.via_portal;
  // Resetting the hover before anything else makes a pending settle_leave find nothing, so the
  // drop isn't also reported as a departure.
  s.set_hover(Hover::none, nullptr, false);
  struct Unref {
    GdkDragContext* c;
    ~Unref() {
      if (c) g_object_unref(c);
    }
  } unref{held};
  if (was == Hover::none || held != context) return FALSE;

  // Asked for portal drops too, although they don't use the folder: none means that the program
  // can't take drops now.
  std::optional<fs::path> folder = s.handler->receive_folder();
  if (!folder) {
    finish_drag(context, false, time);
    s.send({DragEvent::Kind::Leave, {}, {}, 0, 0});
    return TRUE;
  }
  // A portal drop's event waits for its paths and is sent by deliver_dropped_paths. The other
  // kinds report the drop now, and their files follow as offers.
  if (!via_portal) s.send({DragEvent::Kind::Drop, {}, {}, double(x), double(y)});
  auto request = std::make_unique<DropRequest>(DropContext{state, double(x), double(y), via_portal}, context, time);
  if (via_portal) {
    portal_drop(std::move(request),
                offers_target(context, portal_transfer_target) ? portal_transfer_target : portal_files_target);
  } else if (read_direct_save_name(context)) {
    direct_save_drop(std::move(request), *folder);
  } else if (offers_target(context, ark_service_target) && offers_target(context, ark_path_target)) {
    ark_extract_drop(std::move(request), *folder);
  } else {
    fail_drop(*request, FetchError::message(std::string(texts::offers_no_files)));
  }
  return TRUE;
}

}  // namespace

void deliver_dropped_paths(DropContext drop, DropOutcome outcome) {
  DropTargetState& s = *drop.state;
  // There is no return here: a failed portal drop must still send its Drop event, which is what
  // ends the drag for the handler.
  if (outcome.failure) s.handler->on_receive_failed(*outcome.failure);
  if (drop.via_portal) {
    s.send({DragEvent::Kind::Drop,
            outcome.failure ? std::vector<std::string>{} : std::move(outcome.paths),
            {},
            drop.x,
            drop.y});
    return;
  }
  std::vector<Offer> kept;
  for (Offer& o : outcome.offers)
    if (s.handler->accepts_name(o.name)) kept.push_back(std::move(o));
  std::vector<Receipt> receipts = s.handler->receive_data(std::move(kept));

  auto job = std::make_shared<FetchJob>();
  FetchWork work;
  work.folder = std::move(outcome.folder);
  work.progress = std::make_shared<FetchProgress>();
  for (size_t i = 0; i < receipts.size(); ++i) {
    Receipt& r = receipts[i];
    // Items hold atomics and can't be moved; a deque constructs them in place and leaves the
    // earlier ones where they are. All are added before start_fetch, so the list doesn't grow
    // while a fetch reads it.
    work.progress->items.emplace_back(r.offer.size);
    // The index points into the drop folder's file list, while i is the place in progress. If
    // offers 0, 1 and 2 yield receipts for 0 and 2, the second item has index 2 and number 1.
    work.items.push_back({r.offer.size, r.offer.name, r.offer.index, std::move(r.sink), i});
  }
  std::shared_ptr<FetchProgress> progress = work.progress;
  job->work = std::move(work);
  start_fetch(job);
  // Finished fetches are swept at the next delivery; the new one is added afterwards, so it stays
  // at least until then.
  std::erase_if(s.fetches, [](const std::shared_ptr<FetchProgress>& f) { return f->all_done(); });
  s.fetches.push_back(std::move(progress));
}

void install_drop_target(GtkWidget* web_view, std::unique_ptr<DropHandler> handler, DropTargetOptions options) {
  auto state = std::make_shared<DropTargetState>(std::move(handler), std::move(options));
  g_signal_connect_data(web_view, "drag-motion", G_CALLBACK(on_drag_motion), new StateRef(state), release_state,
                        GConnectFlags(0));
  g_signal_connect_data(web_view, "drag-leave", G_CALLBACK(on_drag_leave), new StateRef(state), release_state,
                        GConnectFlags(0));
  g_signal_connect_data(web_view, "drag-drop", G_CALLBACK(on_drag_drop), new StateRef(state), release_state,
                        GConnectFlags(0));
}

}  // namespace larkspool::dragndrop
