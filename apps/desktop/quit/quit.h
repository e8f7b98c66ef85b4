#pragma once
// Quitting: the quit key's command, and the quit's work once the event loop has ended. The
// process then ends without joining any thread; what must not outlive it is stopped here.
#include <iosfwd>
#include <memory>
#include <mutex>
#include <optional>
#include <string_view>

#include "apps/desktop/command.h"
#include "core/clock.h"
#include "core/process/registry.h"
#include "shell/app.h"

namespace larkspool::desktop {

// The quit's steps as lines "exit trace: {ms} ms {step}", the milliseconds (one decimal)
// counted from the first line. Silent unless turned on.
class ExitTrace {
public:
  ExitTrace(std::shared_ptr<const larkspool::Clock> clock, bool on, std::ostream& out);
  void step(std::string_view name);

private:
  std::shared_ptr<const larkspool::Clock> clock_;
  bool on_;
  std::ostream& out_;
  std::mutex mutex_;
  std::optional<larkspool::Clock::Mono> start_;
};

// The program's trace: on when LARKSPOOL_TRACE_EXIT is set, on standard error.
ExitTrace& exit_trace();

// Ends the event loop; the quit's work follows in the run events.
void cmd_quit_app(larkspool::shell::AppHandle app);

// After the event loop, in this order: the display flushed; with a library, its lock taken
// for good, the clips cut and never pasted deleted and the other connections shut out from
// writing; every started process group killed (the registry closed first, so nothing
// started later survives either); the leftover files tried again.
void quit_steps(larkspool::shell::AppHandle app, larkspool::ProcessGroupRegistry& registry, ExitTrace& trace);

// SIGTERM, SIGINT and SIGHUP (a log-out, Ctrl+C, a closed terminal) quit as the quit key
// does, with the started process groups killed first, at once (the registry closed, so
// nothing started later survives); a second signal ends the process there and then.
void quit_on_signals(larkspool::shell::AppHandle app, larkspool::ProcessGroupRegistry& registry);

inline constexpr CommandRow quit_commands[] = {
    command<cmd_quit_app>("quit_app", Mode::Inline),
};

}  // namespace larkspool::desktop
