// The floor of start-up to a shown window: a bare GTK 3 window with a WebKit2GTK web view
// that loads a tiny page and shows itself once that page's script has run (it posts a
// message). Nothing else: no server, no library, no bundle. startup_time times it beside the
// program in the same run.
//   bare_window [--at-once]   (--at-once: shown before the page loads)
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstring>

namespace {

constexpr const char* kPage =
    "<!doctype html><html><head><meta charset=utf-8><title>Bare</title>"
    "<style>:root{background:#141413;color:#ecece9}</style></head>"
    "<body><p id=p>bare</p><script>"
    "document.getElementById('p').textContent='ran';"
    "window.webkit.messageHandlers.shown.postMessage('ran');"
    "</script></body></html>";

void on_ran(WebKitUserContentManager*, WebKitJavascriptResult*, gpointer window) {
  gtk_widget_show(GTK_WIDGET(window));
}

}  // namespace

int main(int argc, char** argv) {
  const bool at_once = argc > 1 && std::strcmp(argv[1], "--at-once") == 0;
  gtk_init(&argc, &argv);
  WebKitUserContentManager* ucm = webkit_user_content_manager_new();
  webkit_user_content_manager_register_script_message_handler(ucm, "shown");
  GtkWidget* view = webkit_web_view_new_with_user_content_manager(ucm);
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_default_size(GTK_WINDOW(window), 1200, 800);
  gtk_window_set_title(GTK_WINDOW(window), "Bare");
  gtk_container_add(GTK_CONTAINER(window), view);
  g_signal_connect(ucm, "script-message-received::shown", G_CALLBACK(on_ran), window);
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
  gtk_widget_show(view);
  gtk_widget_realize(window);
  webkit_web_view_load_html(WEBKIT_WEB_VIEW(view), kPage, "http://localhost/");
  if (at_once) gtk_widget_show(window);
  gtk_main();
  return 0;
}
