#pragma once
// The first-run setup: yt-dlp, ffmpeg, the processor's speech model, then deno, each only
// when missing, each verified before it is put in place by one rename. A model is fetched
// file by file into a staging folder that survives a failure, so a new run fetches only the
// files still missing. A failure of deno is only logged.
#include <functional>

#include "core/cancel.h"
#include "core/library_folders.h"
#include "core/setup/manifest.h"
#include "core/setup/progress.h"

namespace larkspool {

struct SetupRun {
  LibraryFolders folders;
  std::shared_ptr<const SetupEnv> env;
  CancelFlag cancel;
  ProgressEmitter* progress = nullptr;
  std::function<void()> wake_workers;  // once the model step is over
};

void install_tools(const SetupRun& run);

// A model's files into "." + folder + ".partial", then renamed into place. `part_offset` and
// `done_before` place its records in a larger job; `item` marks the tool setup's records.
struct ModelFetch {
  const ModelRelease* model = nullptr;
  uint64_t part_offset = 0, parts = 5, done_before = 0, total = 0;
  std::optional<std::string> item;
};
void fetch_model(const SetupRun& run, const ModelFetch& fetch);

// The yt-dlp build's expected digest from its signed checksum list.
std::string signed_ytdlp_digest(const SetupEnv& env, const CancelFlag& cancel);

}  // namespace larkspool
