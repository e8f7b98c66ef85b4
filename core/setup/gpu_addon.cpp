/*
 * Installs the add-on and then the fp16 model, skipping whichever is already there. Each add-on
 * archive is downloaded, unpacked into a staging folder and deleted in turn; the marker is written
 * last and the staging folder then takes the place of the live one. A plan worked out before any
 * download gives both halves a common total and part count for progress.
 */
#include "core/setup/gpu_addon.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "core/error.h"
#include "core/files.h"
#include "core/process/gpu.h"
#include "core/setup/addon_unpack.h"
#include "core/setup/download.h"
#include "core/setup/messages.h"
#include "core/text.h"

namespace larkspool {

namespace fs = std::filesystem;
namespace texts = setup_texts;

namespace {

struct Plan {
  uint64_t total = 0, parts = 0;
};

void report(const SetupRun& run, const SetupProgress& p) {
  if (run.progress) run.progress->report(p);
}

void delete_archive(const fs::path& p) {
  if (::unlink(p.c_str()) != 0) throw os_error(errno);
}

void assemble_addon(const SetupRun& run, const fs::path& staging, const Plan& plan) {
  const auto& downloads = run.env->manifest.gpu_addon;
  const fs::path lib = staging / "lib";
  uint64_t before = 0;
  for (size_t i = 0; i < downloads.size(); ++i) {
    const AddonDownload& d = downloads[i];
    // Position decides the unpacker: the manifest's first download is read as a tar.bz2, all later
    // ones as wheels, so reordering that list breaks this.
    const bool speech = i == 0;
    // The wheels can share one name because each is deleted before the next is fetched.
    const fs::path archive = staging / (speech ? "sherpa-onnx.tar.bz2" : "wheel.whl");
    const uint64_t part = i + 1;
    const std::string step = fill_text(texts::downloading, {d.title});
    download_verified(*run.env, {d.url, with_extension(archive, "part"), archive, d.sha256, d.size}, run.cancel,
                      [&](uint64_t n) {
                        // `before` holds the sizes of the finished downloads. During the second
                        // one it is 393,010,348, so overall progress is that plus n.
                        report(run, {step, before + n, plan.total, n, d.size, part, plan.parts});
                      });
    before += d.size;
    report(run, {fill_text(texts::archive_verified, {d.title}), before, plan.total, d.size, d.size, part, plan.parts});
    if (speech) unpack_speech_libraries(archive, lib);
    else unpack_wheel_libraries(archive, lib);
    // Anything left in staging would become part of the installed folder.
    delete_archive(archive);
  }
  write_file_atomic(staging / "installed", "2");
}

uint64_t install_addon(const SetupRun& run, const Plan& plan) {
  const fs::path gpu = gpu_addon_folder(run.folders), staging = gpu_addon_staging(run.folders);
  // Clears what an interrupted run may have left, so old libraries do not mix with new ones.
  remove_all_quietly(staging);
  make_folder(staging / "lib");
  try {
    assemble_addon(run, staging, plan);
  } catch (...) {
    remove_all_quietly(staging);
    if (is_set(run.cancel)) throw canceled_error();
    throw;
  }
  // rename cannot replace a folder that has content, so the old add-on has to go first.
  remove_all_quietly(gpu);
  if (std::rename(staging.c_str(), gpu.c_str()) != 0) throw os_error(errno);
  uint64_t bytes = 0;
  for (const auto& d : run.env->manifest.gpu_addon) bytes += d.size;
  return bytes;
}

}  // namespace

void install_gpu_addon(const SetupRun& run) {
  const ReleaseManifest& m = run.env->manifest;
  const fs::path models = models_folder(run.folders);
  const bool addon = gpu_addon_installed(gpu_addon_folder(run.folders));
  const bool model = model_complete(models, m.gpu_model);
  Plan plan;
  // Only missing halves count. With both missing the total is 1,709,838,822 + 1,276,395,540 =
  // 2,986,234,362 bytes.
  plan.total = (addon ? 0 : m.gpu_addon_bytes) + (model ? 0 : m.gpu_model.download_bytes);
  plan.parts = (addon ? 0 : m.gpu_addon.size()) + (model ? 0 : m.gpu_model.files.size());
  uint64_t done = 0, offset = 0;
  if (!addon) {
    done = install_addon(run, plan);
    // The model's parts are numbered after the add-on's; if the add-on was already installed, both
    // the offset and the bytes done stay 0.
    offset = m.gpu_addon.size();
  }
  // Looks at the disk again instead of using `model`, so a model completed while the add-on was
  // downloading is not fetched.
  if (!model_complete(models, m.gpu_model))
    fetch_model(run, {&m.gpu_model, offset, plan.parts, done, plan.total, std::nullopt});
  report(run,
         {std::string(texts::every_file_verified), plan.total, plan.total, 0, std::nullopt, plan.parts, plan.parts});
}

}  // namespace larkspool
