/*
 * Picks the worker, model, library folders and batch for a run, and reruns on the processor when
 * the graphics card fails. choose_device prepares the processor's options first, then tests the
 * card's needs one by one, and the first that is not met returns the processor plan with its
 * reason. Nothing is kept between calls: settings, add-on and free memory are read afresh.
 * gpu_fallback takes the plan of the failed run and relies on its `fallback` being set, which
 * holds only for graphics-card plans.
 */
#include "core/pipeline/device.h"

#include "core/log.h"
#include "core/paths/models.h"
#include "core/paths/paths.h"
#include "core/pipeline/messages.h"
#include "core/pipeline/stretches.h"
#include "core/process/gpu.h"
#include "core/rows/settings_file.h"
#include "core/rows/vod_rows.h"
#include "core/text.h"

namespace larkspool {

namespace fs = std::filesystem;
namespace texts = pipeline_texts;

namespace {

// The program's own library folder, looked up for every run.
std::optional<fs::path> program_library_folder(const PipelineEnv& env) {
  // Having no resource folder is passed over silently, while a resource folder without "lib" is
  // logged. Neither stops the run.
  if (!env.resource_folder) return std::nullopt;
  fs::path lib = *env.resource_folder / "lib";
  std::error_code ec;
  if (fs::is_directory(lib, ec)) return lib;
  log_line(fill_text(texts::log_no_library_folder, {path_text(lib)}));
  return std::nullopt;
}

std::string processor_note(std::string_view reason) { return fill_text(texts::note_processor_because, {reason}); }

}  // namespace

// Tested from the largest down, so the first limit reached decides: 6000 MiB gives 4, and 3499
// gives none.
std::optional<uint64_t> batch_for_free_memory(uint64_t free_mib) {
  if (free_mib >= 6500) return 8;
  if (free_mib >= 5500) return 4;
  if (free_mib >= 3500) return 1;
  return std::nullopt;
}

DevicePlan choose_device(const LibraryFolders& folders, const PipelineEnv& env) {
  std::optional<fs::path> own_libraries = program_library_folder(env);
  fs::path cpu_worker;
  // Looked up even when the card will be used, because the fallback needs it; a missing processor
  // worker therefore fails every plan.
  try {
    cpu_worker = env.find_program(std::string(cpu_worker_name));
  } catch (Error& e) {
    throw std::move(e.context(std::string(texts::transcription_worker)));
  }
  const fs::path models = models_folder(folders);
  WorkerOptions cpu{cpu_worker, models / cpu_model_folder_name, {}, std::string(cpu_model_folder_name), "cpu", 1};

  // The processor was the user's own choice here, so the plan carries no note.
  if (load_settings(settings_file(folders)).device != TranscriptionDevice::Gpu)
    return {std::move(cpu), std::nullopt, std::nullopt};

  // Copies `cpu` rather than moving it, as the last return still needs it for the fallback.
  auto on_processor = [&](std::string_view reason) { return DevicePlan{cpu, std::nullopt, processor_note(reason)}; };
  const fs::path addon = gpu_addon_folder(folders);
  // A missing add-on and an incomplete model give the user the same reason.
  if (!gpu_addon_installed(addon) || !model_files_complete(gpu_model_folder(folders.storage), gpu_model))
    return on_processor(texts::reason_no_addon);
  fs::path cuda_worker;
  try {
    cuda_worker = env.find_program(std::string(cuda_worker_name));
  } catch (const Error&) {
    return on_processor(texts::reason_no_cuda_worker);
  }
  auto card = gpu_info(*env.clock);
  if (!card) return on_processor(texts::reason_no_card);
  auto batch = batch_for_free_memory(card->free_mb);
  if (!batch) return on_processor(texts::reason_card_busy);

  std::vector<fs::path> libraries;
  // The program's own folder goes ahead of the add-on's; when it is absent, the add-on's stands
  // alone.
  if (own_libraries) libraries.push_back(*own_libraries);
  libraries.push_back(addon / "lib");
  WorkerOptions gpu{
      cuda_worker, gpu_model_folder(folders.storage), std::move(libraries), std::string(gpu_model_folder_name), "cuda",
      *batch};
  return {std::move(gpu), std::move(cpu), std::string(texts::note_graphics_card)};
}

int64_t gpu_fallback(const Error& failure, Library& lib, int64_t vod, const StretchRun& run, const DevicePlan& plan,
                     const PipelineEnv& env) {
  log_line(fill_text(texts::log_gpu_failed, {failure.message()}));
  // Covers only the note and its event, so a failure in either does not cost the user the
  // transcription.
  try {
    set_vod_note(lib, vod, std::string(texts::note_after_gpu_failure));
    emit_vod(env, lib, vod);
  } catch (const std::exception&) {
    // The note is a courtesy; the processor run matters.
  }
  // Stands outside the try: if the processor's model cannot be recorded, the error goes to the
  // caller and the second run does not start.
  set_stretch_model(lib, run.stretch_id, plan.fallback->model_id);
  return run_worker(lib, run, *plan.fallback, *env.clock);
}

}  // namespace larkspool
