#pragma once
// Finding the tools the program runs, and small helpers around their runs.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "core/process/spawn.h"

namespace larkspool {

// The script runtime yt-dlp uses: "deno", "node" or "bun", and its program.
struct JsRuntime {
  std::string name;
  std::filesystem::path path;
};

struct YtDlpTool {
  std::filesystem::path path;
  std::optional<JsRuntime> js_runtime;
};

// What every user of ffmpeg says when find_ffmpeg finds none.
inline constexpr std::string_view ffmpeg_missing =
    "ffmpeg isn't installed. Larkspool needs it to read and cut audio and video.";

// The tool folder (the storage folder's bin) wins over PATH.
std::optional<std::filesystem::path> find_ffmpeg(const std::filesystem::path& tool_folder);
std::optional<YtDlpTool> find_ytdlp(const std::filesystem::path& tool_folder);
std::optional<JsRuntime> find_js_runtime(const std::filesystem::path& tool_folder);
// An executable regular file named `name` on PATH. Only absolute PATH entries (after "~"
// expansion) are searched: an empty or relative entry would run whatever lies in the
// current folder. A name with a folder in it (tools/ffmpeg) is looked for in the current
// folder only; an absolute name is its own candidate.
std::optional<std::filesystem::path> find_on_path(std::string_view name);

// The program `name` beside the running executable; Error "{} is missing" otherwise.
std::filesystem::path sibling_program(const std::string& name);
// The folder this program's executable lies in.
std::filesystem::path program_folder();

// Every occurrence of the home folder's text written as "~" (plain text replacement).
std::string hide_home_folder(std::string_view text);
// A path with a leading home folder (component by component) written as "~".
std::string show_home_as_tilde(const std::filesystem::path& path);

// The last n non-blank lines of a tool's error output, in order, home folder as "~".
std::string tool_error_tail(std::string_view text, size_t n);

// How a run ended: "ffmpeg ended with exit code 1", "ffmpeg was ended by signal 9 (SIGKILL)".
std::string exit_status_text(std::string_view tool, const ExitStatus& status);
// Why a run failed, never empty: the last 3 lines of its error output (tool_error_tail), then
// how it ended.
std::string failed_run_reason(std::string_view tool, const ExitStatus& status, std::string_view error_text);

// "jpg", "png", "gif" or "webp" from a file's first bytes; none otherwise.
std::optional<std::string> image_type(std::string_view bytes);

// The command every yt-dlp run starts from; callers append their own arguments.
Command ytdlp_common_args(const YtDlpTool& tool);
// The same for runs that talk to a site: only the site extractors, never the generic one.
Command ytdlp_site_args(const YtDlpTool& tool);

}  // namespace larkspool
