#pragma once
// The "download" thread's work on one claimed queued stretch: find the audio it will be
// transcribed from (the VOD's own file, its downloaded video or audio, else a download of
// the stretch's range or of the whole VOD), record the audio and mark the stretch ready;
// then, alongside its transcription, bring the VOD's waveform peaks up to date.
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "core/cancel.h"
#include "core/clock.h"
#include "core/db/library.h"
#include "core/pipeline/pipeline_env.h"
#include "core/pipeline/stretches.h"

namespace larkspool {

// The audio a stretch is transcribed from.
struct AudioSource {
  std::filesystem::path path;
  double offset = 0;     // the second of the VOD at which the file begins
  bool section = false;  // it holds the stretch's range alone
  bool fetched = false;  // a whole-VOD file downloaded in this pass
};

// What a ready stretch leaves to make: its VOD's peaks from its audio.
struct PeaksWork {
  int64_t vod = 0;
  std::filesystem::path ffmpeg;
  std::filesystem::path folder;  // the storage folder's "peaks"
  AudioSource source;
};

// Success (the stretch is ready, its peaks still to make) or the error that becomes the
// stretch's outcome. `progress` is the pass's cell of the last fraction reported.
PeaksWork fetch_stretch_audio(Library& lib, const PipelineEnv& env, const ClaimedStretch& claimed,
                              const CancelFlag& cancel, double& progress);

// Under the peaks lock: a range's levels are laid into the VOD's peaks file, a fetched file's
// replace it, and a file already in the library has them made only when the VOD has none.
// Never fails, since without peaks the stretch is still transcribed: a decode or write failure
// is logged, and a cancel, seen within 100 ms also while waiting for the lock, writes nothing.
void make_stretch_peaks(const PeaksWork& work, const CancelFlag& cancel, const Clock& clock);

// The VOD's peaks with a range's levels laid in from `start` seconds on, zero-padded first
// when they are shorter.
std::string splice_peaks(std::string vod_levels, std::string_view range_levels, double start);

}  // namespace larkspool
