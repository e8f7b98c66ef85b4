#pragma once
// The drop target's shared state and the steps its kinds of drop share; for this folder's
// sources only.
#include <gtk/gtk.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "dragndrop-target/drop_target.h"

namespace larkspool::dragndrop {

enum class Hover { none, hovering, left };

// One per web view, shared by its handlers and every pending request of its drops.
struct DropTargetState {
  DropTargetState(std::unique_ptr<DropHandler> h, DropTargetOptions o) : handler(std::move(h)), options(std::move(o)) {}
  ~DropTargetState();
  DropTargetState(const DropTargetState&) = delete;
  DropTargetState& operator=(const DropTargetState&) = delete;

  std::unique_ptr<DropHandler> handler;
  DropTargetOptions options;
  Hover hover = Hover::none;
  GdkDragContext* context = nullptr;  // a reference, while hovering or left
  bool via_portal = false;
  std::vector<std::shared_ptr<FetchProgress>> fetches;

  void set_hover(Hover h, GdkDragContext* c, bool portal);  // takes its own reference
  void send(DragEvent event) { handler->on_drag_event(event); }
};
using StateRef = std::shared_ptr<DropTargetState>;

// What every pending request of one drop carries.
struct DropContext {
  StateRef state;
  double x = 0, y = 0;
  bool via_portal = false;
};

// A request's record: the drop, a reference to its drag and the drop's time, and whatever
// the kind of drop adds.
struct DropRequest {
  DropRequest(DropContext d, GdkDragContext* c, guint32 t)
      : drop(std::move(d)), context(GDK_DRAG_CONTEXT(g_object_ref(c))), time(t) {}
  virtual ~DropRequest() { g_object_unref(context); }
  DropRequest(const DropRequest&) = delete;
  DropRequest& operator=(const DropRequest&) = delete;
  DropContext drop;
  GdkDragContext* context;
  guint32 time;
};

// What runs once a request's data arrived.
class DataContinuation {
public:
  virtual ~DataContinuation() = default;
  virtual void run(GtkSelectionData* data) = 0;
};
template <class R>
class ContinueWith final : public DataContinuation {
public:
  using Step = void (*)(std::unique_ptr<R>, GtkSelectionData*);
  ContinueWith(std::unique_ptr<R> r, Step s) : record_(std::move(r)), step_(s) {}
  void run(GtkSelectionData* data) override { step_(std::move(record_), data); }

private:
  std::unique_ptr<R> record_;
  Step step_;
};

// Asks the drag's source for the target's data on an invisible widget of its own; `next`
// runs once with it, or is released with its record if the widget goes first.
void request_drop_data(GdkDragContext* context, const char* target, guint32 time,
                       std::unique_ptr<DataContinuation> next);
template <class R>
void request_drop_data(std::unique_ptr<R> record, const char* target, typename ContinueWith<R>::Step next) {
  GdkDragContext* context = record->context;
  const guint32 time = record->time;
  request_drop_data(context, target, time, std::make_unique<ContinueWith<R>>(std::move(record), next));
}

// Ends the GTK side of the drag (never deleting at the source).
void finish_drag(GdkDragContext* context, bool success, guint32 time);
// The last step of every drop.
void deliver_dropped_paths(DropContext drop, DropOutcome outcome);
// A failed drop whose drag is still open: finished as failed, the failure delivered.
void fail_drop(const DropRequest& request, FetchError failure);

// The kinds of drop, each going on from the drop handler.
void portal_drop(std::unique_ptr<DropRequest> request, const char* target);
void ark_extract_drop(std::unique_ptr<DropRequest> request, const fs::path& receive_folder);
void direct_save_drop(std::unique_ptr<DropRequest> request, const fs::path& receive_folder);
// Watches a drop folder until its files are complete, then delivers them.
void check_extracted_files(const fs::path& folder, DropContext drop);

// The session bus; none, with the error's text, when there is none.
GDBusConnection* session_bus(std::string& error);

}  // namespace larkspool::dragndrop
