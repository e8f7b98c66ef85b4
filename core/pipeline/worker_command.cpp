/*
 * Builds the worker's argument list, environment and pipes without starting anything. Times of the
 * VOD become times of the audio file on the way, and the library folders are merged with the
 * inherited search path.
 */
#include "core/pipeline/worker_command.h"

#include <cstdlib>

#include "core/error.h"
#include "core/pipeline/messages.h"
#include "core/text.h"

namespace larkspool {

std::string join_library_path(const std::vector<std::filesystem::path>& folders,
                              std::optional<std::string_view> inherited) {
  std::string joined;
  auto add = [&](std::string_view piece) {
    if (!joined.empty()) joined += ':';
    joined += piece;
  };
  for (const auto& f : folders) {
    if (f.native().find(':') != std::string::npos) throw Error(std::string(pipeline_texts::separator_in_path));
    add(f.native());
  }
  if (inherited) {
    std::string_view rest = *inherited;
    while (!rest.empty()) {
      size_t colon = rest.find(':');
      std::string_view piece = rest.substr(0, colon);
      // Empty pieces are dropped because the dynamic loader reads one as the current directory:
      // "/a::/b" adds "/a" and "/b".
      if (!piece.empty()) add(piece);
      rest = colon == std::string_view::npos ? std::string_view() : rest.substr(colon + 1);
    }
  }
  return joined;
}

Command worker_command(const WorkerOptions& o, const std::filesystem::path& ffmpeg, const AudioInput& audio,
                       double from, std::optional<double> end) {
  Command cmd = tool_command(o.worker);
  cmd.arg("--model").arg(o.model.string());
  cmd.arg("--provider").arg(o.provider);
  cmd.arg("--batch").arg(std::to_string(o.batch));
  cmd.arg("--exit-on-stdin-close");
  cmd.arg("--ffmpeg").arg(ffmpeg.string());
  // The file begins at the offset: a run from 100.5 over audio with offset 90 starts at 10.500 in
  // the file.
  cmd.arg("--start").arg(three_decimals(from - audio.offset));
  if (end) cmd.arg("--end").arg(three_decimals(*end - audio.offset));
  cmd.arg(audio.path.string());
  // The options' folders come before the inherited ones, so the loader searches them first. With
  // none, the variable is not touched here.
  if (!o.libraries.empty()) {
    const char* inherited = std::getenv("LD_LIBRARY_PATH");
    cmd.set_env("LD_LIBRARY_PATH",
                join_library_path(o.libraries, inherited ? std::optional<std::string_view>(inherited) : std::nullopt));
  }
  cmd.stdin_mode = Stdio::Pipe;
  cmd.stdout_mode = Stdio::Pipe;
  cmd.stderr_mode = Stdio::Pipe;
  return cmd;
}

}  // namespace larkspool
