/*
 * Runs the tools' setup on a detached thread and yt-dlp updates through the task runtime, never
 * both at once. The byte in setup_job.state decides: 0 is idle, 1 a setup, 2 an update, and both
 * claim it through the same compare-and-swap from 0. Cancelling only raises a shared flag; the
 * setup thread itself frees the byte and then emits its result.
 */
#include "apps/desktop/setup_commands.h"

#include "apps/desktop/app_events.h"
#include "apps/desktop/messages.h"
#include "apps/desktop/runtime.h"
#include "core/files.h"
#include "core/process/tools.h"
#include "core/setup/tools.h"
#include "core/setup/ytdlp_update.h"
#include "core/thread.h"

namespace larkspool_lib {

using larkspool::Json;
namespace fs = std::filesystem;
namespace texts = larkspool::desktop_texts;

namespace {

// Takes the busy byte from 0 to `to`; answers what it held.
uint8_t take(std::atomic<uint8_t>& state, uint8_t to) {
  // A failed exchange writes the byte's current value into `was`; a successful one leaves it 0. So
  // 0 means the caller now holds the byte and must put it back.
  uint8_t was = 0;
  state.compare_exchange_strong(was, to);
  return was;
}

}  // namespace

void cmd_run_setup(AppState& state, larkspool::shell::AppHandle app) {
  SetupJob job = state.setup_job;
  job.cancel->store(false);
  uint8_t was = take(*job.state, 1);
  // Asking again during a setup is a silent no-op, while a running update is reported as an error.
  if (was == 1) return;
  if (was == 2) throw larkspool::Error(std::string(texts::tools_busy));
  *job.progress->lock() = std::nullopt;
  larkspool::SetupRun run{state.folders, state.setup_env, job.cancel, nullptr, {}};
  std::weak_ptr<AppState> weak = app.state<AppState>();
  run.wake_workers = [weak] {
    if (auto s = weak.lock()) larkspool::wake_worker(s->workers.threads.lock()->wakers);
  };
  try {
    larkspool::start_detached_thread("setup", [run = std::move(run), job, app]() mutable {
      larkspool::ProgressEmitter progress(app_events(app), "setup-progress", job.progress, run.env->clock);
      run.progress = &progress;
      Json done = nullptr;
      try {
        larkspool::install_tools(run);
      } catch (const std::exception& e) {
        // The event carries null after a cancel as well as after success; only other failures send
        // their message.
        if (!larkspool::is_canceled(e)) done = larkspool::as_error(e).message();
      }
      *job.progress->lock() = std::nullopt;
      // Freed before the event goes out, so a page that starts setup again on "setup-done" does
      // not find it busy.
      job.state->store(0);
      app.emit("setup-done", done);
    });
  } catch (...) {
    job.state->store(0);  // no thread will ever put it back
    throw;
  }
}

void cmd_cancel_setup(AppState& state) {
  if (state.setup_job.state->load() != 0) state.setup_job.cancel->store(true);
}

Json cmd_setup_status(AppState& state) {
  fs::path bin = state.folders.second / "bin";
  const auto& m = state.setup_env->manifest;
  Json j = Json::object();
  j["yt_dlp"] = larkspool::find_ytdlp(bin).has_value();
  // The managed keys look only at the program's own bin folder, whatever the finder turned up.
  j["yt_dlp_managed"] = larkspool::regular_file_exists(bin / "yt-dlp");
  j["ffmpeg"] = larkspool::find_ffmpeg(bin).has_value();
  j["ffmpeg_managed"] = larkspool::regular_file_exists(bin / "ffmpeg");
  j["model"] = larkspool::model_complete(state.folders.second / "models", m.cpu_model);
  j["js_runtime"] = larkspool::find_js_runtime(bin).has_value();
  j["js_runtime_managed"] = larkspool::regular_file_exists(bin / "deno");
  j["can_install_tools"] = true;
  j["model_bytes"] = m.cpu_model.download_bytes;
  j["running"] = state.setup_job.state->load() != 0;
  return j;
}

std::string cmd_update_yt_dlp(AppState& state, larkspool::shell::AppHandle app) {
  auto& busy = *state.setup_job.state;
  if (take(busy, 2) != 0) throw larkspool::Error(std::string(texts::setup_busy));
  // Frees the byte on every way out, including a throw from the update.
  struct Release {
    std::atomic<uint8_t>& busy;
    ~Release() { busy.store(0); }
  } release{busy};
  auto env = state.setup_env;
  fs::path bin = state.folders.second / "bin";
  return TaskRuntime::get().blocking([&] { return larkspool::update_ytdlp(*env, bin, app_events(app)); });
}

}  // namespace larkspool_lib
