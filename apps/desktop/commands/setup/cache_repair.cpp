// The storage section's repair: with the transcription threads held and their runs paused,
// the program's own downloads go, the folders come back empty and every fetched audio file
// is forgotten, stretches waiting with audio going back into the queue.
#include "apps/desktop/commands/settings/settings.h"
#include "apps/desktop/commands/setup/maintenance.h"
#include "apps/desktop/events/vod_event.h"
#include "apps/desktop/messages.h"
#include "apps/desktop/runtime.h"
#include "core/db/library.h"
#include "core/paths/paths.h"
#include "core/pipeline/stretches.h"
#include "core/rows/vod_rows.h"

namespace larkspool::desktop {

namespace fs = std::filesystem;
namespace texts = larkspool::desktop_texts;

namespace {

constexpr std::chrono::seconds stop_limit{15};
constexpr std::chrono::milliseconds stop_poll{50};

// Pauses every run; answers once none is left, or fails when one outlives the limit.
void stop_runs(AppState& state, const larkspool::Clock& clock) {
  {
    auto runs = state.workers.worker_shared->lock();
    runs->held = true;
    for (auto& r : runs->runs) larkspool::interrupt_worker(r.cancel, *r.control, larkspool::StopReason::Pause);
  }
  const auto deadline = clock.now() + stop_limit;
  for (;;) {
    if (state.workers.worker_shared->lock()->runs.empty()) return;
    if (clock.now() >= deadline) throw larkspool::Error(std::string(texts::still_running));
    clock.sleep_for(stop_poll);
  }
}

void delete_cache_folders(const larkspool::LibraryFolders& folders) {
  for (const fs::path& folder : larkspool::cache_folders(folders)) {
    std::error_code ec;
    fs::remove_all(folder, ec);  // a link in a folder's place goes as a link
    if (ec) throw larkspool::os_error(ec.value());
  }
  larkspool::create_library_folders(folders);
}

void forget_audio(AppState& state) {
  auto lib = state.write_library.lock();
  larkspool::forget_all_audio(*lib);
}

// Every VOD's record changed (its audio is gone): each is sent again, in library order.
void announce_every_vod(AppState& state) {
  auto lib = state.write_library.lock();
  for (auto& v : larkspool::list_vod_rows(*lib)) {
    v.partial = vod_partial(v, lib->folders().storage);
    send_vod(state.events, v);
  }
}

}  // namespace

void cmd_clear_cache(AppState& state) {
  auto& tools = *state.setup_job.state;
  auto& gpu = *state.gpu_job.state;
  const bool took_tools = take_busy(tools, 2) == 0;
  const bool took_gpu = take_busy(gpu, 2) == 0;
  struct Release {
    std::atomic<uint8_t>* a;
    std::atomic<uint8_t>* b;
    ~Release() {
      if (a) a->store(0);
      if (b) b->store(0);
    }
  } release{took_tools ? &tools : nullptr, took_gpu ? &gpu : nullptr};
  if (!took_tools || !took_gpu) throw larkspool::Error(std::string(texts::download_running));
  auto clock = state.setup_env->clock;
  TaskRuntime::get().blocking([&] {
    struct Hold {
      AppState& state;
      ~Hold() { release_workers(state); }
    } hold{state};
    stop_runs(state, *clock);
    delete_cache_folders(state.folders);
    forget_audio(state);
  });
  announce_every_vod(state);
}

}  // namespace larkspool::desktop
