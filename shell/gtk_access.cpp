/*
 * Reaches from the shell's window labels and handles down to GTK widgets, and carries work over to
 * the GTK thread.
 */
#include "shell/gtk_access.h"

#include <exception>
#include <future>
#include <string_view>

#include "shell/app_internal.h"

namespace larkspool::shell {

GtkWindow* gtk_window_of(const AppHandle& app, std::string_view label) {
  // A label without a window gives null here, and the cast passes that null on.
  auto* w = dynamic_cast<WindowImpl*>(app.window(label));
  return w ? w->gtk_window() : nullptr;
}

GtkWidget* find_web_view(GtkWidget* widget) {
  if (!widget) return nullptr;
  if (std::string_view(G_OBJECT_TYPE_NAME(widget)) == "WebKitWebView") return GTK_WIDGET(g_object_ref(widget));
  if (!GTK_IS_CONTAINER(widget)) return nullptr;
  GList* children = gtk_container_get_children(GTK_CONTAINER(widget));
  // Each child is held during the walk, so none can go away under the recursion; the result has
  // its own reference.
  g_list_foreach(
      children, [](gpointer child, gpointer) { g_object_ref(child); }, nullptr);
  GtkWidget* found = nullptr;
  for (GList* c = children; c && !found; c = c->next) found = find_web_view(GTK_WIDGET(c->data));
  g_list_free_full(children, g_object_unref);
  return found;
}

void run_on_gtk_thread(const AppHandle& app, std::function<void()> step) {
  // Posting from the main thread and then waiting would block the very loop that has to run the
  // step.
  if (app.on_main_thread()) {
    step();
    return;
  }
  auto done = std::make_shared<std::promise<void>>();
  std::future<void> result = done->get_future();
  app.post([done, step = std::move(step)] {
    try {
      step();
      done->set_value();
    } catch (...) {
      done->set_exception(std::current_exception());
    }
  });
  result.get();
}

}  // namespace larkspool::shell
