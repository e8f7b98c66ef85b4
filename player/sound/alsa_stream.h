#pragma once
// The ALSA layer's output stream: a thread that asks the data callback for one chunk at a
// time and writes it to the PCM, treating EPIPE as an underrun (counted, then recovered)
// and other errors as reported ones, so the stream never ends while it is held. The calls
// into libasound go through a table, so a test can stand in for a device that fails.
#include <alsa/asoundlib.h>

#include <cstddef>
#include <memory>

#include "player/sound/sound_layer.h"

namespace larkspool {

struct PcmCalls {
  snd_pcm_sframes_t (*avail_update)(snd_pcm_t*);
  int (*wait)(snd_pcm_t*, int timeout_ms);
  int (*delay)(snd_pcm_t*, snd_pcm_sframes_t*);
  snd_pcm_sframes_t (*writei)(snd_pcm_t*, const void*, snd_pcm_uframes_t);
  int (*recover)(snd_pcm_t*, int err, int silent);
  int (*prepare)(snd_pcm_t*);
  int (*drop)(snd_pcm_t*);
  snd_pcm_state_t (*state)(snd_pcm_t*);
  int (*close)(snd_pcm_t*);
};

// libasound's own.
PcmCalls alsa_pcm_calls();

// Takes `pcm` (closed with the stream) configured for `config`; writes `chunk` frames of
// `sample_bytes` samples per callback. The stream waits for play().
std::unique_ptr<SoundStream> start_alsa_stream(snd_pcm_t* pcm, const PcmCalls& calls, const SoundConfig& config,
                                               size_t sample_bytes, snd_pcm_uframes_t chunk, SoundDataCallback data,
                                               SoundErrorCallback error);

}  // namespace larkspool
