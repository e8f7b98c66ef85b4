/*
 * Takes one claimed stretch from its audio to stored segments, or sends it back to the queue when
 * the audio is gone. The device is chosen and noted on the VOD first, then the file is probed, and
 * the worker runs with the processor as fallback for the card. Other failures leave as an Error
 * for the caller.
 */
#include "core/pipeline/transcribe_stretch.h"

#include <filesystem>

#include "core/files.h"
#include "core/media/messages.h"
#include "core/media/probe.h"
#include "core/paths/paths.h"
#include "core/pipeline/device.h"
#include "core/pipeline/messages.h"
#include "core/pipeline/run_worker.h"
#include "core/process/tools.h"
#include "core/rows/vod_rows.h"
#include "core/rows/vod_tables.h"
#include "core/text.h"

namespace larkspool {

namespace fs = std::filesystem;
namespace texts = pipeline_texts;

namespace {

// The stretch's own range file, else the VOD's audio; none when the audio is gone.
std::optional<AudioInput> choose_audio(const Library& lib, const Vod& vod, const Stretch& s) {
  // The second value is the VOD time at which the file begins: a range file starts at the stretch,
  // the whole audio at 0.
  if (s.audio && regular_file_exists(*s.audio)) return AudioInput{*s.audio, s.start};
  auto whole = vod_audio_path(lib, vod.id);
  if (whole && regular_file_exists(*whole)) return AudioInput{*whole, 0};
  return std::nullopt;
}

// Once transcribed, the stretch's downloaded audio goes, and with the VOD's last open
// stretch its working files.
void tidy_after(Library& lib, const Vod& vod, const Stretch& s) {
  const fs::path& storage = lib.folders().storage;
  remove_stretch_audio(storage, vod.id, s.id);
  // The stretch must be finished before this is asked, or it would count as open itself and the
  // working files would stay.
  if (!open_stretches(lib, vod.id).empty()) return;
  remove_vod_work_files(storage, vod.id);
  set_vod_audio_file(lib, vod.id, std::nullopt);
}

}  // namespace

void transcribe_stretch(Library& lib, const PipelineEnv& env, const ClaimedStretch& claimed, const CancelFlag& cancel,
                        double& progress) {
  const Vod& vod = claimed.vod;
  const Stretch& s = claimed.stretch;
  auto audio = choose_audio(lib, vod, s);
  if (!audio) {
    // The download thread fetches it again.
    set_vod_audio_file(lib, vod.id, std::nullopt);
    set_stretch_audio(lib, s.id, std::nullopt);
    set_stretch_status(lib, s.id, StretchStatus::Queued, 0, std::nullopt);
    return;
  }
  auto ffmpeg = find_ffmpeg(tools_folder(lib.folders()));
  if (!ffmpeg) throw Error(std::string(ffmpeg_missing));
  DevicePlan plan = choose_device(lib.folders(), env);
  // Written even when the plan has no note, which clears one left by an earlier run.
  set_vod_note(lib, vod.id, plan.note);
  emit_vod(env, lib, vod.id);
  ProgressReporter reporter(env.events, *env.clock, vod.id, s.id, progress);

  Streams streams = probe_codecs(*ffmpeg, audio->path, {}, *env.clock);
  if (!streams.video && !streams.audio)
    throw Error(fill_text(media_texts::file_unreadable, {display_path(audio->path)}));
  if (!streams.audio) {
    // Pictures only: nothing to transcribe.
    set_stretch_model(lib, s.id, plan.first.model_id);
    finish_stretch(lib, s.id);
    emit_vod_progress(reporter, StretchStatus::Done, 1);
    return tidy_after(lib, vod, s);
  }

  // This must happen before run_worker, which is handed the stretch's id and not this copy of the
  // row.
  if (s.reached && *s.reached > s.start && !(s.model && is_current_model(*s.model)))
    clear_stretch_reached(lib, s.id);  // words of an unknown model: start over
  set_stretch_model(lib, s.id, plan.first.model_id);
  StretchRun run{s.id, vod.duration, *ffmpeg, *audio, cancel, &reporter};
  int64_t replaced = 0;
  bool fell_back = false;
  try {
    replaced = run_worker(lib, run, plan.first, *env.clock);
  } catch (const Error& e) {
    // With `cancel` set the error is passed on, so a stopped card run isn't started over on the
    // processor.
    if (!plan.fallback || is_set(cancel)) throw;
    replaced = gpu_fallback(e, lib, vod.id, run, plan, env);
    fell_back = true;
  }
  finish_stretch(lib, s.id);
  if (replaced != 0 || fell_back) optimize_fts_table(lib, VodTable::Segments);
  emit_vod_progress(reporter, StretchStatus::Done, 1);
  tidy_after(lib, vod, s);
}

}  // namespace larkspool
