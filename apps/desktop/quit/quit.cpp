/*
 * Ends the program in order, whichever way the quit begins. The quit key asks the event loop to
 * end; a signal travels from its handler through a pipe to a thread, which kills the started
 * processes and then asks the same. `quit_steps` runs once the loop has ended and keeps the
 * library's lock, so threads still running can't take it again. The stages leave their lines in
 * one shared exit trace.
 */
#include "apps/desktop/quit/quit.h"

#include <fcntl.h>
#include <gdk/gdk.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <iostream>
#include <utility>

#include "apps/desktop/app_state.h"
#include "apps/desktop/commands/clips/clip_deletion.h"
#include "apps/desktop/messages.h"
#include "apps/desktop/screen/screen.h"
#include "core/clips/leftovers.h"
#include "core/db/library.h"
#include "core/text.h"
#include "core/thread.h"

namespace larkspool::desktop {
namespace texts = larkspool::desktop_texts;

ExitTrace::ExitTrace(std::shared_ptr<const larkspool::Clock> clock, bool on, std::ostream& out)
    : clock_(std::move(clock)), on_(on), out_(out) {}

void ExitTrace::step(std::string_view name) {
  if (!on_) return;
  std::lock_guard lock(mutex_);
  // Read under the lock, so lines from different threads come out in the order of their times.
  auto now = clock_->now();
  if (!start_) start_ = now;
  double ms = std::chrono::duration<double, std::milli>(now - *start_).count();
  // Rounds to the nearest tenth: 12.36 ms gives 124, printed as 12.4.
  long long tenths = (long long)(ms * 10.0 + 0.5);
  // One decimal, locale-free.
  std::string text = std::to_string(tenths / 10) + "." + std::to_string(tenths % 10);
  out_ << larkspool::fill_text(texts::exit_trace, {text, name}) << "\n" << std::flush;
}

ExitTrace& exit_trace() {
  // Never destroyed: the process ends with _exit.
  static ExitTrace* trace =
      new ExitTrace(larkspool::system_clock(), std::getenv("LARKSPOOL_TRACE_EXIT") != nullptr, std::cerr);
  return *trace;
}

void cmd_quit_app(larkspool::shell::AppHandle app) {
  exit_trace().step(texts::trace::quit_key);
  app.exit(0);
}

namespace {

int signal_pipe[2] = {-1, -1};

// Only what a handler may do: the signal's number goes down the pipe to the signals thread.
void on_quit_signal(int sig) {
  // The handler can interrupt code between a failed call and its look at `errno`.
  int saved = errno;
  unsigned char n = static_cast<unsigned char>(sig);
  // The write end doesn't block: with the pipe full the byte is dropped and the handler still
  // returns.
  [[maybe_unused]] ssize_t w = ::write(signal_pipe[1], &n, 1);
  errno = saved;
}

}  // namespace

void quit_on_signals(larkspool::shell::AppHandle app, larkspool::ProcessGroupRegistry& registry) {
  if (::pipe2(signal_pipe, O_CLOEXEC | O_NONBLOCK) != 0) return;
  ::fcntl(signal_pipe[0], F_SETFL, 0);  // the thread blocks on its end
  larkspool::start_detached_thread("signals", [app, &registry] {
    bool quitting = false;
    for (;;) {
      unsigned char sig = 0;
      ssize_t got = ::read(signal_pipe[0], &sig, 1);
      if (got < 0 && errno == EINTR) continue;
      if (got <= 0) return;
      // The status is 128 plus the second signal's number, so a SIGTERM (15) here gives 143.
      if (quitting) _exit(128 + sig);
      quitting = true;
      larkspool::kill_all_process_groups(registry);
      app.exit(0);
    }
  });
  // The handlers come last, when the pipe is open and its reader started, so the first signal
  // already has somewhere to go.
  struct sigaction sa {};
  sa.sa_handler = on_quit_signal;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = SA_RESTART;
  for (int sig : {SIGTERM, SIGINT, SIGHUP}) ::sigaction(sig, &sa, nullptr);
}

void quit_steps(larkspool::shell::AppHandle app, larkspool::ProcessGroupRegistry& registry, ExitTrace& trace) {
  if (auto screen = app.state<Screen>()) close_screen(*screen);
  trace.step(texts::trace::screen_closed);
  if (GdkDisplay* d = gdk_display_get_default()) gdk_display_flush(d);
  if (auto state = app.state<AppState>()) {
    larkspool::Library& lib = state->write_library.hold_forever();
    trace.step(texts::trace::library_lock_taken);
    // Emptied in one statement, so the clipboard's lock is released before the deletion starts.
    std::optional<ClipboardContent> content = std::exchange(*state->app_clipboard.lock(), std::nullopt);
    if (content) delete_cut_clips(*state, state->events, lib, std::move(*content));
    trace.step(texts::trace::cut_clips_deleted);
    // A failure here must not keep the processes below from being killed.
    try {
      larkspool::stop_other_writers(lib);
    } catch (const std::exception&) {
    }
    trace.step(texts::trace::writes_stopped);
  }
  larkspool::kill_all_process_groups(registry);
  trace.step(texts::trace::processes_stopped);
  larkspool::retry_leftovers();
  trace.step(texts::trace::leftovers_deleted);
  trace.step(texts::trace::quit_done);
}

}  // namespace larkspool::desktop
