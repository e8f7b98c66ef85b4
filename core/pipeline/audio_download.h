#pragma once
// The "download" thread's work on one claimed queued stretch: find the audio it will be
// transcribed from (the VOD's own file, its downloaded video or audio, else a download of
// the stretch's range or of the whole VOD), bring the VOD's waveform peaks up to date,
// record the audio and mark the stretch ready.
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "core/cancel.h"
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

// Success (the stretch is ready) or the error that becomes the stretch's outcome.
// `progress` is the pass's cell of the last fraction reported.
void fetch_stretch_audio(Library& lib, const PipelineEnv& env, const ClaimedStretch& claimed,
                         const CancelFlag& cancel, double& progress);

// The VOD's peaks with a range's levels laid in from `start` seconds on, zero-padded first
// when they are shorter.
std::string splice_peaks(std::string vod_levels, std::string_view range_levels, double start);

}  // namespace larkspool
