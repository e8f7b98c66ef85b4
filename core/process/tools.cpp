/*
 * Finds the outside programs by name, builds the yt-dlp command lines, and turns the end of a run
 * into text for the user. A search tries the caller's tool folder first and falls back to
 * find_on_path; find_ytdlp adds a script runtime found the same way, and the result feeds
 * ytdlp_common_args and ytdlp_site_args. After a failed run, failed_run_reason joins the tail of
 * the error output with the exit status. Nothing is cached, so each search looks at the disk
 * again.
 */
#include "core/process/tools.h"

#include <string.h>
#include <unistd.h>

#include <cstdlib>
#include <vector>

#include "core/error.h"
#include "core/files.h"
#include "core/process/messages.h"
#include "core/text.h"

namespace fs = std::filesystem;

namespace larkspool {

namespace {

bool is_regular(const fs::path& p) {
  std::error_code ec;
  return fs::is_regular_file(p, ec);  // follows links
}

bool is_runnable(const fs::path& p) { return is_regular(p) && ::access(p.c_str(), X_OK) == 0; }

std::optional<fs::path> in_folder_or_path(const fs::path& tool_folder, const char* name) {
  fs::path local = tool_folder / name;
  if (is_regular(local)) return local;
  return find_on_path(name);
}

// The search resumes after the inserted text, so a replacement that contains the searched text
// can't loop. An empty `from` would match at each position without end, hence the early return.
void replace_all(std::string& s, const std::string& from, const std::string& to) {
  if (from.empty()) return;
  for (size_t at = s.find(from); at != std::string::npos; at = s.find(from, at + to.size()))
    s.replace(at, from.size(), to);
}

}  // namespace

std::optional<fs::path> find_on_path(std::string_view name) {
  if (name.empty()) return std::nullopt;
  std::error_code ec;
  fs::path cwd = fs::current_path(ec);
  bool cwd_known = !ec;
  fs::path n{std::string(name)};
  std::vector<fs::path> candidates;
  if (name.front() == '/') {
    candidates.push_back(n);
  } else if (std::distance(n.begin(), n.end()) > 1) {
    // Without a known current folder the candidate could not be made absolute, so the search ends
    // here. Absolute names and PATH searches don't need it.
    if (!cwd_known) return std::nullopt;
    fs::path rest;
    bool leading = true;
    // Leading "." parts are dropped: "./tools/ffmpeg" in /srv gives /srv/tools/ffmpeg.
    for (const auto& part : n) {
      if (leading && part == ".") continue;
      leading = false;
      rest /= part;
    }
    candidates.push_back(cwd / rest);
  } else {
    const char* path_env = std::getenv("PATH");
    if (!path_env) return std::nullopt;
    std::string_view all(path_env);
    std::string home = home_folder();
    for (size_t start = 0;;) {
      size_t colon = all.find(':', start);
      std::string entry(all.substr(start, colon == std::string_view::npos ? all.npos : colon - start));
      fs::path dir(entry);
      // The first component must be exactly "~": with home /home/u, "~/bin" becomes /home/u/bin,
      // while "~bob/bin" stays relative and is skipped below.
      if (!dir.empty() && *dir.begin() == "~" && !home.empty()) {
        fs::path expanded = home;
        for (auto it = std::next(dir.begin()); it != dir.end(); ++it) expanded /= *it;
        dir = expanded;
      }
      // Relative and empty entries name the current folder: never searched.
      if (dir.is_absolute()) candidates.push_back(dir / n);
      // The test comes after the entry is handled, so the last one, which has no colon behind it,
      // is searched too.
      if (colon == std::string_view::npos) break;
      start = colon + 1;
    }
  }
  for (const auto& c : candidates)
    if (is_runnable(c)) return c;
  return std::nullopt;
}

std::optional<fs::path> find_ffmpeg(const fs::path& tool_folder) { return in_folder_or_path(tool_folder, "ffmpeg"); }

std::optional<JsRuntime> find_js_runtime(const fs::path& tool_folder) {
  // Each name is tried in both places before the next, so a deno on PATH wins over a node in the
  // tool folder.
  for (const char* name : {"deno", "node", "bun"})
    if (auto p = in_folder_or_path(tool_folder, name)) return JsRuntime{name, *p};
  return std::nullopt;
}

std::optional<YtDlpTool> find_ytdlp(const fs::path& tool_folder) {
  auto p = in_folder_or_path(tool_folder, "yt-dlp");
  if (!p) return std::nullopt;
  return YtDlpTool{*p, find_js_runtime(tool_folder)};
}

fs::path program_folder() {
  std::error_code ec;
  // On Linux this link names the running binary, whatever the current folder or argv[0] is.
  fs::path exe = fs::read_symlink("/proc/self/exe", ec);
  if (ec) throw os_error(ec.value());
  fs::path folder = exe.parent_path();
  if (folder.empty()) throw Error("executable has no parent dir");
  return folder;
}

fs::path sibling_program(const std::string& name) {
  fs::path candidate = program_folder() / name;
  if (is_regular(candidate)) return candidate;
  throw Error(show_home_as_tilde(candidate) + " is missing");
}

std::string hide_home_folder(std::string_view text) {
  std::string out(text);
  std::string home = home_folder();
  if (home.empty()) return out;
  std::string h = utf8_lossy(home);
  while (!h.empty() && (h.back() == '/' || h.back() == '\\')) h.pop_back();
  // A home of "/" is empty once its trailing slashes are gone; the text then stays as it was.
  if (h.empty()) return out;
  replace_all(out, h, "~");
  std::string forward = h;
  for (char& c : forward)
    if (c == '\\') c = '/';
  // A second pass catches the home folder written with forward slashes when its own text has
  // backslashes.
  if (forward != h) replace_all(out, forward, "~");
  return out;
}

std::string show_home_as_tilde(const fs::path& path) { return display_path(path); }

std::string exit_status_text(std::string_view tool, const ExitStatus& status) {
  std::string name(tool);
  // The signal is tested first, so a run that was killed is reported as such whatever its code
  // holds.
  if (status.signal != 0) {
    // sigabbrev_np gives the name without its prefix, "KILL" for 9, and null for an unknown
    // number, which is then shown bare.
    const char* abbrev = sigabbrev_np(status.signal);
    std::string sig = std::to_string(status.signal) + (abbrev ? std::string(" (SIG") + abbrev + ")" : "");
    return fill_text(process_texts::tool_signalled, {name, sig});
  }
  if (status.code >= 0) return fill_text(process_texts::tool_exited, {name, std::to_string(status.code)});
  return fill_text(process_texts::tool_end_unknown, {name});
}

std::string failed_run_reason(std::string_view tool, const ExitStatus& status, std::string_view error_text) {
  std::string tail = tool_error_tail(error_text, 3);
  std::string how = exit_status_text(tool, status);
  return tail.empty() ? how : tail + "\n" + how;
}

std::string tool_error_tail(std::string_view text, size_t n) {
  std::vector<std::string_view> lines = split_lines(text);
  std::vector<std::string_view> kept;
  // Lines are collected from the end backwards and turned round below: with n = 2, "a", "b", "",
  // "c" keeps c and b, and gives "b\nc".
  for (auto it = lines.rbegin(); it != lines.rend() && kept.size() < n; ++it)
    if (!trim_ascii_space(*it).empty()) kept.push_back(*it);
  std::string joined;
  for (auto it = kept.rbegin(); it != kept.rend(); ++it) {
    if (!joined.empty()) joined += '\n';
    joined += *it;
  }
  return hide_home_folder(joined);
}

std::optional<std::string> image_type(std::string_view b) {
  auto starts = [&](std::string_view head) { return b.size() >= head.size() && b.substr(0, head.size()) == head; };
  if (b.size() >= 3 && starts("\xFF\xD8\xFF")) return "jpg";
  if (b.size() >= 4 && starts("\x89PNG")) return "png";
  if (b.size() >= 4 && starts("GIF8")) return "gif";
  // In a RIFF file bytes 4 to 7 hold a size, so the format name is read from byte 8, and 12 bytes
  // are needed.
  if (b.size() >= 12 && starts("RIFF") && b.substr(8, 4) == "WEBP") return "webp";
  return std::nullopt;
}

Command ytdlp_common_args(const YtDlpTool& tool) {
  Command cmd = tool_command(tool.path);
  // The user's own yt-dlp settings and plugins must not change what a run does or prints.
  cmd.arg("--ignore-config").arg("--no-plugin-dirs");
  // Makes Python write UTF-8 whatever the locale.
  cmd.set_env("PYTHONIOENCODING", "utf-8").set_env("PYTHONUTF8", "1");
  if (tool.js_runtime) cmd.arg("--js-runtimes").arg(tool.js_runtime->name + ":" + tool.js_runtime->path.string());
  return cmd;
}

Command ytdlp_site_args(const YtDlpTool& tool) {
  Command cmd = ytdlp_common_args(tool);
  cmd.arg("--use-extractors").arg("default,-generic");
  return cmd;
}

}  // namespace larkspool
