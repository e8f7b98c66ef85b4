// Loads a web view's page again after its page process died.
#include "shell/page_recovery.h"

#include "core/log.h"
#include "core/text.h"
#include "shell/messages.h"

namespace larkspool::shell {
namespace {

// One per view: recover_dead_pages allocates it and the signal connection's destroy notify deletes
// it, so it lives as long as the handler that reads it.
struct Recovery {
  std::shared_ptr<const Clock> clock;
  std::optional<Clock::Mono> last_reload;
};

void on_terminated(WebKitWebView* view, WebKitWebProcessTerminationReason reason, gpointer data) {
  if (reason == WEBKIT_WEB_PROCESS_TERMINATED_BY_API) return;  // the program ended it on purpose
  auto* recovery = static_cast<Recovery*>(data);
  const Clock::Mono now = recovery->clock->now();
  const char* why = reason == WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT ? "it used too much memory" : "it crashed";
  if (!reload_dead_page(recovery->last_reload, now)) {
    log_line(fill_text(shell_texts::page_died_again, {why}));
    return;
  }
  log_line(fill_text(shell_texts::page_reloaded, {why}));
  // Moved on only when a reload is made: after one at 0 s, a death at 10 s is refused, yet one at
  // 30 s is still accepted rather than pushed back to 40 s.
  recovery->last_reload = now;
  webkit_web_view_reload(view);
}

}  // namespace

// The edge of the quiet time counts as long enough: a gap of exactly 30 s reloads, 29 s does not.
bool reload_dead_page(std::optional<Clock::Mono> last_reload, Clock::Mono now) {
  return !last_reload || now - *last_reload >= kPageRecoveryQuiet;
}

void recover_dead_pages(WebKitWebView* view, std::shared_ptr<const Clock> clock) {
  g_signal_connect_data(
      view, "web-process-terminated", G_CALLBACK(on_terminated), new Recovery{std::move(clock), {}},
      [](gpointer data, GClosure*) { delete static_cast<Recovery*>(data); }, GConnectFlags(0));
}

}  // namespace larkspool::shell
