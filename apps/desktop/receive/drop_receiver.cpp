/*
 * Connects drops from other programs to the page and to the receive jobs.
 * `install_direct_save_drop` builds a receiver out of three closures and gives it to the drop
 * target on the web view. Drag movements go to the page as events, the offers of a drop become
 * receives, and a failed drop is told to both the log and the page. The state is looked up at each
 * call, so a library opened later is found.
 */
#include "apps/desktop/receive/drop_receiver.h"

#include "apps/desktop/receive/messages.h"
#include "apps/desktop/receive/receive_sink.h"
#include "apps/desktop/receive/received.h"
#include "apps/desktop/screen/messages.h"
#include "core/error.h"
#include "core/log.h"
#include "core/paths/layout.h"
#include "core/text.h"
#include "dragndrop-target/drop_target.h"
#include "shell/drag_drop.h"
#include "shell/gtk_access.h"
#include "shell/messages.h"

namespace larkspool::desktop {
namespace fs = std::filesystem;
using larkspool::dragndrop::DragEvent;
using larkspool::shell::DragDropType;

void DropReceiver::on_drag_event(const DragEvent& e) {
  std::vector<std::string> paths = e.paths;
  paths.insert(paths.end(), e.names.begin(), e.names.end());
  // A path that is no UTF-8 can't be written in the event: the event is not sent.
  for (const std::string& p : paths)
    if (!larkspool::is_valid_utf8(p)) return;
  // Indexed by the number of `e.kind`, so the order here has to match that enumeration's.
  static constexpr DragDropType types[] = {DragDropType::enter, DragDropType::over, DragDropType::drop,
                                           DragDropType::leave};
  // With a scale of 2 a drag at (100, 50) is reported at (200, 100).
  const double scale = reach_.scale ? reach_.scale() : 1;
  reach_.emit(std::string(larkspool::shell::drag_drop_event),
              larkspool::shell::drag_drop_payload(types[int(e.kind)], paths, e.x * scale, e.y * scale));
}

std::vector<larkspool::dragndrop::Receipt> DropReceiver::receive_data(std::vector<larkspool::dragndrop::Offer> offers) {
  std::vector<larkspool::dragndrop::Receipt> out;
  std::shared_ptr<AppState> state = reach_.state();
  if (!state) return out;
  // One flag for the whole drop, shared by all the files received from it.
  DropOpened opened = std::make_shared<std::atomic<bool>>(false);
  // An offer that can't be started is left out of the result; `start_receive` has already reported
  // it.
  for (const auto& offer : offers)
    if (auto receipt = start_receive(state, offer, opened)) out.push_back(std::move(*receipt));
  return out;
}

std::optional<fs::path> DropReceiver::receive_folder() {
  std::shared_ptr<AppState> state = reach_.state();
  if (!state) return std::nullopt;
  return larkspool::received_folder(state->folders);
}

larkspool::EventSink DropReceiver::events() {
  if (std::shared_ptr<AppState> state = reach_.state()) return state->events;
  // Takes a copy of the closure, so the sink doesn't depend on this receiver staying alive.
  return [emit = reach_.emit](std::string_view event, const larkspool::Json& payload) {
    emit(std::string(event), payload);
  };
}

void DropReceiver::on_receive_failed(const larkspool::dragndrop::FetchError& failure) {
  larkspool::log_line(
      larkspool::fill_text(drops_texts::drop_failed, {larkspool::dragndrop::fetch_error_text(failure)}));
  // The page gets a plain sentence and no file name; the details went to the log.
  emit_received_failed(events(), std::nullopt, drops_texts::not_handed_over);
}

void install_direct_save_drop(larkspool::shell::AppHandle app, std::string_view label) {
  try {
    GtkWindow* window = larkspool::shell::gtk_window_of(app, label);
    if (!window) throw larkspool::Error(std::string(larkspool::shell_texts::window_gone));
    GtkWidget* view = larkspool::shell::find_web_view(GTK_WIDGET(window));
    if (!view) throw larkspool::Error(std::string(larkspool::screen_texts::no_page));
    // The scale is read from the view while it lives; drops still pending after it went
    // count one pixel as one.
    auto weak = std::shared_ptr<GWeakRef>(new GWeakRef, [](GWeakRef* r) {
      g_weak_ref_clear(r);
      delete r;
    });
    // A weak reference must stay at one address once initialised, so it lives on the heap and
    // copies of the closure share it.
    g_weak_ref_init(weak.get(), view);
    DropReceiver::Reach reach{
        [app] { return app.state<AppState>(); },
        [app](std::string event, larkspool::Json payload) { app.emit(std::move(event), std::move(payload)); },
        [weak] {
          // Gives a strong reference or null, so the view can't go away while its scale is read;
          // the reference is dropped right after.
          auto* v = static_cast<GtkWidget*>(g_weak_ref_get(weak.get()));
          if (!v) return 1;
          const int scale = gtk_widget_get_scale_factor(v);
          g_object_unref(v);
          return scale;
        }};
    larkspool::dragndrop::install_drop_target(view, std::make_unique<DropReceiver>(std::move(reach)));
    g_object_unref(view);
  } catch (const std::exception& e) {
    larkspool::log_line(larkspool::fill_text(drops_texts::no_drop_target, {larkspool::as_error(e).message()}));
  }
}

}  // namespace larkspool::desktop
