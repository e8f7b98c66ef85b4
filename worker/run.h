#pragma once
// larkspool-worker: the transcription program the desktop program starts, one per run, so a
// crash or a stuck model in the speech library never takes the application down. Its flow:
// command line, model, ready line, audio thread (ffmpeg), recognition, exit. What it
// guarantees its caller:
// - standard output carries only the ready line and then one words line per chunk, in audio
//   order, each written whole; a failure is one "error: …" line on standard error and status 1
//   (101 when a recognition thread crashed);
// - ffmpeg runs in its own process group, registered, so every way out kills it;
// - with --exit-on-stdin-close, standard input closing (the caller gone) kills ffmpeg's group
//   and ends the process without a word on either stream.
#include <optional>
#include <string>
#include <vector>

#include "core/channel.h"
#include "core/error.h"
#include "worker/audio.h"
#include "worker/recognizer.h"

namespace larkspool::worker {

// Carries out one run; throws the first error.
// Which program runs: the card worker must be given a speech library that can use CUDA.
enum class WorkerProgram { Processor, Card };

void worker_main(const std::vector<std::string>& args, WorkerProgram program = WorkerProgram::Processor);
// Recognises every chunk and writes its lines in audio order: the batch loop with one
// worker, recognition threads otherwise. Gives the error of a failed write.
std::optional<Error> recognize_and_write(const Recognizer& rec, Receiver<AudioChunk> chunks);
// The program: runs worker_main and ends the process with its status (never returns).
[[noreturn]] void worker_entry(int argc, char** argv, WorkerProgram program);
// Reads standard input to its end, then kills ffmpeg's group and ends the process.
void watch_stdin();
[[noreturn]] void exit_on_stdin_close();

}  // namespace larkspool::worker
