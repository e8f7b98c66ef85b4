#pragma once
// What the player benches share: the generated 1080p30 file they play, and how long ffmpeg
// alone takes to decode it, the yardstick both compare against.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "core/media/probe.h"
#include "core/process/spawn.h"
#include "core/process/tools.h"
#include "core/text.h"
#include "player/decoder_args.h"
#include "player/media_info.h"

namespace bench_player {

inline double seconds_since(std::chrono::steady_clock::time_point t0) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

inline void run_or_die(larkspool::Command cmd, const char* what) {
  larkspool::CapturedRun run = larkspool::run_captured(std::move(cmd), {std::chrono::minutes(30), 1 << 20});
  if (!run.status.success()) {
    std::fprintf(stderr, "%s failed: %s\n", what, run.err.c_str());
    std::exit(1);
  }
}

// testsrc2 at 1080p30, two seconds longer than the run; made once per length and kept.
inline std::filesystem::path made_1080p30(const std::filesystem::path& ffmpeg, const std::filesystem::path& dir,
                                          double seconds) {
  std::filesystem::create_directories(dir);
  const std::string length = larkspool::format_double(seconds + 2);
  const std::filesystem::path file = dir / ("1080p30-" + length + "s.mp4");
  if (std::filesystem::exists(file)) return file;
  std::printf("making %s\n", file.c_str());
  std::fflush(stdout);
  larkspool::Command make(ffmpeg);
  for (std::string a : {"-y", "-hide_banner", "-loglevel", "error", "-f", "lavfi", "-i"}) make.arg(a);
  make.arg("testsrc2=size=1920x1080:rate=30:duration=" + length);
  for (std::string a : {"-c:v", "libx264", "-preset", "veryfast", "-pix_fmt", "yuv420p", "-g", "60"}) make.arg(a);
  make.arg(file.string());
  run_or_die(std::move(make), "making the file");
  return file;
}

// Seconds ffmpeg takes to run the player's own decoder command with its pictures thrown away.
inline double ffmpeg_alone_seconds(const std::filesystem::path& ffmpeg, const std::filesystem::path& file,
                                   const larkspool::MediaFacts& facts) {
  larkspool::Command alone = larkspool::video_decoder_command(ffmpeg, file, facts, 0);
  alone.args.back() = "/dev/null";
  alone.args.insert(alone.args.end() - 1, "-y");
  alone.stdout_mode = larkspool::Stdio::Null;
  auto t0 = std::chrono::steady_clock::now();
  run_or_die(std::move(alone), "ffmpeg to /dev/null");
  return seconds_since(t0);
}

}  // namespace bench_player
