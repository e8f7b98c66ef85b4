#include "worker/run.h"

#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <exception>
#include <filesystem>
#include <future>
#include <map>
#include <string>
#include <thread>

#include "core/channel.h"
#include "core/error.h"
#include "core/process/registry.h"
#include "core/thread.h"
#include "worker/args.h"
#include "worker/audio.h"
#include "worker/output.h"
#include "worker/recognizer.h"
#include "worker/sizing.h"

namespace larkspool::worker {

namespace fs = std::filesystem;

namespace {

constexpr int kCrashStatus = 101;

void write_stderr(std::string_view text) {
  if (output_stopped()) wait_to_be_ended();
  while (!text.empty()) {
    ssize_t n = ::write(STDERR_FILENO, text.data(), text.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    text.remove_prefix(size_t(n));
  }
}

// A recognition thread that died rather than returned: no lines past its chunk are
// written and the process ends with a status that is neither success nor a run error.
[[noreturn]] void recognition_crashed() {
  if (output_stopped()) wait_to_be_ended();
  write_stderr("a recognition thread crashed\n");
  _exit(kCrashStatus);
}

uint64_t saturating_mul(uint64_t a, uint64_t b) {
  uint64_t r;
  return __builtin_mul_overflow(a, b, &r) ? UINT64_MAX : r;
}

// One worker: the main thread decodes in batches of the chunks already waiting.
std::optional<Error> batch_loop(const Recognizer& rec, Receiver<AudioChunk>& chunks) {
  while (auto first = chunks.recv()) {
    std::vector<AudioChunk> batch;
    batch.push_back(std::move(*first));
    while (batch.size() < rec.batch()) {
      auto more = chunks.try_recv();
      if (!more) break;
      batch.push_back(std::move(*more));
    }
    Recognized done = recognize_batch(rec, std::move(batch));
    try {
      write_output_line(std::move(done.words), done.end);
    } catch (const Error& e) {
      return e;
    }
  }
  return std::nullopt;
}

// Several workers: threads share the recogniser, the main thread puts lines back in order.
std::optional<Error> threaded(const Recognizer& rec, Receiver<AudioChunk> chunks) {
  Intake intake;
  intake.chunks = std::move(chunks);
  std::atomic<bool> stop{false};
  std::atomic<bool> crashed{false};
  auto [results_tx, results_rx] = channel<ChunkResult>();
  std::vector<std::thread> threads;
  for (unsigned i = 0; i < rec.workers(); ++i) {
    try {
      threads.push_back(start_thread("recognize-" + std::to_string(i), [&, tx = results_tx]() mutable {
        try {
          recognize_chunks(intake, rec, std::move(tx), stop);
        } catch (...) {
          crashed = true;
        }
      }));
    } catch (const std::exception& e) {
      // The threads already running use this frame: the process ends here.
      write_stderr("error: start a recognition thread: " + as_error(e).message() + "\n");
      _exit(1);
    }
  }
  results_tx.reset();

  std::optional<Error> write_error;
  std::map<uint64_t, ChunkResult> ahead;
  uint64_t next = 0;
  while (auto r = results_rx.recv()) {
    uint64_t seq = r->seq;
    ahead.emplace(seq, std::move(*r));
    for (auto it = ahead.find(next); it != ahead.end(); it = ahead.find(next)) {
      try {
        write_output_line(std::move(it->second.words), it->second.end);
      } catch (const Error& e) {
        write_error = e;
      }
      ahead.erase(it);
      if (write_error) break;
      ++next;
    }
    if (write_error) {
      stop = true;
      break;
    }
  }
  results_rx.reset();
  ahead.clear();
  for (std::thread& t : threads) t.join();
  if (crashed) recognition_crashed();
  return write_error;
}

}  // namespace

std::optional<Error> recognize_and_write(const Recognizer& rec, Receiver<AudioChunk> chunks) {
  if (rec.workers() < 2) {
    std::optional<Error> e = batch_loop(rec, chunks);
    return e;
  }
  return threaded(rec, std::move(chunks));
}

void watch_stdin() {
  char buf[4096];
  while (true) {
    ssize_t n = ::read(STDIN_FILENO, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
  }
  exit_on_stdin_close();
}

void exit_on_stdin_close() {
  // Killing ffmpeg makes the audio side fail; that failure must not be reported.
  stop_all_output();
  kill_all_process_groups();
  _exit(1);
}

void worker_main(const std::vector<std::string>& args, WorkerProgram program) {
  WorkerArgs a = parse_worker_args(args);
  if (a.exit_on_stdin_close) start_detached_thread("stdin-watch", watch_stdin);

  RecognizerSizing sizing = size_recognition(a.cuda, a.cuda ? std::nullopt : usable_processors(), a.batch);
  check_library_version();
  if (a.cuda && program == WorkerProgram::Card) check_library_has_cuda();
  Recognizer rec = create_recognizer(a.model, a.cuda, sizing);
  write_ready_line();

  uint64_t capacity = saturating_mul(saturating_mul(2, rec.workers()), rec.batch());
  auto [chunks_tx, chunks_rx] = channel<AudioChunk>(size_t(capacity));
  // ffmpeg runs in its own folder, so a relative input is made absolute against ours.
  std::string input = a.input;
  std::error_code ec;
  if (fs::path(input).is_relative()) {
    fs::path absolute = fs::absolute(input, ec);
    if (!ec) input = absolute.string();
  }
  DecodeRequest request{a.ffmpeg, input, a.start, a.end, std::move(chunks_tx)};
  std::promise<void> audio_done;
  std::future<void> audio_result = audio_done.get_future();
  std::thread audio = start_thread("audio", [request = std::move(request), done = std::move(audio_done)]() mutable {
    try {
      decode_audio(std::move(request));
      done.set_value();
    } catch (const Error&) {
      done.set_exception(std::current_exception());
    } catch (...) {
      done.set_exception(std::make_exception_ptr(Error("decoding the audio crashed")));
    }
  });

  // Recognition keeps the receiving end until it is done; then it is released, so an
  // audio thread still sending stops at its next send.
  std::optional<Error> write_error = recognize_and_write(rec, std::move(chunks_rx));
  if (write_error) {
    // The audio thread finishes on its own (its next send fails) or dies with the process.
    audio.detach();
    throw *write_error;
  }
  audio.join();
  audio_result.get();
}

void worker_entry(int argc, char** argv, WorkerProgram program) {
  signal(SIGPIPE, SIG_IGN);
  std::vector<std::string> args;
  for (int i = 1; i < argc; ++i) args.emplace_back(argv[i]);
  int status = 0;
  try {
    worker_main(args, program);
  } catch (const std::exception& e) {
    write_stderr("error: " + as_error(e).message() + "\n");
    status = 1;
  } catch (...) {
    write_stderr("error: unknown failure\n");
    status = 1;
  }
  if (output_stopped()) wait_to_be_ended();
  _exit(status);
}

}  // namespace larkspool::worker
