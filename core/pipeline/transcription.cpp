#include "core/pipeline/transcription.h"

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <system_error>

#include "core/db/open.h"
#include "core/log.h"
#include "core/paths/models.h"
#include "core/pipeline/audio_download.h"
#include "core/pipeline/drop_stretch.h"
#include "core/pipeline/messages.h"
#include "core/pipeline/stretches.h"
#include "core/pipeline/transcribe_stretch.h"
#include "core/process/tools.h"
#include "core/text.h"
#include "core/thread.h"

namespace larkspool {

namespace texts = pipeline_texts;

namespace {

// Added to a peaks thread's nice value, which its ffmpeg inherits.
constexpr int peaks_nice = 10;

// Background work: the decode, and the ffmpeg it starts, yield to the transcription. On
// Linux the nice value is the calling thread's alone.
void lower_this_threads_priority() {
  const auto self = static_cast<id_t>(::gettid());
  errno = 0;
  int now = ::getpriority(PRIO_PROCESS, self);
  if (errno == 0) ::setpriority(PRIO_PROCESS, self, std::min(now + peaks_nice, 19));
}

void log_queue(const Error& e) { log_line(fill_text(texts::log_queue, {e.message()})); }

// Under the `WorkerRuns` mutex. Writes nothing: the role's work sets the status.
std::optional<ClaimedStretch> claim(const TranscriptionThread& t, const WorkerRunsState& state) {
  if (state.held) return std::nullopt;
  const LibraryFolders& folders = t.lib.folders();
  if (!find_ffmpeg(tools_folder(folders))) return std::nullopt;
  bool have_ytdlp = find_ytdlp(tools_folder(folders)).has_value();
  if (t.role == TranscriptionRole::Transcribe) {
    const ModelDescription& model = processor_model();
    if (!model_files_complete(models_folder(folders) / model.folder, model)) return std::nullopt;
    return next_stretch(t.lib, StretchStatus::Ready, false);
  }
  // The download works at most two ready stretches ahead of the transcription.
  if (count_stretches_in(t.lib, StretchStatus::Ready) > 1) return std::nullopt;
  return next_stretch(t.lib, StretchStatus::Queued, !have_ytdlp);
}

// What the stretch becomes once its work ended with `outcome` (none: success).
void settle(TranscriptionThread& t, const WorkerRun& run, std::optional<StopReason> reason,
            const std::optional<Error>& outcome, double progress) {
  auto pause = [&] { set_stretch_status(t.lib, run.stretch_id, StretchStatus::Paused, progress, std::nullopt); };
  if (t.role == TranscriptionRole::Transcribe && !outcome && reason) return;  // finished before the stop
  if (reason == StopReason::Pause) return pause();
  if (reason == StopReason::Cancel) return drop_stretch(t.lib, t.lib.folders().storage, run.stretch_id);
  if (!outcome) return;
  if (is_canceled(*outcome)) return pause();
  set_stretch_status(t.lib, run.stretch_id, StretchStatus::Error, 0, outcome->message());
}

// The VOD's peaks on a thread of their own, an entry of `runs` (of no stretch) until they are
// written, so that a stop of the VOD cancels them and an erase waits for them.
void start_peaks(TranscriptionThread& t, const WorkerRun& entry, PeaksWork work) {
  auto body = [runs = t.runs, clock = t.env.clock, entry, work = std::move(work)] {
    make_stretch_peaks(work, entry.cancel, *clock);
    std::erase_if(runs->lock()->runs, [&](const WorkerRun& r) { return r.cancel == entry.cancel; });
  };
  try {
    start_detached_thread("peaks", [body] {
      lower_this_threads_priority();
      body();
    });
  } catch (const std::system_error&) {
    body();  // no thread to spare: made here, as the stretch is ready already
  }
}

// `peaks`: what a download left to make, started when the stretch stays ready.
void end_stretch(TranscriptionThread& t, const WorkerRun& run, const std::optional<Error>& outcome, double progress,
                 std::optional<PeaksWork> peaks = std::nullopt) {
  std::optional<Error> failed;
  std::optional<WorkerRun> peaks_entry;
  {
    auto state = t.runs->lock();
    std::optional<StopReason> reason = *run.control->lock();
    try {
      settle(t, run, reason, outcome, progress);
    } catch (...) {
      failed = current_as_error();
    }
    std::erase_if(state->runs, [&](const WorkerRun& r) { return r.cancel == run.cancel; });
    // In the same hold that removes the stretch's entry, so an erase sees one or the other.
    if (peaks && !outcome && !reason) {
      peaks_entry = WorkerRun{.vod_id = run.vod_id};
      state->runs.push_back(*peaks_entry);
    }
  }
  if (failed) log_queue(*failed);
  if (peaks_entry) start_peaks(t, *peaks_entry, std::move(*peaks));
  emit_vod(t.env, t.lib, run.vod_id);
  t.other.send(Wake{});
}

// One pass; false when nothing was claimed.
bool run_pass(TranscriptionThread& t) {
  double progress = 0;
  std::optional<ClaimedStretch> claimed;
  std::optional<Error> claim_failed;
  WorkerRun run;
  {
    auto state = t.runs->lock();
    try {
      claimed = claim(t, *state);
    } catch (...) {
      claim_failed = current_as_error();
    }
    if (claimed) {
      bool held_by_other = std::any_of(state->runs.begin(), state->runs.end(),
                                       [&](const WorkerRun& r) { return r.stretch_id == claimed->stretch.id; });
      if (held_by_other) {
        claimed.reset();
      } else {
        run.stretch_id = claimed->stretch.id;
        run.vod_id = claimed->vod.id;
        state->runs.push_back(run);
      }
    }
  }
  if (claim_failed) log_queue(*claim_failed);
  if (!claimed) return false;

  std::optional<Error> outcome;
  std::optional<PeaksWork> peaks;
  try {
    if (t.role == TranscriptionRole::Transcribe) transcribe_stretch(t.lib, t.env, *claimed, run.cancel, progress);
    else peaks = fetch_stretch_audio(t.lib, t.env, *claimed, run.cancel, progress);
  } catch (...) {
    outcome = current_as_error();
  }
  end_stretch(t, run, outcome, progress, std::move(peaks));
  return true;
}

}  // namespace

void transcription_worker_loop(TranscriptionThread& t) {
  for (;;) {
    if (run_pass(t)) continue;
    if (!t.wakes.recv()) return;
  }
}

void wake_worker(TranscriptionWakers& wakers) {
  wakers.download.send(Wake{});
  wakers.transcribe.send(Wake{});
}

TranscriptionThreads start_transcription_threads(const LibraryFolders& folders, PipelineEnv env) {
  Library download_lib = open_library(folders, *env.clock);
  Library transcribe_lib = open_library(folders, *env.clock);
  reset_interrupted_stretches(download_lib);
  auto runs = std::make_shared<WorkerRuns>();
  auto [to_download, download_wakes] = channel<Wake>();
  auto [to_transcribe, transcribe_wakes] = channel<Wake>();
  TranscriptionThreads handle{runs, {to_download, to_transcribe}};
  auto start = [&](const char* name, TranscriptionRole role, Library lib, Receiver<Wake> wakes, Sender<Wake> other) {
    start_detached_thread(
        name, [t = TranscriptionThread{role, env, std::move(lib), runs, std::move(wakes), std::move(other)}]() mutable {
          transcription_worker_loop(t);
        });
  };
  start("download", TranscriptionRole::Download, std::move(download_lib), std::move(download_wakes), to_transcribe);
  start("transcribe", TranscriptionRole::Transcribe, std::move(transcribe_lib), std::move(transcribe_wakes),
        to_download);
  return handle;
}

void release_worker_hold(TranscriptionThreads& threads) {
  threads.runs->lock()->held = false;
  wake_worker(threads.wakers);
}

}  // namespace larkspool
