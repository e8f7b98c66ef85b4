#pragma once
// What the media tests share: the real ffmpeg and fixtures made with it, stand-in scripts,
// and the guard arguments every media-reading run begins with.
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/error.h"
#include "core/media/probe.h"
#include "core/process/spawn.h"
#include "core/process/tools.h"

namespace larkspool::testing {

using Args = std::vector<std::string>;

inline std::filesystem::path real_ffmpeg() {
  auto p = find_on_path("ffmpeg");
  if (!p) throw std::runtime_error("these tests need ffmpeg on PATH");
  return *p;
}

// Runs the real ffmpeg (or `program` beside it, such as ffprobe) with `args`; its stdout.
inline std::string run_real(const std::string& program, const Args& args) {
  Command c(real_ffmpeg().parent_path() / program);
  c.args = args;
  CapturedRun run = run_captured(std::move(c), {std::chrono::seconds(60), 64 << 20});
  if (!run.status.success()) throw std::runtime_error(program + ": " + run.err);
  return run.out;
}

// Makes a fixture with lavfi sources; `args` go between the inputs' end and the output.
inline std::filesystem::path make_fixture(const std::filesystem::path& out, const Args& args) {
  Args all = {"-y", "-hide_banner", "-loglevel", "error"};
  all.insert(all.end(), args.begin(), args.end());
  all.push_back(out.string());
  run_real("ffmpeg", all);
  return out;
}

inline Args lines_of(const std::string& text) {
  Args out;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) out.push_back(line);
  return out;
}

// An executable shell script at `path`.
inline std::filesystem::path write_script(const std::filesystem::path& path, const std::string& body) {
  std::ofstream(path) << "#!/bin/sh\n" << body;
  std::filesystem::permissions(path, std::filesystem::perms(0755));
  return path;
}

// A line of the script that writes its arguments, one a line, to `file`.
inline std::string record_args_to(const std::filesystem::path& file) {
  return "for a in \"$@\"; do printf '%s\\n' \"$a\"; done > '" + file.string() + "'\n";
}

inline Args with_args(Args head, const Args& tail) {
  head.insert(head.end(), tail.begin(), tail.end());
  return head;
}

// The message of the Error `f` throws.
inline std::string error_of(const std::function<void()>& f) {
  try {
    f();
  } catch (const Error& e) {
    return e.message();
  }
  return "(no error)";
}

inline Args guards(const std::string& decoders, const std::string& protocols) {
  return {
      "-format_whitelist", std::string(INPUT_FORMATS), "-codec_whitelist", decoders, "-protocol_whitelist", protocols};
}

}  // namespace larkspool::testing
