#pragma once
// Running the built worker and making its audio fixtures, for the worker's tests.
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/json.h"
#include "core/process/spawn.h"
#include "core/process/tests/child_test_util.h"

namespace larkspool::worker::testing {

inline const std::string kWorker = LARKSPOOL_WORKER_PATH;
inline const std::string kCudaWorker = LARKSPOOL_CUDA_WORKER_PATH;
inline const std::string kModel = LARKSPOOL_TINY_MODEL_DIR;
inline const std::string kFfmpeg = "/usr/bin/ffmpeg";

struct WorkerRun {
  ExitStatus status;
  std::string out, err;
  std::vector<std::string> lines() const;
};

// Runs the worker to its end with standard input from the null device.
WorkerRun run_worker(const std::vector<std::string>& args, std::optional<std::filesystem::path> cwd = std::nullopt);
// The same for another worker program, with extra environment.
WorkerRun run_program(const std::string& program, const std::vector<std::string>& args,
                      std::vector<std::pair<std::string, std::string>> env = {});
// Runs ffmpeg (arguments after its name); fails the test when it does not succeed.
void run_ffmpeg(const std::vector<std::string>& args);
// Speech from espeak-ng as a WAV file.
void make_speech(const std::filesystem::path& out, const std::string& text);
// The file's sound as the worker reads it: 16 kHz mono floats.
std::vector<float> read_samples(const std::filesystem::path& file, double start = 0);

// Standard output captured into a string while `f` runs.
std::string capture_stdout(const std::function<void()>& f);

// The number a fake program wrote into `file` ("echo $$ > file"); 0 while it is missing or
// not written to its end.
pid_t read_pid(const std::filesystem::path& file);

using larkspool::testing::eventually;

}  // namespace larkspool::worker::testing
