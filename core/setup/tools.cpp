/*
 * Fills the tools and models folders with what is missing. install_tools runs the steps in order;
 * an error in one ends the run, except in the last step, where it is logged. The yt-dlp step gets
 * its expected digest from the signed list, while archives and model files carry theirs in the
 * manifest. Downloads go to temporary names first, so a final name is touched only once the new
 * content is complete. Progress goes to the run's emitter, which may be null.
 */
#include "core/setup/tools.h"

#include <cstdio>

#include "core/error.h"
#include "core/install/ytdlp_verify.h"
#include "core/log.h"
#include "core/paths/models.h"
#include "core/process/tools.h"
#include "core/setup/download.h"
#include "core/setup/messages.h"
#include "core/sha256.h"
#include "core/text.h"

namespace larkspool {

namespace fs = std::filesystem;
namespace texts = setup_texts;

namespace {

constexpr size_t list_limit = 1 << 20;

void report(const SetupRun& run, const std::string& item, SetupProgress p) {
  if (run.progress) run.progress->report(p, item);
}

void install_ytdlp(const SetupRun& run, const fs::path& bin) {
  make_folder(bin);
  report(run, "yt-dlp", {std::string(texts::checking_signature), 0, {}, 0, {}, 1, 1});
  std::string digest = signed_ytdlp_digest(*run.env, run.cancel);
  fs::path tool = bin / "yt-dlp";
  // A missing or unreadable file gives no digest, which never equals a string, so it is
  // downloaded.
  if (sha256_file(tool) == digest) return;
  fs::path fresh = with_extension(tool, "new");
  download_verified(*run.env,
                    {run.env->manifest.ytdlp_folder + "/" + run.env->manifest.ytdlp_asset,
                     with_extension(fresh, "part"), fresh, digest, std::nullopt},
                    run.cancel, [&](uint64_t n) {
                      // The size is not known beforehand: both totals stay empty, and n serves as
                      // the overall and the per-file count.
                      report(run, "yt-dlp", {std::string(texts::downloading_ytdlp), n, {}, n, {}, 1, 1});
                    });
  report(run, "yt-dlp", {std::string(texts::ytdlp_verified), 0, {}, 0, {}, 1, 1});
  install_file(fresh, tool);
}

void install_archive_tool(const SetupRun& run, const fs::path& bin, const ToolArchive& a) {
  make_folder(bin);
  fs::path archive = bin / (a.id + ".download"), program = bin / (a.id + ".new");
  std::string step = fill_text(texts::downloading, {a.title});
  download_verified(*run.env, {a.url, with_extension(archive, "part"), archive, a.sha256, a.size}, run.cancel,
                    [&](uint64_t n) {
                      report(run, a.id, {step, n, a.size, n, a.size, 1, 1});
                    });
  report(run, a.id, {fill_text(texts::archive_verified, {a.title}), a.size, a.size, a.size, a.size, 1, 1});
  // The failure is held back so that both temporary files are removed whether unpacking worked or
  // not.
  std::exception_ptr failure;
  try {
    unpack_download(a.id, a.inner, a.kind, archive, program, run.cancel);
    install_file(program, bin / a.id);
  } catch (...) {
    failure = std::current_exception();
  }
  remove_all_quietly(archive);
  remove_all_quietly(program);
  if (failure) {
    // After a cancel the caller gets the cancel error, whatever error the interrupted step raised.
    if (is_set(run.cancel)) throw canceled_error();
    std::rethrow_exception(failure);
  }
}

}  // namespace

std::string signed_ytdlp_digest(const SetupEnv& env, const CancelFlag& cancel) {
  const std::string& folder = env.manifest.ytdlp_folder;
  std::string list = fetch_limited(*env.http, folder + "/SHA2-256SUMS", list_limit, cancel, *env.clock);
  std::string sig = fetch_limited(*env.http, folder + "/SHA2-256SUMS.sig", list_limit, cancel, *env.clock);
  return install_ytdlp_verified(list, sig, env.manifest.ytdlp_asset, env.manifest.ytdlp_key);
}

void fetch_model(const SetupRun& run, const ModelFetch& f) {
  const ModelRelease& model = *f.model;
  fs::path models = models_folder(run.folders);
  // Staging lies inside the models folder, so the final rename stays within one directory.
  fs::path staging = models / ("." + model.folder + ".partial");
  make_folder(staging);
  auto send = [&](SetupProgress p) {
    if (!run.progress) return;
    if (f.item) run.progress->report(p, f.item);
    else run.progress->report(p);
  };
  // Bytes of the job finished before the current file. With files of 100 and 50 bytes and
  // done_before 0, 20 bytes into the second reports 120 overall, 20 of 50 for the file, and part
  // 2.
  uint64_t before = f.done_before;
  for (size_t i = 0; i < model.files.size(); ++i) {
    const ReleaseFile& file = model.files[i];
    uint64_t part = f.part_offset + i + 1;
    fs::path target = staging / file.name;
    std::error_code ec;
    // A staged file of the exact size counts as done and is not fetched again. For a missing file
    // file_size sets ec, which leads to the download.
    if (fs::file_size(target, ec) != file.size || ec) {
      std::string step = fill_text(texts::downloading_model_file, {model.title, file.name});
      with_context("download " + file.name, [&] {
        download_verified(*run.env,
                          {model_file_url(run.env->manifest, model, file), with_extension(target, "part"), target,
                           file.sha256, file.size},
                          run.cancel, [&](uint64_t n) {
                            send({step, before + n, f.total, n, file.size, part, f.parts});
                          });
      });
    }
    before += file.size;
    // Sent for skipped files too, so a resumed run's overall count catches up with what is already
    // staged.
    send({fill_text(texts::file_verified, {file.name}), before, f.total, file.size, file.size, part, f.parts});
  }
  fs::path installed = models / model.folder;
  // rename cannot replace a folder that has files in it, so the old one goes first, and only after
  // every file is staged.
  remove_all_quietly(installed);
  if (std::rename(staging.c_str(), installed.c_str()) != 0) throw os_error(errno);
}

void install_tools(const SetupRun& run) {
  fs::path bin = tools_folder(run.folders), models = models_folder(run.folders);
  const ReleaseManifest& m = run.env->manifest;
  if (!find_ytdlp(bin)) install_ytdlp(run, bin);
  if (!find_ffmpeg(bin)) install_archive_tool(run, bin, m.ffmpeg);
  if (!model_complete(models, m.cpu_model))
    fetch_model(run, {&m.cpu_model, 0, m.cpu_model.files.size(), 0, m.cpu_model.download_bytes, "model"});
  tidy_models_folder(models);
  // Called before the deno step, so the workers need not wait for that download.
  if (run.wake_workers) run.wake_workers();
  if (find_js_runtime(bin)) return;
  try {
    install_archive_tool(run, bin, m.deno);
  } catch (const std::exception& e) {
    log_line(fill_text(texts::deno_not_installed, {as_error(e).message()}));
  }
}

}  // namespace larkspool
