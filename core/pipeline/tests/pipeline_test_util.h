#pragma once
// The pipeline's tests: fake worker programs that record their arguments, the real worker's
// folder, the tiny model laid in as the processor model, and an environment that records
// events.
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "core/error.h"
#include "core/paths/models.h"
#include "core/pipeline/pipeline_env.h"
#include "core/process/tools.h"
#include "tests/support/model_table.h"
#include "tests/support/recorded_events.h"
#include "worker/tests/worker_test_util.h"

namespace larkspool::testing {

namespace fs = std::filesystem;

inline void write_text(const fs::path& file, const std::string& text) { std::ofstream(file, std::ios::binary) << text; }

inline std::string read_text(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// A worker program in `folder` named `name`: it writes its arguments (one a line) to
// "{name}.args", prints "{name}.lines", writes "{name}.stderr" on standard error, then sleeps
// when "{name}.hang" exists, and exits with the number in "{name}.status" (0 without one).
inline fs::path fake_worker(const fs::path& folder, const std::string& name = "larkspool-worker") {
  fs::create_directories(folder);
  fs::path program = folder / name;
  write_text(program,
             "#!/bin/sh\n"
             "me=\"$0\"\n"
             "printf '%s\\n' \"$@\" > \"$me.args\"\n"
             "[ -f \"$me.lines\" ] && cat \"$me.lines\"\n"
             "[ -f \"$me.stderr\" ] && cat \"$me.stderr\" >&2\n"
             "[ -f \"$me.hang\" ] && exec sleep 60\n"
             "exit $(cat \"$me.status\" 2>/dev/null || echo 0)\n");
  ::chmod(program.c_str(), 0755);
  return program;
}

// Finds programs in `folder` the way the program finds them beside itself.
inline std::function<fs::path(const std::string&)> programs_in(const fs::path& folder) {
  return [folder](const std::string& name) {
    fs::path p = folder / name;
    if (!fs::is_regular_file(p)) throw Error(show_home_as_tilde(p) + " is missing");
    return p;
  };
}

// The folder of the built worker.
inline fs::path real_worker_folder() { return fs::path(worker::testing::kWorker).parent_path(); }

// The tiny model as the processor model of the library's storage folder, and the test
// build's table of its files (read once, at the first check of the model).
inline fs::path lay_in_tiny_model(const fs::path& storage) {
  fs::path folder = storage / "models" / std::string(cpu_model_folder_name);
  fs::create_directories(folder);
  for (const auto& e : fs::directory_iterator(worker::testing::kModel))
    fs::copy_file(e.path(), folder / e.path().filename(), fs::copy_options::overwrite_existing);
  setenv("LARKSPOOL_TEST_MODEL_TABLE", model_table_of(folder).c_str(), 1);
  return folder;
}

// An environment whose events are recorded; the record outlives the test, as the
// transcription threads do.
struct RecordingEnv {
  std::shared_ptr<RecordedEvents> events = std::make_shared<RecordedEvents>();
  PipelineEnv env;
  explicit RecordingEnv(const fs::path& programs) {
    env.events = [e = events](std::string_view name, const Json& payload) { e->sink()(name, payload); };
    env.find_program = programs_in(programs);
  }
};

}  // namespace larkspool::testing
