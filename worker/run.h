#pragma once
// The worker's flow: command line, model, ready line, audio thread, recognition, exit.
#include <optional>
#include <string>
#include <vector>

#include "core/channel.h"
#include "core/error.h"
#include "worker/audio.h"
#include "worker/recognizer.h"

namespace larkspool::worker {

// Carries out one run; throws the first error.
void worker_main(const std::vector<std::string>& args);
// Recognises every chunk and writes its lines in audio order: the batch loop with one
// worker, recognition threads otherwise. Gives the error of a failed write.
std::optional<Error> recognize_and_write(const Recognizer& rec, Receiver<AudioChunk> chunks);
// The program: runs worker_main and ends the process with its status (never returns).
[[noreturn]] void worker_entry(int argc, char** argv);
// Reads standard input to its end, then kills ffmpeg's group and ends the process.
void watch_stdin();
[[noreturn]] void exit_on_stdin_close();

}  // namespace larkspool::worker
