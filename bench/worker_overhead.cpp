// The worker program on 10 minutes of speech against the same library calls made directly
// on the same samples: what the process, ffmpeg, chunking and output lines cost on top.
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "core/clock.h"
#include "core/process/spawn.h"
#include "tests/support/temp_dir.h"
#include "worker/audio.h"
#include "worker/recognizer.h"
#include "worker/sherpa_api.h"
#include "worker/sizing.h"
#include "worker/tests/worker_test_util.h"

using namespace larkspool;
using namespace larkspool::worker;
using namespace larkspool::worker::testing;
namespace fs = std::filesystem;

namespace {

const Clock& timer = *system_clock();

double seconds_since(Clock::Mono t) { return std::chrono::duration<double>(timer.now() - t).count(); }

// The words of one chunk from the library's calls made directly, as the worker makes them.
size_t library_words(const Recognizer& rec, const AudioChunk& c) {
  const SherpaOnnxOfflineStream* s = SherpaOnnxCreateOfflineStream(rec.handle());
  SherpaOnnxAcceptWaveformOffline(s, 16000, c.samples.data(), int32_t(c.samples.size()));
  SherpaOnnxDecodeOfflineStream(rec.handle(), s);
  const char* json = SherpaOnnxGetOfflineStreamResultAsJson(s);
  size_t words = read_result_json(json, c.start).size();
  SherpaOnnxDestroyOfflineStreamResultJson(json);
  SherpaOnnxDestroyOfflineStream(s);
  return words;
}

// The worker's run with the time each output line arrived, from the start of the process.
struct TimedRun {
  int status = -1;
  std::vector<double> line_times;
  size_t words = 0;
  double total = 0;
};

TimedRun timed_worker(const std::vector<std::string>& args) {
  TimedRun r;
  Clock::Mono t = timer.now();
  Command cmd(kWorker);
  cmd.args = args;
  cmd.stderr_mode = Stdio::Inherit;
  Child child = spawn(std::move(cmd));
  Fd out = child.take_stdout();
  char buf[65536];
  for (ssize_t n; (n = ::read(out.get(), buf, sizeof buf)) > 0;) {
    for (ssize_t i = 0; i < n; ++i) {
      if (buf[i] == '\n') r.line_times.push_back(seconds_since(t));
      if (buf[i] == '{') ++r.words;
    }
  }
  r.status = child.wait().code;
  r.total = seconds_since(t);
  r.words -= r.line_times.size();  // the ready object and one object per words line
  return r;
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

}  // namespace

// The direct loop in a process of its own, as cold as the worker: reads the raw samples in
// reads of the worker's size, cuts the same chunks and makes the library calls on each as it
// is cut (so memory is reused as in the worker). Prints the word count.
int direct_main(const char* raw_path, unsigned threads) {
  Recognizer rec = create_recognizer(kModel, false, RecognizerSizing{1, threads, 1});
  size_t words = 0;
  ChunkCutter cutter(0, [&](AudioChunk c) {
    words += library_words(rec, c);
    return true;
  });
  std::FILE* f = std::fopen(raw_path, "rb");
  if (!f) return 1;
  std::vector<uint8_t> bytes(kReadSize);
  std::vector<float> block;
  block.reserve(kReadSize / 2 + 1);
  SampleConverter conv;
  for (size_t n; (n = std::fread(bytes.data(), 1, bytes.size(), f)) > 0;) {
    block.clear();
    conv.convert(std::span<const uint8_t>(bytes.data(), n), block);
    cutter.push(block);
  }
  std::fclose(f);
  cutter.finish();
  std::printf("%zu\n", words);
  std::fflush(stdout);
  _exit(0);
}

int main(int argc, char** argv) {
  if (argc == 4 && std::string(argv[1]) == "--direct") return direct_main(argv[2], unsigned(std::stoul(argv[3])));
  larkspool::testing::TempDir dir;
  std::string text;
  for (int i = 0; i < 12; ++i)
    text +=
        "The worker reads the sound of a recorded stream, cuts it at quiet moments and "
        "prints the words it hears with their times. ";
  make_speech(dir / "sentences.wav", text);
  run_ffmpeg({"-stream_loop", "-1", "-i", (dir / "sentences.wav").string(), "-t", "600", "-ac", "1", "-ar", "16000",
              (dir / "speech.wav").string()});
  std::vector<float> samples = read_samples(dir / "speech.wav");
  {
    std::FILE* f = std::fopen((dir / "speech.raw").c_str(), "wb");
    for (float v : samples) {
      int16_t x = int16_t(std::lround(v * 32768.0f));
      std::fwrite(&x, 2, 1, f);
    }
    std::fclose(f);
  }
  std::printf("input: %.1f s of speech\n", double(samples.size()) / 16000.0);

  // The same chunks the worker cuts.
  std::vector<AudioChunk> chunks;
  ChunkCutter cutter(0, [&](AudioChunk c) {
    chunks.push_back(std::move(c));
    return true;
  });
  for (size_t at = 0; at < samples.size(); at += 32768)
    cutter.push(std::span<const float>(samples).subspan(at, std::min<size_t>(32768, samples.size() - at)));
  cutter.finish();
  RecognizerSizing sizing = size_recognition(false, usable_processors(), 1);
  std::printf("chunks: %zu, recognition threads: %u x %u\n", chunks.size(), sizing.workers, sizing.threads);

  const std::vector<std::string> args = {"--model", kModel, "--ffmpeg", kFfmpeg, (dir / "speech.wav").string()};
  std::vector<double> worker_total, worker_ready, worker_first, worker_steady;
  std::vector<double> direct_total, direct_load, direct_steady, direct_cold;
  size_t cold_words = 0;
  size_t worker_words = 0, direct_words = 0;
  for (int round = 0; round < 5; ++round) {
    TimedRun r = timed_worker(args);
    if (r.status != 0 || r.line_times.size() != chunks.size() + 1) {
      std::fprintf(stderr, "worker failed (status %d, %zu lines)\n", r.status, r.line_times.size());
      return 1;
    }
    worker_words = r.words;
    worker_total.push_back(r.total);
    worker_ready.push_back(r.line_times[0]);
    worker_first.push_back(r.line_times[1]);
    worker_steady.push_back(r.line_times.back() - r.line_times[1]);

    Clock::Mono t = timer.now();
    {
      Command cmd(fs::read_symlink("/proc/self/exe"));
      cmd.arg("--direct").arg((dir / "speech.raw").string()).arg(std::to_string(sizing.threads));
      cmd.stderr_mode = Stdio::Inherit;
      CapturedRun run = run_captured(std::move(cmd));
      direct_cold.push_back(seconds_since(t));
      if (!run.status.success()) {
        std::fprintf(stderr, "direct loop failed\n");
        return 1;
      }
      cold_words = std::stoul(run.out);
    }

    t = timer.now();
    Recognizer rec = create_recognizer(kModel, false, sizing);
    double loaded = seconds_since(t), first_done = 0;
    direct_words = 0;
    for (const AudioChunk& c : chunks) {
      direct_words += library_words(rec, c);
      if (first_done == 0) first_done = seconds_since(t);
    }
    direct_total.push_back(seconds_since(t));
    direct_load.push_back(loaded);
    direct_steady.push_back(direct_total.back() - first_done);
  }
  // ffmpeg's own start (this system's ffmpeg loads a couple of hundred libraries).
  std::vector<double> ffmpeg_start;
  for (int round = 0; round < 5; ++round) {
    Clock::Mono t = timer.now();
    Command cmd(kFfmpeg);
    cmd.arg("-version");
    run_captured(std::move(cmd));
    ffmpeg_start.push_back(seconds_since(t));
  }
  double f = median(ffmpeg_start);
  double w = median(worker_total), d = median(direct_total), dc = median(direct_cold);
  double ws = median(worker_steady), ds = median(direct_steady);
  std::printf("words: worker %zu, direct %zu, direct in its own process %zu\n", worker_words, direct_words, cold_words);
  std::printf(
      "whole run, both in a fresh process: worker %.3f s, direct %.3f s, overhead %.1f%% "
      "(ratio %.3f; goal under 10%%)\n",
      w, dc, (w / dc - 1) * 100, w / dc);
  std::printf("whole run, direct in this warm process: direct %.3f s, overhead %.1f%% (ratio %.3f)\n", d,
              (w / d - 1) * 100, w / d);
  std::printf("start:        worker ready line %.3f s, first words line %.3f s; direct model load %.3f s\n",
              median(worker_ready), median(worker_first), median(direct_load));
  std::printf("ffmpeg -version alone: %.3f s; whole run less that: overhead %.1f%% (ratio %.3f)\n", f,
              ((w - f) / d - 1) * 100, (w - f) / d);
  std::printf("chunks 2..%zu: worker %.3f s, direct %.3f s, overhead %.1f%% (ratio %.3f)\n", chunks.size(), ws, ds,
              (ws / ds - 1) * 100, ws / ds);
  return 0;
}
