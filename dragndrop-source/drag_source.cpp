/*
 * Follows one outgoing GTK drag from the targets it offers to the single Outcome it sends. Data
 * requests are answered in answer_drag_data_get, which may wait in a nested main loop (hold) until
 * pending files are made, while the drop, failure and end handlers set flags that the wait and
 * finish read. These flags have no lock, so the handlers belong on the main loop's thread. The
 * outcome is sent only after each nested wait has unwound, and an extraction through ArkService
 * takes over sending it.
 */
#include "dragndrop-source/drag_source.h"

#include <string_view>
#include <system_error>

#include "core/thread.h"
#include "dragndrop-source/ark_extract.h"

namespace larkspool::dragndrop {
namespace fs = std::filesystem;

namespace {

// Counts waits across all drags, for holding_any, while holding_ counts those of one drag.
int held_requests = 0;  // main thread

constexpr guint tick_ms = 100;

void set_uris(GtkSelectionData* selection, const std::vector<fs::path>& paths) {
  std::vector<gchar*> uris;
  for (const fs::path& p : paths)
    if (gchar* uri = g_filename_to_uri(p.c_str(), nullptr, nullptr)) uris.push_back(uri);
  // GTK reads the array up to this null. With no paths it's the sole entry, which is how an empty
  // list is sent as an answer.
  uris.push_back(nullptr);
  gtk_selection_data_set_uris(selection, uris.data());
  for (gchar* u : uris) g_free(u);
}

void set_text(GtkSelectionData* selection, const std::string& text) {
  gtk_selection_data_set(selection, gtk_selection_data_get_target(selection), 8,
                         reinterpret_cast<const guchar*>(text.data()), gint(text.size()));
}

// A repeating main-loop timer around a callable; answering false removes it.
template <class F>
guint every_tick(F f) {
  // Deleted by the source's destroy notify, so whatever the callable captured lives exactly as
  // long as the timer.
  auto* fn = new F(std::move(f));
  return g_timeout_add_full(
      G_PRIORITY_DEFAULT, tick_ms,
      [](gpointer d) -> gboolean { return (*static_cast<F*>(d))() ? G_SOURCE_CONTINUE : G_SOURCE_REMOVE; }, fn,
      [](gpointer d) { delete static_cast<F*>(d); });
}

}  // namespace

DragFiles::DragFiles(std::vector<std::shared_ptr<const FileProvider>> providers, Look look)
    : providers_(std::move(providers)), look_(std::move(look)) {}

std::vector<FileStatus> DragFiles::statuses() const {
  if (look_) {
    std::vector<FileStatus> all = look_();
    // The statuses are matched to providers by index, so a look_ answer of another length is
    // dropped and each provider is asked instead.
    if (all.size() == providers_.size()) return all;
  }
  std::vector<FileStatus> out;
  out.reserve(providers_.size());
  for (const auto& p : providers_) out.push_back(p->status());
  return out;
}

void DragFiles::making_for_pending(const std::vector<FileStatus>& statuses) const {
  for (size_t i = 0; i < providers_.size() && i < statuses.size(); ++i)
    if (std::holds_alternative<Pending>(statuses[i])) providers_[i]->making();
}

// One failure decides the whole, even after a pending file: Ready, Pending, Failed gives Failed.
// Paths are handed out only when every file is ready; an empty list counts as Ready.
FilesState files_state(const std::vector<FileStatus>& statuses) {
  FilesState out;
  bool pending = false;
  for (const FileStatus& s : statuses) {
    if (auto* f = std::get_if<Failed>(&s)) return {FilesState::Kind::Failed, {}, f->message};
    if (auto* r = std::get_if<Ready>(&s)) out.paths.push_back(r->path);
    else pending = true;
  }
  if (pending) return {FilesState::Kind::Pending, {}, {}};
  return out;
}

std::shared_ptr<DragSource> DragSource::create(SharedFiles files, EventCallback events, DragLimits limits) {
  return std::shared_ptr<DragSource>(new DragSource(std::move(files), std::move(events), limits));
}

// The parameter has been moved from by the time ark_ is set, so the service is given files_, which
// must be declared before ark_.
DragSource::DragSource(SharedFiles files, EventCallback events, DragLimits limits)
    : files_(std::move(files)), events_(std::move(events)), limits_(limits), ark_(register_ark_extract(files_)) {}

DragSource::~DragSource() = default;

GtkTargetList* DragSource::targets() const {
  // The info numbers 0 for URIs, 1 for the bus name and 2 for the object path are what
  // answer_drag_data_get tells requests apart by. The caller owns the returned list.
  GtkTargetList* list = gtk_target_list_new(nullptr, 0);
  gtk_target_list_add_uri_targets(list, 0);
  if (ark_) {
    gtk_target_list_add(list, gdk_atom_intern_static_string(ark_service_target.data()), GTK_TARGET_OTHER_APP, 1);
    gtk_target_list_add(list, gdk_atom_intern_static_string(ark_path_target.data()), GTK_TARGET_OTHER_APP, 2);
  }
  return list;
}

void DragSource::set_receiver_check(ReceiverCheck check) { check_ = std::move(check); }

void DragSource::answer_drag_data_get(GdkDragContext* context, GtkSelectionData* selection, guint info) {
  auto self = shared_from_this();  // a nested loop may outlast the handler's connection
  if (failed_ || ended_) return;
  GdkWindow* dest = gdk_drag_context_get_dest_window(context);
  const bool foreign = is_foreign(dest);
  // A true answer from the check withholds the files: URI requests get an empty list, and the
  // extraction targets get nothing, with no process allowed.
  if (foreign && check_ && check_(receiver_info(dest))) {
    if (info == 0) set_uris(selection, {});
    return;
  }
  if ((info == 1 || info == 2) && ark_) {
    // Only the program these targets go to may ask for the extraction.
    if (foreign)
      if (auto pid = window_pid(dest)) ark_->allow_peer(*pid);
    // Sent after allow_peer, so the receiver can't call the object before its process is recorded.
    set_text(selection, info == 1 ? ark_->unique_name() : ark_->object_path());
    return;
  }
  std::vector<FileStatus> statuses = files_->statuses();
  // A missing destination window is treated like another program's.
  if (!over_own_window_ && (!dest || foreign)) {
    FilesState state = files_state(statuses);
    if (state.kind == FilesState::Kind::Pending) {
      if (!should_hold(context, drop_performed_)) {
        set_uris(selection, {});
        return;
      }
      // Before the drop nothing is asked to be made; on_drop_performed does it for requests
      // already waiting by then.
      if (drop_performed_) files_->making_for_pending(statuses);
      state = hold(state);
    }
    // If the wait ended with files still pending, neither branch applies and the selection is left
    // unset.
    if (state.kind == FilesState::Kind::Ready) {
      set_uris(selection, state.paths);
      delivered_ = true;
    } else if (state.kind == FilesState::Kind::Failed) {
      failure_ = state.message;
    }
    return;
  }
  // Over the program's own page: whatever is made so far.
  std::vector<fs::path> made;
  for (const FileStatus& s : statuses)
    if (auto* r = std::get_if<Ready>(&s)) made.push_back(r->path);
  set_uris(selection, made);
}

// Keeps the request open while a nested main loop goes on handling events, and polls the files on
// every tick. It ends when they are ready or failed, the drag fails or ends, or hold_limit passes.
FilesState DragSource::hold(const FilesState& now) {
  ++held_requests;
  ++holding_;
  struct Held {
    DragSource* self;
    GMainLoop* loop;
    FilesState state;
    gint64 deadline;
  } held{this, g_main_loop_new(nullptr, FALSE), now,
         g_get_monotonic_time() + std::chrono::duration_cast<std::chrono::microseconds>(limits_.hold_limit).count()};
  g_timeout_add_full(
      G_PRIORITY_DEFAULT, tick_ms,
      [](gpointer d) -> gboolean {
        auto* h = static_cast<Held*>(d);
        // Checked before the files, so a drag that is over asks for no more statuses. At the
        // deadline the last state, Pending, stands.
        bool over = h->self->failed_ || h->self->ended_ || g_get_monotonic_time() >= h->deadline;
        if (!over) {
          h->state = files_state(h->self->files_->statuses());
          over = h->state.kind != FilesState::Kind::Pending;
        }
        if (!over) return G_SOURCE_CONTINUE;
        g_main_loop_quit(h->loop);
        return G_SOURCE_REMOVE;
      },
      &held, nullptr);
  // held lives on this stack frame, and the timer points to it. That holds because only the timer
  // quits the loop, removing itself in the same step.
  g_main_loop_run(held.loop);
  g_main_loop_unref(held.loop);
  --holding_;
  --held_requests;
  // A drag that is over counts as pending, so the caller neither marks it delivered nor records a
  // failure.
  if (failed_ || ended_) return {FilesState::Kind::Pending, {}, {}};
  return held.state;
}

void DragSource::on_drop_performed(GdkDragContext* context) {
  drop_performed_ = true;
  if (over_own_window_) return;
  GdkWindow* dest = gdk_drag_context_get_dest_window(context);
  if (dest && !is_foreign(dest)) return;
  (*events_)(DropPerformed{});
  // Requests that began waiting before the drop skipped making(), so it's called for them now.
  if (holding_ != 0) files_->making_for_pending(files_->statuses());
}

bool DragSource::on_drag_failed(GtkDragResult result) {
  // Also ends a waiting hold at its next tick.
  failed_ = true;
  if (result == GTK_DRAG_RESULT_USER_CANCELLED) cancelled_ = true;
  // Tells GTK the failure has been dealt with, so it shows no animation of its own.
  return true;
}

void DragSource::on_drag_end(GdkDragContext* context, std::function<void()> after_finish) {
  ended_ = true;
  if (!failed_ && !over_own_window_) {
    GdkWindow* dest = gdk_drag_context_get_dest_window(context);
    // Read now, while the context still has its destination, because finish may run later.
    receiver_ = is_foreign(dest) ? destination_wm_class(dest) : std::nullopt;
    made_ = files_state(files_->statuses()).kind == FilesState::Kind::Ready;
  }
  if (holding_ == 0) {
    finish();
    if (after_finish) after_finish();
    return;
  }
  // The held request's nested loop is still on the stack: finish once it has unwound.
  every_tick([self = shared_from_this(), after = std::move(after_finish)] {
    // The captured shared_ptr keeps the source alive until the count drops to zero; finish and
    // after then run once and the timer goes.
    if (self->holding_ != 0) return true;
    self->finish();
    if (after) after();
    return false;
  });
}

// Cancels a drag whose button release never arrived: button 1 must read as released on every tick
// for the whole limit, with no drop and no waiting request. The timer holds the source weakly, so
// it doesn't prolong its life.
void DragSource::watch_for_lost_release(GdkDragContext* context, GdkWindow* window) {
  std::weak_ptr<DragSource> weak = weak_from_this();
  auto ctx = std::shared_ptr<GdkDragContext>(GDK_DRAG_CONTEXT(g_object_ref(context)), g_object_unref);
  auto win = std::shared_ptr<GdkWindow>(GDK_WINDOW(g_object_ref(window)), g_object_unref);
  // The limit is scaled by 1000 to match the microseconds of g_get_monotonic_time: a count of 500
  // becomes 500000.
  every_tick([weak, ctx, win, limit = limits_.lost_release.count() * 1000, since = gint64(0)]() mutable {
    auto self = weak.lock();
    if (!self || self->ended_) return false;
    if (self->drop_performed_ || self->holding_ != 0 || button_state(win.get()) != ButtonState::Released) {
      since = 0;
      return true;
    }
    gint64 now = g_get_monotonic_time();
    if (since == 0) since = now;
    if (now - since < limit) return true;
    gtk_drag_cancel(ctx.get());
    return false;
  });
}

void DragSource::release() {
  if (ark_) ark_->release();
}

void DragSource::finish() {
  if (finished_) return;
  finished_ = true;
  Outcome o;
  // The order matters: a cancelled drag has failed_ set too, so cancelled_ must be tested first.
  o.ending = cancelled_         ? Ending::CalledOff
             : over_own_window_ ? Ending::Back
             : failed_          ? Ending::Nowhere
                                : Ending::Elsewhere;
  // True means the service sends the Outcome now or when its copy ends, so sending another here
  // would end the drag twice.
  if (ark_ && ark_->finish_with(events_)) return;
  o.delivered = delivered_;
  if (failure_) o.failure = Failure{Failure::Kind::Failed, *failure_};
  failure_.reset();
  o.made = made_;
  std::optional<std::string> receiver = std::move(receiver_);
  receiver_.reset();
  send_outcome(events_, std::move(o), std::move(receiver));
}

// The name lookup and the Ended event run on a thread of their own, so the callback must expect to
// be called off the main thread, or directly by the caller if no thread starts.
void send_outcome(const EventCallback& events, Outcome outcome, std::optional<std::string> receiver_class) {
  auto deliver = [events, outcome = std::move(outcome), receiver_class = std::move(receiver_class)]() mutable {
    if (receiver_class) outcome.receiver = receiver_name_from_desktop_files(*receiver_class);
    (*events)(Ended{std::move(outcome)});
  };
  try {
    // Passed without std::move because the catch below may still have to call it.
    start_detached_thread("drag-outcome", deliver);
  } catch (const std::system_error&) {
    deliver();  // no thread to be had: the drag still ends
  }
}

bool holding_any() { return held_requests != 0; }

bool is_x11_display(GdkDisplay* display) {
  if (!display) return false;
  std::string_view name = G_OBJECT_TYPE_NAME(display);
  return name.size() >= 6 && name.starts_with("GdkX11");
}

ButtonState button_state(GdkWindow* window) {
  GdkSeat* seat = gdk_display_get_default_seat(gdk_window_get_display(window));
  GdkDevice* pointer = seat ? gdk_seat_get_pointer(seat) : nullptr;
  // Unknown isn't Released: watch_for_lost_release starts its count over on it and doesn't cancel.
  if (!pointer) return ButtonState::Unknown;
  GdkModifierType mask{};
  gdk_window_get_device_position(window, pointer, nullptr, nullptr, &mask);
  return (mask & GDK_BUTTON1_MASK) ? ButtonState::Held : ButtonState::Released;
}

}  // namespace larkspool::dragndrop
