// Ten minutes of espeak-ng speech through the whole transcription road (the download
// thread's audio step with its peaks, the worker, the store after every line, the events)
// against the worker alone, started with the same command line on the same file, in the same
// run.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "core/db/open.h"
#include "core/pipeline/stretches.h"
#include "core/pipeline/tests/pipeline_test_util.h"
#include "core/pipeline/transcription.h"
#include "core/pipeline/worker_command.h"
#include "core/process/line_reader.h"
#include "tests/support/library.h"

using namespace larkspool;
using worker::testing::make_speech;
using worker::testing::run_ffmpeg;
namespace fs = std::filesystem;

namespace {

const Clock& timer = *system_clock();

double seconds_since(Clock::Mono t) { return std::chrono::duration<double>(timer.now() - t).count(); }

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

// The worker alone, its output read to the end.
double worker_alone(const WorkerOptions& options, const fs::path& speech) {
  Clock::Mono t = timer.now();
  Command cmd = worker_command(options, "/usr/bin/ffmpeg", {speech, 0}, 0, std::nullopt);
  cmd.stderr_mode = Stdio::Inherit;  // its standard input stays open, as the pipeline keeps it
  Child child = spawn(std::move(cmd));
  std::string out = read_to_end(child.take_stdout());
  if (!child.wait().success() || out.empty()) {
    std::fprintf(stderr, "the worker failed\n");
    std::exit(1);
  }
  return seconds_since(t);
}

// One role's loop until a pass finds nothing.
void run_until_idle(TranscriptionRole role, const PipelineEnv& env, const LibraryFolders& folders,
                    const std::shared_ptr<WorkerRuns>& runs) {
  auto [unused, wakes] = channel<Wake>();
  unused.reset();
  auto [other, ignored] = channel<Wake>();
  TranscriptionThread t{role, env, open_library(folders), runs, std::move(wakes), std::move(other)};
  transcription_worker_loop(t);
}

}  // namespace

int main() {
  larkspool::testing::TestLibrary lib;
  const fs::path& dir = lib.dir.path();
  std::string text;
  for (int i = 0; i < 12; ++i)
    text += "The worker reads the sound of a recorded stream, cuts it at quiet moments and "
            "prints the words it hears with their times. ";
  make_speech(dir / "sentences.wav", text);
  fs::path speech = dir / "speech.wav";
  run_ffmpeg({"-stream_loop", "-1", "-i", (dir / "sentences.wav").string(), "-t", "600", "-ac", "1", "-ar", "16000",
              speech.string()});
  larkspool::testing::lay_in_tiny_model(lib.folders.second);

  std::atomic<size_t> events{0};
  PipelineEnv env;
  env.events = [&](std::string_view, const Json&) { ++events; };
  env.find_program = larkspool::testing::programs_in(larkspool::testing::real_worker_folder());
  auto runs = std::make_shared<WorkerRuns>();
  runs->lock()->held = false;
  WorkerOptions cpu{larkspool::testing::real_worker_folder() / "larkspool-worker",
                    lib.folders.second / "models" / std::string(cpu_model_folder_name), {},
                    std::string(cpu_model_folder_name), "cpu", 1};

  std::vector<double> alone, road, audio_step, transcribe_step;
  size_t segments = 0;
  for (int round = 0; round < 3; ++round) {
    alone.push_back(worker_alone(cpu, speech));

    int64_t vod = lib.add_listed_vod({.duration = 600});
    lib.lib.prepare("UPDATE vods SET platform = 'local', source_path = ?2 WHERE id = ?1")
        .bind_all(vod, speech.string())
        .run();
    larkspool::add_stretch(lib.lib, vod, 0, std::nullopt);
    Clock::Mono t = timer.now();
    run_until_idle(TranscriptionRole::Download, env, lib.folders, runs);
    audio_step.push_back(seconds_since(t));
    Clock::Mono transcribe_started = timer.now();
    run_until_idle(TranscriptionRole::Transcribe, env, lib.folders, runs);
    transcribe_step.push_back(seconds_since(transcribe_started));
    road.push_back(seconds_since(t));
    if (lib.text_of("SELECT count(*) FROM stretches WHERE vod_id = ?1 AND status != 'done'", vod) != "0") {
      std::fprintf(stderr, "the stretch was not transcribed\n");
      return 1;
    }
    segments = size_t(lib.one("SELECT count(*) FROM segments WHERE vod_id = ?1", vod));
  }
  double a = median(alone), r = median(road);
  std::printf("10 minutes of speech, %zu segments, %zu events in all\n", segments, events.load());
  std::printf("| run | seconds |\n|---|---|\n");
  std::printf("| worker alone | %.3f |\n", a);
  std::printf("| whole road | %.3f |\n", r);
  std::printf("| of it, the download thread's audio step (peaks) | %.3f |\n", median(audio_step));
  std::printf("| of it, the transcribe thread's step | %.3f |\n", median(transcribe_step));
  std::printf("the road adds %.1f%% (goal: under 5%%)\n", (r / a - 1) * 100);
  return 0;
}
