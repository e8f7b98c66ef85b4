/*
 * Starts the program and routes the event loop's events. `run` builds the context, hands the shell
 * a reduced form of it, registers the command dispatch, the setup hook and the second-start
 * handler, then gives its thread to the event loop. The shell's permission questions come back
 * through an adapter over the shared permission lists, and its asset requests through a closure
 * over the context. When the loop ends, `on_run_event` runs the quit's steps; the other events
 * only leave a trace line.
 */
#include "apps/desktop/program.h"

#include <algorithm>

#include "apps/desktop/commands/chat/avatar.h"
#include "apps/desktop/commands/player/screen_commands.h"
#include "apps/desktop/context/context.h"
#include "apps/desktop/dispatch.h"
#include "apps/desktop/messages.h"
#include "apps/desktop/quit/quit.h"
#include "apps/desktop/start/start.h"
#include "core/error.h"
#include "core/log.h"
#include "core/process/registry.h"
#include "core/text.h"
#include "shell/painting.h"

namespace larkspool::desktop {
namespace shell = larkspool::shell;

namespace {

// The program's permission lists as the shell asks them.
class ContextAuthority final : public shell::Authority {
public:
  explicit ContextAuthority(std::shared_ptr<larkspool::CommandAcl> acl) : acl_(std::move(acl)) {}

  // The two results read in opposite ways: a text from `check` means refused and becomes none
  // here, while a returned admission means the command may run.
  std::optional<shell::Admission> admit(std::string_view label, std::string_view page_url,
                                        std::string_view command) const override {
    if (acl_->check(label, page_url, command)) return std::nullopt;  // a refusal text
    shell::Admission a;
    // A command without a scope is still admitted, with both lists empty.
    if (const larkspool::Scope* s = acl_->scope_for(label, page_url, command)) {
      a.allow_scopes = s->allow;
      a.deny_scopes = s->deny;
    }
    return a;
  }

  // Goes into the shared lists, so later `admit` calls are checked against it too.
  void add_capability(const Json& doc) override { acl_->add_capability(larkspool::read_capability(doc)); }

private:
  std::shared_ptr<larkspool::CommandAcl> acl_;
};

// Cuts the fraction off, so 480.9 gives 480; an unset limit stays unset rather than becoming 0.
std::optional<int> pixels(std::optional<double> v) { return v ? std::optional<int>(int(*v)) : std::nullopt; }

// The settings of a window the shell acts on; the context's others are for packaging.
shell::WindowConfig window_config(const larkspool::WindowConfig& w) {
  return {.label = w.label,
          .url = w.url,
          .title = w.title,
          .width = int(w.width),
          .height = int(w.height),
          .min_width = pixels(w.min_width),
          .min_height = pixels(w.min_height),
          .visible = w.visible,
          .resizable = w.resizable,
          .decorations = w.decorations,
          .fullscreen = w.fullscreen,
          .maximized = w.maximized,
          .focus = w.focus,
          .drag_drop = w.drag_drop_enabled};
}

shell::Context shell_context(std::shared_ptr<larkspool::AppContext> ctx) {
  shell::Context c;
  c.product_name = ctx->product_name;
  c.identifier = ctx->identifier;
  c.version = larkspool::semver_text(ctx->package.version);
  for (auto& w : ctx->windows) c.windows.push_back(window_config(w));
  c.authority = std::make_shared<ContextAuthority>(ctx->acl);
  c.plugins = ctx->plugins;
  // The closure holds its own share of the context, so the assets stay readable for as long as the
  // shell keeps it.
  c.assets = [ctx](std::string_view path) -> std::optional<shell::Asset> {
    auto a = ctx->get_asset(path);
    if (!a) return std::nullopt;
    return shell::Asset{std::string(a->bytes.begin(), a->bytes.end()), std::move(a->mime), std::move(a->csp)};
  };
  const auto& icon = ctx->default_icon;
  c.icon_rgba.assign(icon.rgba.begin(), icon.rgba.end());
  c.icon_width = int(icon.width);
  c.icon_height = int(icon.height);
  c.raw_body_limit = raw_body_limit;
  return c;
}

}  // namespace

void focus_main_window(shell::AppHandle app, std::vector<std::string>, std::string) {
  // A second start while no main window exists changes nothing.
  shell::Window* w = app.window("main");
  if (!w) return;
  w->unminimize();
  w->show();
  w->focus();
}

void on_run_event(shell::AppHandle app, const shell::RunEvent& e) {
  namespace trace = larkspool::desktop_texts::trace;
  switch (e.kind) {
    case shell::RunEventKind::ExitRequested:
      exit_trace().step(trace::exit_asked);
      break;
    case shell::RunEventKind::WindowCloseRequested:
      exit_trace().step(trace::window_close_asked);
      break;
    case shell::RunEventKind::WindowDestroyed:
      exit_trace().step(trace::window_destroyed);
      break;
    case shell::RunEventKind::LoopEnded:
      exit_trace().step(trace::loop_ended);
      // The work waits for this event because a close or an exit that is only asked for hasn't
      // ended the loop yet.
      quit_steps(app, larkspool::process_registry(), exit_trace());
      break;
  }
}

void run(std::vector<std::string> args) {
  shell::choose_painting();  // before any thread: it sets what the web processes inherit
  shell::Builder builder;
  builder.single_instance(focus_main_window)
      .plugin(shell::PluginKind::Opener)
      .plugin(shell::PluginKind::Clipboard)
      .plugin(shell::PluginKind::Dialogs)
      .plugin(shell::PluginKind::Updater)
      .plugin(shell::PluginKind::Process);

  auto ctx = std::make_shared<larkspool::AppContext>(
      larkspool::build_context_on_thread(larkspool::embedded_assets(), page_command_names()));
  // Added before `shell_context` passes the context on to the shell.
  add_avatar_origin_from_env(ctx->security);

  builder.invoke_handler(dispatch_command).setup([clock = larkspool::system_clock()](shell::AppHandle app) {
    start_app(app, clock);
  });
#ifdef LARKSPOOL_TESTING
  // Only testing builds look for this switch.
  builder.automation(std::find(args.begin(), args.end(), "--automation") != args.end());
#endif
  shell::AppHandle app;
  try {
    app = builder.build(shell_context(ctx));
  } catch (const std::exception& e) {
    larkspool::log_line(
        larkspool::fill_text(larkspool::desktop_texts::build_failed, {larkspool::as_error(e).message()}));
    // `_exit` skips the C library's own flushing, so buffered output would be lost without this.
    std::fflush(nullptr);
    _exit(1);
  }
  // Needs the built handle, since the first signal asks `app` to exit; until this call the signals
  // keep their earlier action.
  quit_on_signals(app, larkspool::process_registry());
  builder.run(app, on_run_event, std::move(args));
}

}  // namespace larkspool::desktop
