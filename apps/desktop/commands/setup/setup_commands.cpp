/*
 * Installs and updates the program's tools and reports which are present. Setup and the yt-dlp
 * update share one busy byte, 1 for setup and 2 for the update, so they never write the tools
 * folder at the same time. Setup runs on its own thread and reports through events, while the
 * update keeps its caller waiting and returns the result.
 */
#include "apps/desktop/commands/setup/setup_commands.h"

#include <cstdlib>

#include "apps/desktop/commands/setup/maintenance.h"
#include "apps/desktop/messages.h"
#include "apps/desktop/runtime.h"
#include "core/files.h"
#include "core/paths/paths.h"
#include "core/process/tools.h"
#include "core/setup/tools.h"
#include "core/setup/ytdlp_update.h"
#include "core/thread.h"

namespace larkspool::desktop {

namespace fs = std::filesystem;
namespace texts = larkspool::desktop_texts;

void cmd_run_setup(AppState& state, larkspool::shell::AppHandle app) {
  larkspool::SetupRun run{state.folders, state.setup_env, state.setup_job.cancel, nullptr, {}};
  // A weak pointer, so the job's callback does not keep the program's state alive; once the state
  // is gone a wake-up does nothing.
  std::weak_ptr<AppState> weak = app.state<AppState>();
  run.wake_workers = [weak] {
    if (auto s = weak.lock()) larkspool::wake_worker(s->workers.threads.lock()->wakers);
  };
  start_install_job(state.setup_job, state.events, std::move(run),
                    {texts::tools_busy, "setup", "setup-progress", "setup-done"}, larkspool::install_tools);
}

void cmd_cancel_setup(AppState& state) {
  // Without a running job the flag is left alone.
  if (state.setup_job.state->load() != 0) state.setup_job.cancel->store(true);
}

Json cmd_setup_status(AppState& state) {
  fs::path bin = larkspool::tools_folder(state.folders);
  const auto& m = state.setup_env->manifest;
  Json j = Json::object();
  j["yt_dlp"] = larkspool::find_ytdlp(bin).has_value();
  // The "_managed" keys look only for a file of that exact name in the tools folder, while the
  // plain ones tell whether the tool was found at all.
  j["yt_dlp_managed"] = larkspool::regular_file_exists(bin / "yt-dlp");
  j["ffmpeg"] = larkspool::find_ffmpeg(bin).has_value();
  j["ffmpeg_managed"] = larkspool::regular_file_exists(bin / "ffmpeg");
  j["model"] = larkspool::model_complete(larkspool::models_folder(state.folders), m.cpu_model);
  j["js_runtime"] = larkspool::find_js_runtime(bin).has_value();
  j["js_runtime_managed"] = larkspool::regular_file_exists(bin / "deno");
  j["can_install_tools"] = true;
  j["model_bytes"] = m.cpu_model.download_bytes;
  // Also true during a yt-dlp update, which holds the same byte.
  j["running"] = state.setup_job.state->load() != 0;
  return j;
}

bool cmd_self_updatable(larkspool::shell::AppHandle app) {
  // Present at all, even empty, it turns the update check off.
  if (std::getenv("LARKSPOOL_NO_UPDATE_CHECK")) return false;
  // A program that did not come from a package has nothing to update itself through.
  return app.package_kind() != larkspool::shell::PackageKind::None;
}

std::string cmd_update_yt_dlp(AppState& state) {
  auto& busy = *state.setup_job.state;
  // Any value but 0 refuses, so a second update is turned away just as one during setup is.
  if (take_busy(busy, 2) != 0) throw larkspool::Error(std::string(texts::setup_busy));
  struct Release {
    std::atomic<uint8_t>& busy;
    // Frees the byte when the update throws as well; otherwise setup would stay refused until a
    // restart.
    ~Release() { busy.store(0); }
  } release{busy};
  auto env = state.setup_env;
  fs::path bin = larkspool::tools_folder(state.folders);
  auto events = job_events(state.setup_job, state.events);
  // The call waits for the update, so the captured references stay valid and the byte is held to
  // the end.
  return TaskRuntime::get().blocking([&] { return larkspool::update_ytdlp(*env, bin, events); });
}

}  // namespace larkspool::desktop
