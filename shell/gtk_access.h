#pragma once
// What the program's own GTK code (the player's screen) needs of the shell's windows: a
// window's GTK toplevel, the web view inside a widget, and a step run on the GTK thread.
// Kept apart from app.h so that the shell's public header stays free of GTK.
#include <gtk/gtk.h>

#include <functional>
#include <string_view>

#include "shell/app.h"

namespace larkspool::shell {

// Main thread: the GTK toplevel of the window with that label, or null.
GtkWindow* gtk_window_of(const AppHandle& app, std::string_view label);

// The first widget whose type is exactly WebKitWebView in a depth-first walk from `widget`
// over containers' children in their order, with a new reference; null when there is none.
GtkWidget* find_web_view(GtkWidget* widget);

// Runs `step` on the GTK main thread and waits until it has run; on the main thread it runs
// at once. What `step` throws is thrown here.
void run_on_gtk_thread(const AppHandle& app, std::function<void()> step);

}  // namespace larkspool::shell
