#pragma once
// The worker program's command line as the desktop program builds it, in the worker's own
// order, with times of the input file written with three decimals.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/process/spawn.h"

namespace larkspool {

// How one run of the worker goes: which program, model and device.
struct WorkerOptions {
  std::filesystem::path worker;
  std::filesystem::path model;
  std::vector<std::filesystem::path> libraries;  // for the dynamic loader; none for the processor
  std::string model_id;                          // written to the stretch's model
  std::string provider;                          // "cpu" or "cuda"
  uint64_t batch = 1;
};

// The audio a run reads, and the second of the VOD at which the file begins.
struct AudioInput {
  std::filesystem::path path;
  double offset = 0;
};

// The folders, then the non-empty pieces of `inherited`, joined with ":". A folder with ":"
// in it cannot be joined: Error.
std::string join_library_path(const std::vector<std::filesystem::path>& folders,
                              std::optional<std::string_view> inherited);

// The command of a run from `from` to `end` (seconds of the VOD; no end: to the end of the
// file) over `audio`. Standard input, output and error are pipes; LD_LIBRARY_PATH is set only
// when the options name libraries.
Command worker_command(const WorkerOptions& options, const std::filesystem::path& ffmpeg, const AudioInput& audio,
                       double from, std::optional<double> end);

}  // namespace larkspool
