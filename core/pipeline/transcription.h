#pragma once
// The transcription pipeline: ranges of VODs ("stretches") queued for transcription, their
// audio fetched by the "download" thread, the worker program run over it by the "transcribe"
// thread, and its words stored as transcript segments with progress events.
// What it guarantees:
// - each status is claimed by one thread only (download takes queued, transcribe ready), and
//   the download thread works at most two ready stretches ahead;
// - every stop goes through `WorkerRuns` (run_control.h): a run ends within 100 ms of its
//   cancel flag, and its thread decides under the `WorkerRuns` mutex what the stretch becomes;
// - segments and `reached` are stored together after every worker line, all or nothing;
// - the threads never take the library's lock: each has its own write connection;
// - a stretch is ready as soon as its audio is there: its VOD's peaks are made alongside its
//   transcription, on a thread "peaks" of their own that holds an entry of `WorkerRuns` (of
//   no stretch) until they are written, so a stop of the VOD cancels them within 100 ms and
//   an erase removes its files only after them; a failed or cancelled decode fails nothing.
//
// This header: the two threads and their wake-ups.
#include <memory>

#include "core/channel.h"
#include "core/db/library.h"
#include "core/library_folders.h"
#include "core/pipeline/pipeline_env.h"
#include "core/pipeline/run_control.h"

namespace larkspool {

enum class TranscriptionRole { Download, Transcribe };

// A wake-up only asks a thread to look at the table again.
struct Wake {};

// What each thread owns for its whole life.
struct TranscriptionThread {
  TranscriptionRole role;
  PipelineEnv env;
  Library lib;  // the thread's own write connection
  std::shared_ptr<WorkerRuns> runs;
  Receiver<Wake> wakes;  // its own
  Sender<Wake> other;    // the other thread's
};

// Runs passes until no sender of the thread's wake-up channel is left.
void transcription_worker_loop(TranscriptionThread& thread);

// The senders of both threads' wake-up channels.
struct TranscriptionWakers {
  Sender<Wake> download, transcribe;
};
// One wake-up to each thread.
void wake_worker(TranscriptionWakers& wakers);

struct TranscriptionThreads {
  std::shared_ptr<WorkerRuns> runs;  // created held
  TranscriptionWakers wakers;
};
// Start-up's call: puts work the last run of the program left half done back in line, opens
// a write connection for each thread (an error here starts nothing), then starts "download"
// and "transcribe". They take no work until the hold is released, and they never end: at
// quit the process ends with them.
TranscriptionThreads start_transcription_threads(const LibraryFolders& folders, PipelineEnv env);
// Clears `held` under the mutex, then wakes both threads.
void release_worker_hold(TranscriptionThreads& threads);

}  // namespace larkspool
