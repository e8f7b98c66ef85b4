/*
 * Keeps the native picture lined up with a rectangle of the page. attach_screen ties the shared
 * state to the web view's map, size-allocate and unrealize signals; these and the schedule
 * functions lead to track_anchor_widget, which makes, moves or drops the presenter. Updates run
 * with the state locked, either at once or queued on the GTK main loop. The view is held only
 * weakly, so an update that finds it gone does nothing.
 */
#include "apps/desktop/screen/anchor.h"

#include "apps/desktop/screen/compose.h"
#include "apps/desktop/screen/messages.h"
#include "apps/desktop/screen/presenter.h"
#include "core/error.h"
#include "core/log.h"
#include "core/text.h"
#include "shell/gtk_access.h"

namespace larkspool::desktop {
namespace texts = larkspool::screen_texts;

// GLib records the address of a GWeakRef, so it must stay where it was initialised; hence no
// copies.
struct Anchor {
  GWeakRef ref;
  explicit Anchor(GtkWidget* w) { g_weak_ref_init(&ref, w); }
  ~Anchor() { g_weak_ref_clear(&ref); }
  Anchor(const Anchor&) = delete;
  Anchor& operator=(const Anchor&) = delete;
};

namespace {

void print_failure(const std::exception& e) {
  larkspool::log_line(larkspool::fill_text(texts::screen_failed, {larkspool::as_error(e).message()}));
}

// On Wayland a picture over the whole window is not drawn (the subsurface is blanked).
void check_window_covered(ScreenState& s, GtkWidget* toplevel) {
  // Blanks only on the change to covering, not at each update while it lasts.
  if (!s.presenter || !is_wayland(*s.presenter)) return;
  int TW = gtk_widget_get_allocated_width(toplevel), TH = gtk_widget_get_allocated_height(toplevel);
  bool covering = covers_window(s.placement, TW, TH);
  if (covering && !s.covered) blank_presenter(*s.presenter);
  s.covered = covering;
}

// What a queued update holds: its own weak reference to the anchor and the shared state.
struct Update {
  GWeakRef anchor;
  SharedScreenState state;
};

gboolean run_update(gpointer data) {
  auto* u = static_cast<Update*>(data);
  auto* anchor = static_cast<GtkWidget*>(g_weak_ref_get(&u->anchor));
  if (!anchor) return G_SOURCE_REMOVE;
  {
    // The lock ends before the reference is dropped: dropping the last one can destroy the widget
    // and run on_unrealize, which takes the same lock.
    auto state = u->state->lock();
    track_or_drop(*state, anchor);
  }
  g_object_unref(anchor);
  return G_SOURCE_REMOVE;
}

void free_update(gpointer data) {
  auto* u = static_cast<Update*>(data);
  g_weak_ref_clear(&u->anchor);
  delete u;
}

void queue_update(GtkWidget* anchor, SharedScreenState state) {
  auto* u = new Update{{}, std::move(state)};
  g_weak_ref_init(&u->anchor, anchor);
  // free_update is the destroy notify, so the Update is freed whether it ran or its source was
  // removed first.
  g_idle_add_full(G_PRIORITY_DEFAULT_IDLE, run_update, u, free_update);
}

// How long an over-the-page picture stays once the page asked to hide it for its still.
constexpr guint kHideAfterMs = 250;

// Each signal connection owns a heap copy of the shared pointer, freed with its closure, so
// handlers can't outlive the state.
void free_state(gpointer data, GClosure*) { delete static_cast<SharedScreenState*>(data); }

SharedScreenState& state_of(gpointer data) { return *static_cast<SharedScreenState*>(data); }

void on_map(GtkWidget* anchor, gpointer data) { queue_update(anchor, state_of(data)); }

void on_size_allocate(GtkWidget* anchor, GdkRectangle*, gpointer data) {
  auto state = state_of(data)->lock();
  track_or_drop(*state, anchor);
}

// Drops the presenter with the view's window; the next update after a new map finds none and
// creates one.
void on_unrealize(GtkWidget*, gpointer data) {
  auto state = state_of(data)->lock();
  state->presenter.reset();
}

void connect(GtkWidget* view, const char* signal, GCallback handler, const SharedScreenState& state) {
  g_signal_connect_data(view, signal, handler, new SharedScreenState(state), free_state, GConnectFlags(0));
}

}  // namespace

// The callers include GTK callbacks, and an exception must not pass through C frames. After a
// failure the presenter is dropped, so the next update starts afresh.
void track_or_drop(ScreenState& state, GtkWidget* anchor) {
  try {
    track_anchor_widget(state, anchor);
  } catch (const std::exception& e) {
    print_failure(e);
    state.presenter.reset();
  }
}

void track_anchor_widget(ScreenState& s, GtkWidget* anchor) {
  if (rect_hides(s.rect) || s.closed || !gtk_widget_get_mapped(anchor)) {
    if (s.presenter) {
      s.presenter.reset();
      // The page under the child window was not drawn while it was covered; without this the
      // window's bare background shows there until something else redraws the page.
      gtk_widget_queue_draw(anchor);
    }
    return;
  }
  GtkWidget* toplevel = gtk_widget_get_toplevel(anchor);
  if (!toplevel || !gtk_widget_is_toplevel(toplevel)) throw Error(std::string(texts::not_in_window));
  int W = gtk_widget_get_allocated_width(anchor), H = gtk_widget_get_allocated_height(anchor);
  // With a stale view the picture keeps its last placement. Coverage is still checked, as the
  // toplevel may have changed size around it.
  if (view_is_stale(s.view, W, H)) {
    check_window_covered(s, toplevel);
    return;
  }
  GdkWindow* window = gtk_widget_get_window(toplevel);
  if (!window) throw Error(std::string(texts::window_not_realized));
  int dx = 0, dy = 0;
  if (!gtk_widget_translate_coordinates(anchor, toplevel, 0, 0, &dx, &dy))
    throw Error(std::string(texts::not_in_its_window));
  // dx and dy are the anchor's origin in the toplevel, which turn the page's rectangle into window
  // coordinates.
  Placement placement = place_rect(*s.rect, dx, dy, gtk_widget_get_scale_factor(toplevel));
  if (!s.presenter) {
    s.presenter = create_presenter(window, placement);
    // A new presenter has not been blanked yet; a flag left from the one before would make
    // check_window_covered skip it.
    s.covered = false;
    watch_presenter_exposure(*s.presenter, s.self);
  } else {
    move_presenter(*s.presenter, placement);
  }
  // Stored before the check, which compares this placement with the window's size.
  s.placement = placement;
  check_window_covered(s, toplevel);
  if (is_wayland(*s.presenter)) {
    restack_presenter(*s.presenter, s.under);
    // A Wayland subsurface's new position and stacking take effect when its parent commits, which
    // this redraw brings about.
    gtk_widget_queue_draw(toplevel);
  }
  // Multiplied in 64 bits so the product can't overflow an int, and a negative size becomes 0. A
  // width of 640 at scale 2 gives 1280 pixels.
  s.pixel_width = uint32_t(std::max<int64_t>(int64_t(placement.width) * placement.scale, 0));
  s.pixel_height = uint32_t(std::max<int64_t>(int64_t(placement.height) * placement.scale, 0));
  present_screen(s);
}

void schedule_screen_update(const AttachedScreen& screen) {
  if (!screen.anchor) return;
  // The weak reference is only read on the GTK thread, where the update runs.
  auto* anchor = static_cast<GtkWidget*>(g_weak_ref_get(&screen.anchor->ref));
  if (!anchor) return;
  queue_update(anchor, screen.state);
  g_object_unref(anchor);
}

void update_screen_now(const AttachedScreen& screen, ScreenState& state) {
  if (!screen.anchor) return;
  auto* anchor = static_cast<GtkWidget*>(g_weak_ref_get(&screen.anchor->ref));
  if (!anchor) return;
  track_or_drop(state, anchor);
  g_object_unref(anchor);
}

void attach_screen(Screen& screen, GtkWidget* window) {
  GtkWidget* view = larkspool::shell::find_web_view(window);
  if (!view) throw Error(std::string(texts::no_page));
  AttachedScreen attached{std::this_thread::get_id(), std::make_shared<Anchor>(view),
                          std::make_shared<larkspool::Guarded<ScreenState>>(larkspool::LockRank::screen_state)};
  // Set before the signals are connected, since an update passes it on when it creates a
  // presenter.
  attached.state->lock()->self = attached.state;
  connect(view, "map", G_CALLBACK(on_map), attached.state);
  connect(view, "size-allocate", G_CALLBACK(on_size_allocate), attached.state);
  connect(view, "unrealize", G_CALLBACK(on_unrealize), attached.state);
  g_object_unref(view);
  *screen.slot.lock() = std::move(attached);
}

void attach_screen(const larkspool::shell::AppHandle& app, std::string_view window_label) {
  auto screen = app.state<Screen>();
  if (!screen) return;
  GtkWindow* window = larkspool::shell::gtk_window_of(app, window_label);
  if (!window) throw Error(std::string(texts::no_page));
  attach_screen(*screen, GTK_WIDGET(window));
}

// Nothing is hidden outright: after the delay an ordinary update runs and reads the state as it is
// then. If the page has set a visible rectangle again meanwhile, the picture stays.
void schedule_late_screen_hide(const AttachedScreen& screen) {
  if (!screen.anchor) return;
  auto* anchor = static_cast<GtkWidget*>(g_weak_ref_get(&screen.anchor->ref));
  if (!anchor) return;
  auto* u = new Update{{}, screen.state};
  g_weak_ref_init(&u->anchor, anchor);
  g_timeout_add_full(G_PRIORITY_DEFAULT, kHideAfterMs, run_update, u, free_update);
  g_object_unref(anchor);
}

}  // namespace larkspool::desktop
