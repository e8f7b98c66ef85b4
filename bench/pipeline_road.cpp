// Espeak-ng speech made into AAC (.m4a, 30 minutes unless a count of minutes is given) through
// the whole transcription road (the download thread's audio step, the peaks made alongside,
// the worker, the store after every line, the events) against the worker alone, started with
// the same command line on the same file, in the same run. What the road adds is a fixed cost
// besides the worker's time, so it is also given over a 20x and a 50x real-time worker. The
// peaks end on their own time: the tiny model is so fast that on a busy machine they may
// end after the transcript, which a real model's minutes never see.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/db/open.h"
#include "core/media/peaks.h"
#include "core/paths/paths.h"
#include "core/pipeline/stretches.h"
#include "core/pipeline/tests/pipeline_test_util.h"
#include "core/pipeline/transcription.h"
#include "core/pipeline/worker_command.h"
#include "core/process/line_reader.h"
#include "core/thread.h"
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

int main(int argc, char** argv) {
  const int minutes = argc > 1 ? std::max(1, std::atoi(argv[1])) : 30;
  const double length = minutes * 60.0;
  larkspool::testing::TestLibrary lib;
  const fs::path& dir = lib.dir.path();
  std::string text;
  for (int i = 0; i < 12; ++i)
    text +=
        "The worker reads the sound of a recorded stream, cuts it at quiet moments and "
        "prints the words it hears with their times. ";
  make_speech(dir / "sentences.wav", text);
  fs::path speech = dir / "speech.m4a";
  run_ffmpeg({"-stream_loop", "-1", "-i", (dir / "sentences.wav").string(), "-t", std::to_string(minutes * 60), "-ac",
              "1", "-ar", "16000", "-c:a", "aac", "-b:a", "64k", speech.string()});
  larkspool::testing::lay_in_tiny_model(lib.folders.storage);

  std::atomic<size_t> events{0};
  PipelineEnv env;
  env.events = [&](std::string_view, const Json&) { ++events; };
  env.find_program = larkspool::testing::programs_in(larkspool::testing::real_worker_folder());
  auto runs = std::make_shared<WorkerRuns>();
  runs->lock()->held = false;
  WorkerOptions cpu{larkspool::testing::real_worker_folder() / "larkspool-worker",
                    models_folder(lib.folders) / cpu_model_folder_name,
                    {},
                    std::string(cpu_model_folder_name),
                    "cpu",
                    1};

  Clock::Mono decode_started = timer.now();
  size_t levels = compute_peaks("/usr/bin/ffmpeg", speech, new_cancel_flag()).size();
  double decode = seconds_since(decode_started);

  std::vector<double> alone, road, audio_step, transcribe_step, peaks_end, road_without_decode;
  auto local_vod_stretch = [&] {
    int64_t vod = lib.add_listed_vod({.duration = length});
    lib.lib.prepare("UPDATE vods SET platform = 'local', source_path = ?2 WHERE id = ?1")
        .bind_all(vod, speech.string())
        .run();
    larkspool::add_stretch(lib.lib, vod, 0, std::nullopt);
    return vod;
  };
  size_t segments = 0;
  for (int round = 0; round < 5; ++round) {
    alone.push_back(worker_alone(cpu, speech));

    int64_t vod = local_vod_stretch();
    fs::path peaks_file = peaks_file_path(peaks_folder(lib.folders), vod);
    Clock::Mono t = timer.now();
    run_until_idle(TranscriptionRole::Download, env, lib.folders, runs);
    audio_step.push_back(seconds_since(t));
    Clock::Mono transcribe_started = timer.now();
    // The peaks file is written whole, by a rename: there once it exists.
    std::atomic<bool> watching{true};
    double peaks_at = -1;
    std::thread watch = start_thread("watch", [&] {
      while (watching && !fs::exists(peaks_file)) timer.sleep_for(std::chrono::milliseconds(5));
      peaks_at = seconds_since(t);
    });
    run_until_idle(TranscriptionRole::Transcribe, env, lib.folders, runs);
    transcribe_step.push_back(seconds_since(transcribe_started));
    road.push_back(seconds_since(t));
    if (!poll_until(timer, std::chrono::seconds(120), std::chrono::milliseconds(5),
                    [&] { return runs->lock()->runs.empty(); })) {
      std::fprintf(stderr, "the peaks never ended\n");
      return 1;
    }
    watching = false;
    watch.join();
    peaks_end.push_back(peaks_at);
    if (lib.text_of("SELECT count(*) FROM stretches WHERE vod_id = ?1 AND status != 'done'", vod) != "0" ||
        !fs::exists(peaks_file)) {
      std::fprintf(stderr, "the stretch was not transcribed, or has no peaks\n");
      return 1;
    }
    segments = size_t(lib.one("SELECT count(*) FROM segments WHERE vod_id = ?1", vod));

    // The same road for a VOD whose peaks are made already: no decode beside the worker.
    int64_t made = local_vod_stretch();
    write_peaks_file(peaks_folder(lib.folders), made, read_peaks_file(peaks_folder(lib.folders), vod));
    Clock::Mono u = timer.now();
    run_until_idle(TranscriptionRole::Download, env, lib.folders, runs);
    run_until_idle(TranscriptionRole::Transcribe, env, lib.folders, runs);
    road_without_decode.push_back(seconds_since(u));
  }
  double a = median(alone), r = median(road);
  // Each round's road against its own worker run: the load of a shared machine drifts.
  std::vector<double> added_by_round;
  for (size_t i = 0; i < road.size(); ++i) added_by_round.push_back(road[i] - alone[i]);
  double added = median(added_by_round);
  std::vector<double> decode_by_round;
  for (size_t i = 0; i < road.size(); ++i) decode_by_round.push_back(road[i] - road_without_decode[i]);
  std::printf(
      "%d minutes of speech in AAC, %zu segments, %zu events in all; its peaks alone (%zu levels) "
      "decode in %.3f s\n",
      minutes, segments, events.load(), levels, decode);
  std::printf("| run | seconds |\n|---|---|\n");
  std::printf("| worker alone (%.0fx real time) | %.3f |\n", length / a, a);
  std::printf("| whole road, to the stored transcript | %.3f |\n", r);
  std::printf("| of it, the download thread's audio step | %.3f |\n", median(audio_step));
  std::printf("| of it, the transcribe thread's step | %.3f |\n", median(transcribe_step));
  std::printf("| the peaks written alongside, from the road's start | %.3f |\n", median(peaks_end));
  std::printf("| whole road for a VOD whose peaks are made already | %.3f |\n", median(road_without_decode));
  std::printf(
      "the road adds %.3f s (the median of the rounds' differences), %.1f%% here; over a 20x real-time worker %.1f%%, "
      "over a 50x one %.1f%% "
      "(goal: under 2%%)\n",
      added, added / a * 100, added / (length / 20) * 100, added / (length / 50) * 100);
  std::printf("of what the road adds, the decode alongside costs %.3f s\n", median(decode_by_round));
  std::printf("a 50x worker takes %.1f s over this file; the peaks were written %.3f s in\n", length / 50,
              median(peaks_end));
  return 0;
}
