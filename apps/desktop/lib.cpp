/*
 * Starts the window shell and gives it the program's settings, permissions and files. One shared
 * context is built first, then translated into the shell's own types. The asset function and the
 * permission adapter keep their shares of it, so both can answer requests after the build.
 * Commands go to dispatch_command, a second start raises the main window, and run events leave
 * lines in the quit trace.
 */
#include "apps/desktop/lib.h"

#include <gtk/gtk.h>

#include <algorithm>
#include <iostream>

#include "apps/desktop/commands.h"
#include "apps/desktop/context/context.h"
#include "apps/desktop/dispatch.h"
#include "apps/desktop/setup.h"
#include "core/error.h"

namespace larkspool_lib {
namespace shell = larkspool::shell;
using larkspool::Json;

namespace {

// The program's permission lists as the shell asks them.
class ContextAuthority final : public shell::Authority {
public:
  explicit ContextAuthority(std::shared_ptr<larkspool::CommandAcl> acl) : acl_(std::move(acl)) {}

  std::optional<shell::Admission> admit(std::string_view label, std::string_view page_url,
                                        std::string_view command) const override {
    // The two empty answers mean opposite things: a text from `check` is a refusal, so nullopt
    // goes back, while no text leads to an Admission. A command allowed without a scope still gets
    // an Admission, with both scope lists as they start out.
    if (acl_->check(label, page_url, command)) return std::nullopt;  // a refusal text
    shell::Admission a;
    if (const larkspool::Scope* s = acl_->scope_for(label, page_url, command)) {
      a.allow_scopes = s->allow;
      a.deny_scopes = s->deny;
    }
    return a;
  }

  void add_capability(const Json& doc) override {
    acl_->add_capability(larkspool::read_capability(doc));
  }

private:
  std::shared_ptr<larkspool::CommandAcl> acl_;
};

shell::WindowConfig window_config(const larkspool::WindowConfig& w) {
  shell::WindowConfig c;
  c.label = w.label;
  c.url = w.url;
  c.title = w.title;
  c.width = int(w.width);
  c.height = int(w.height);
  // A minimum that isn't set leaves the shell's own default in place.
  if (w.min_width) c.min_width = int(*w.min_width);
  if (w.min_height) c.min_height = int(*w.min_height);
  c.visible = w.visible;
  c.resizable = w.resizable;
  c.decorations = w.decorations;
  c.fullscreen = w.fullscreen;
  c.maximized = w.maximized;
  c.focus = w.focus;
  return c;
}

shell::Context shell_context(std::shared_ptr<larkspool::AppContext> ctx) {
  shell::Context c;
  c.product_name = ctx->product_name;
  c.identifier = ctx->identifier;
  c.version = larkspool::semver_text(ctx->package.version);
  for (auto& w : ctx->windows) c.windows.push_back(window_config(w));
  c.authority = std::make_shared<ContextAuthority>(ctx->acl);
  c.plugins = ctx->plugins;
  // Capturing `ctx` by value keeps the context alive for as long as the shell holds this function.
  // An unknown path answers nullopt.
  c.assets = [ctx](std::string_view path) -> std::optional<shell::Asset> {
    auto a = ctx->get_asset(path);
    if (!a) return std::nullopt;
    return shell::Asset{std::string(a->bytes.begin(), a->bytes.end()), std::move(a->mime),
                        std::move(a->csp)};
  };
  const auto& icon = ctx->default_icon;
  c.icon_rgba.assign(icon.rgba.begin(), icon.rgba.end());
  c.icon_width = int(icon.width);
  c.icon_height = int(icon.height);
  return c;
}

}  // namespace

void focus_main_window(shell::AppHandle app, std::vector<std::string>, std::string) {
  shell::Window* w = app.window("main");
  // Does nothing when no window is labelled "main".
  if (!w) return;
  w->unminimize();
  w->show();
  w->focus();
}

void on_run_event(shell::AppHandle, const shell::RunEvent& e) {
  switch (e.kind) {
    case shell::RunEventKind::ExitRequested: trace_exit("exit asked for"); break;
    case shell::RunEventKind::WindowCloseRequested: trace_exit("window close asked for"); break;
    case shell::RunEventKind::WindowDestroyed: trace_exit("window destroyed"); break;
    case shell::RunEventKind::LoopEnded:
      trace_exit("event loop ended");
      trace_exit("screen closed");
      // Sends the requests GDK still has buffered to the display server, since no event loop is
      // left to do it. Without a display there is nothing to flush.
      if (GdkDisplay* d = gdk_display_get_default()) gdk_display_flush(d);
      trace_exit("started processes stopped");
      trace_exit("leftover files deleted");
      trace_exit("quit's work done: the process ends");
      break;
  }
}

void run(std::vector<std::string> args) {
  shell::Builder builder;
  builder.single_instance(focus_main_window)
      .plugin(shell::PluginKind::Opener)
      .plugin(shell::PluginKind::Clipboard)
      .plugin(shell::PluginKind::Dialogs)
      .plugin(shell::PluginKind::Updater)
      .plugin(shell::PluginKind::Process);

  auto ctx = std::make_shared<larkspool::AppContext>(
      larkspool::build_context_on_thread(larkspool::embedded_assets()));
  // Comes before `shell_context`, so the shell is built from a context that already has this
  // origin.
  larkspool::add_avatar_origin_from_env(ctx->security);

  builder.invoke_handler(dispatch_command).setup([clock = larkspool::system_clock()](shell::AppHandle app) {
    setup_app(app, clock);
  });
#ifdef LARKSPOOL_TESTING
  // Reads `args` here because the last call moves them away.
  builder.automation(std::find(args.begin(), args.end(), "--automation") != args.end());
#endif
  shell::AppHandle app;
  try {
    app = builder.build(shell_context(ctx));
  } catch (const std::exception& e) {
    std::cerr << "error while building the application: " << larkspool::as_error(e).message()
              << "\n";
    // `_exit` skips exit handlers and stream flushing, so the C streams are flushed by hand first.
    std::fflush(nullptr);
    _exit(1);
  }
  // `run` is declared as never returning, so this call has to end the process itself.
  builder.run(app, on_run_event, std::move(args));
}

}  // namespace larkspool_lib
