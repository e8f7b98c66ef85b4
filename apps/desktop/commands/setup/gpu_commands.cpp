// The GPU add-on's commands: install (on a thread of its own), cancel, status and removal.
#include "apps/desktop/commands/setup/maintenance.h"
#include "apps/desktop/commands/setup/setup_commands.h"
#include "apps/desktop/messages.h"
#include "apps/desktop/runtime.h"
#include "core/paths/paths.h"
#include "core/pipeline/stretches.h"
#include "core/process/gpu.h"
#include "core/process/tools.h"
#include "core/setup/gpu_addon.h"

namespace larkspool::desktop {

namespace fs = std::filesystem;
namespace texts = larkspool::desktop_texts;

namespace {

// Only reported by the status, next to the card's free memory; no command here refuses because of
// it.
constexpr uint64_t min_free_mb = 3500;

bool gpu_model_complete(const AppState& state) {
  return larkspool::model_complete(larkspool::models_folder(state.folders), state.setup_env->manifest.gpu_model);
}

bool worker_present() {
  try {
    // Finding the program's path or looking at it can throw; the status then says there is no
    // worker instead of failing as a whole.
    return fs::is_regular_file(larkspool::sibling_program("larkspool-worker-cuda"));
  } catch (const std::exception&) {
    return false;
  }
}

// A folder with everything in it; one that is not there is fine.
void delete_folder(const fs::path& p) {
  std::error_code ec;
  // A missing path sets no error code, so removing twice, or after a half-finished install, works.
  fs::remove_all(p, ec);
  if (ec) throw larkspool::os_error(ec.value());
}

// Whether one of the runs' stretches has its audio and is, or is about to be, transcribed.
bool transcribing(AppState& state, const std::vector<int64_t>& running) {
  // One lock for the whole loop, so all the stretches are judged at the same moment. An id whose
  // stretch no longer loads is skipped.
  auto lib = state.write_library.lock();
  for (int64_t id : running) {
    std::optional<larkspool::Stretch> s = larkspool::load_stretch(*lib, id);
    if (s && (s->status == larkspool::StretchStatus::Ready || s->status == larkspool::StretchStatus::Transcribing))
      return true;
  }
  return false;
}

}  // namespace

void cmd_install_gpu_pack(AppState& state) {
  // The null is the progress emitter, which `start_install_job` fills in on the job's thread; the
  // empty last field means no wake-up of the workers.
  start_install_job(state.gpu_job, state.events, {state.folders, state.setup_env, state.gpu_job.cancel, nullptr, {}},
                    {texts::gpu_busy, "gpu-addon", "gpu-progress", "gpu-done"}, larkspool::install_gpu_addon);
}

void cmd_cancel_gpu_install(AppState& state) {
  // Does nothing when the job is idle.
  if (state.gpu_job.state->load() != 0) state.gpu_job.cancel->store(true);
}

Json cmd_gpu_status(AppState& state) {
  // No card found is an answer, not an error: "gpu" is then null.
  std::optional<larkspool::GpuInfo> card = TaskRuntime::get().blocking([] { return larkspool::gpu_info(); });
  const fs::path addon = larkspool::gpu_addon_folder(state.folders);
  const auto& m = state.setup_env->manifest;
  Json j = Json::object();
  j["supported"] = true;
  j["installed"] = larkspool::gpu_addon_installed(addon) && gpu_model_complete(state);
  j["installing"] = state.gpu_job.state->load() != 0;
  {
    // The slot is locked for this one read only, so the job's thread is not kept from reporting
    // during the file checks below.
    auto slot = state.gpu_job.progress->lock();
    j["progress"] = slot->has_value() ? **slot : Json(nullptr);
  }
  j["worker"] = worker_present();
  if (card) j["gpu"] = Json({{"name", card->name}, {"total_mb", card->total_mb}, {"free_mb", card->free_mb}});
  else j["gpu"] = nullptr;
  j["min_free_mb"] = min_free_mb;
  // Counts only what is still to be fetched. Were the add-on 400 bytes and the model 1600, a fresh
  // install would say 2000, one lacking only the model 1600, and a complete one 0.
  j["download_bytes"] = (larkspool::gpu_addon_installed(addon) ? 0 : m.gpu_addon_bytes) +
                        (gpu_model_complete(state) ? 0 : m.gpu_model.download_bytes);
  return j;
}

void cmd_remove_gpu_pack(AppState& state) {
  auto& busy = *state.gpu_job.state;
  // Taken as 2, not 1: an install asked for meanwhile is then refused with the busy text instead
  // of passing for one already running.
  if (take_busy(busy, 2) != 0) throw larkspool::Error(std::string(texts::gpu_downloading));
  struct Release {
    AppState& state;
    std::atomic<uint8_t>& busy;
    // Runs on every way out, throws included. The workers are released while the byte is still
    // held; the other way round, a next job could set its own hold and have it cleared here.
    ~Release() {
      release_workers(state);
      busy.store(0);
    }
  } release{state, busy};
  // The hold comes before the check, or a new run could start after it and lose its files during
  // the deletion.
  std::vector<int64_t> running = hold_workers(state);
  if (transcribing(state, running)) throw larkspool::Error(std::string(texts::transcription_running));
  delete_folder(larkspool::gpu_addon_folder(state.folders));
  delete_folder(larkspool::gpu_model_folder(state.folders.storage));
}

}  // namespace larkspool::desktop
