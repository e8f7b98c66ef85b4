#pragma once
// The screen on the GTK side: attaching it to the main window's web view (the anchor),
// following the anchor's place, size, scale and mapping, and the presenter updates that
// the page's requests and the anchor's "map" signal queue on the GTK main thread. What it
// guarantees:
//   - Every step here runs on the GTK main thread; the web view is only held weakly, so a
//     queued update never keeps it alive and does nothing once it is gone.
//   - A failed update prints "The player's screen: {err}" and drops the presenter; the next
//     update tries again from scratch. No command fails for it.
//   - An update whose page viewport disagrees with the anchor by more than 1 pixel moves
//     nothing.
#include <gtk/gtk.h>

#include "apps/desktop/screen/screen.h"

namespace larkspool::desktop {

// Finds the web view under `window`, makes the shared state, connects "map",
// "size-allocate" and "unrealize" and stores the attached screen. Throws "no page in the
// window".
void attach_screen(Screen& screen, GtkWidget* window);
// The same for the shell's window of that label.
void attach_screen(const larkspool::shell::AppHandle& app, std::string_view window_label);

// Queues one presenter update on the GTK main context at idle priority.
void schedule_screen_update(const AttachedScreen& screen);

// Queues the update that hides an over-the-page picture for the page's still, 250 ms on. The
// page painted the still before it asked, but on a busy machine the window shows it a while
// later: the place the picture leaves at once showed the stage's black for a frame or more.
void schedule_late_screen_hide(const AttachedScreen& screen);

// Runs one presenter update now; the caller is on the GTK main thread and holds the state's
// lock.
void update_screen_now(const AttachedScreen& screen, ScreenState& state);

// Places, creates or drops the presenter for the anchor's present state and draws. The
// caller holds the state's lock; throws the update's error.
void track_anchor_widget(ScreenState& state, GtkWidget* anchor);

// Runs track_anchor_widget, printing its failure and dropping the presenter.
void track_or_drop(ScreenState& state, GtkWidget* anchor);

}  // namespace larkspool::desktop
