#include "player/sound/alsa_device.h"

#include "player/sound/alsa_stream.h"

#include <alsa/asoundlib.h>

#include <algorithm>
#include <chrono>
#include <mutex>
#include <vector>

#include "core/error.h"
#include "player/sound/sound_output.h"

namespace larkspool {
namespace {

// Formats in the order a device lists them; the first five are the ones we can write.
struct FormatRow {
  snd_pcm_format_t alsa;
  SampleFormat ours;
  size_t bytes;
};
const FormatRow format_rows[] = {
    {SND_PCM_FORMAT_S16_LE, SampleFormat::s16, 2},     {SND_PCM_FORMAT_S32_LE, SampleFormat::s32, 4},
    {SND_PCM_FORMAT_U16_LE, SampleFormat::u16, 2},     {SND_PCM_FORMAT_FLOAT_LE, SampleFormat::f32, 4},
    {SND_PCM_FORMAT_FLOAT64_LE, SampleFormat::f64, 8}, {SND_PCM_FORMAT_U8, SampleFormat::other, 1},
    {SND_PCM_FORMAT_S8, SampleFormat::other, 1},       {SND_PCM_FORMAT_S24_LE, SampleFormat::other, 4},
    {SND_PCM_FORMAT_S24_3LE, SampleFormat::other, 3},  {SND_PCM_FORMAT_U32_LE, SampleFormat::other, 4},
};
// More channels than any speaker set; devices that take any count (null, pulse) stop here.
constexpr unsigned most_channels = 32;

Error alsa_error(int err, std::string phrase) { return std::move(Error(snd_strerror(err)).context(std::move(phrase))); }

void check(int err, const char* phrase) {
  if (err < 0) throw alsa_error(err, phrase);
}

struct HwParams {
  snd_pcm_hw_params_t* p = nullptr;
  HwParams() { snd_pcm_hw_params_malloc(&p); }
  ~HwParams() { snd_pcm_hw_params_free(p); }
  HwParams(const HwParams&) = delete;
};

class AlsaDevice final : public SoundDevice {
public:
  explicit AlsaDevice(snd_pcm_t* pcm) : pcm_(pcm) {}
  ~AlsaDevice() override {
    if (pcm_) snd_pcm_close(pcm_);
  }

  std::vector<SoundRange> output_ranges() override {
    HwParams all;
    check(snd_pcm_hw_params_any(pcm_, all.p), "read the sound device's configurations");
    std::vector<SoundRange> out;
    for (const FormatRow& f : format_rows) {
      if (snd_pcm_hw_params_test_format(pcm_, all.p, f.alsa) < 0) continue;
      HwParams in_format;
      snd_pcm_hw_params_copy(in_format.p, all.p);
      if (snd_pcm_hw_params_set_format(pcm_, in_format.p, f.alsa) < 0) continue;
      unsigned low = 0, high = 0;
      if (snd_pcm_hw_params_get_channels_min(in_format.p, &low) < 0 ||
          snd_pcm_hw_params_get_channels_max(in_format.p, &high) < 0)
        continue;
      for (unsigned c = std::max(low, 1u); c <= std::min(high, most_channels); ++c) {
        HwParams in_channels;
        snd_pcm_hw_params_copy(in_channels.p, in_format.p);
        if (snd_pcm_hw_params_set_channels(pcm_, in_channels.p, c) < 0) continue;
        unsigned min_rate = 0, max_rate = 0;
        int dir = 0;
        if (snd_pcm_hw_params_get_rate_min(in_channels.p, &min_rate, &dir) < 0 ||
            snd_pcm_hw_params_get_rate_max(in_channels.p, &max_rate, &dir) < 0)
          continue;
        out.push_back({static_cast<uint16_t>(c), min_rate, max_rate, f.ours});
      }
    }
    return out;
  }

  std::unique_ptr<SoundStream> build_stream(const SoundConfig& config, SoundDataCallback data,
                                            SoundErrorCallback error) override {
    const FormatRow* row = nullptr;
    for (const FormatRow& f : format_rows)
      if (f.ours == config.format && f.ours != SampleFormat::other) row = &f;
    if (!row) throw Error("the sound device's sample format cannot be written");
    HwParams hw;
    check(snd_pcm_hw_params_any(pcm_, hw.p), "read the sound device's configurations");
    check(snd_pcm_hw_params_set_access(pcm_, hw.p, SND_PCM_ACCESS_RW_INTERLEAVED), "set the sound device's access");
    check(snd_pcm_hw_params_set_format(pcm_, hw.p, row->alsa), "set the sound device's sample format");
    check(snd_pcm_hw_params_set_channels(pcm_, hw.p, config.channels), "set the sound device's channels");
    check(snd_pcm_hw_params_set_rate(pcm_, hw.p, config.rate, 0), "set the sound device's rate");
    // ALSA's own choice is the largest buffer the device allows (over an hour through the
    // pulse plugin): the device would take all the sound at once. About 100 ms keeps what it
    // holds unheard, and what a seek throws away, small.
    unsigned buffer_us = 100'000, period_us = 20'000;
    int near = 0;
    snd_pcm_hw_params_set_buffer_time_near(pcm_, hw.p, &buffer_us, &near);
    snd_pcm_hw_params_set_period_time_near(pcm_, hw.p, &period_us, &near);
    check(snd_pcm_hw_params(pcm_, hw.p), "configure the sound device");
    snd_pcm_uframes_t period = 0, buffer = 0;
    int dir = 0;
    check(snd_pcm_hw_params_get_period_size(hw.p, &period, &dir), "read the sound device's period");
    check(snd_pcm_hw_params_get_buffer_size(hw.p, &buffer), "read the sound device's buffer");
    // One period per callback; a device with huge or no periods gets about 20 ms.
    snd_pcm_uframes_t chunk = period ? period : config.rate / 50;
    chunk = std::clamp<snd_pcm_uframes_t>(chunk, 16, std::max<snd_pcm_uframes_t>(config.rate / 10, 16));
    if (buffer) chunk = std::min(chunk, buffer);
    snd_pcm_t* pcm = pcm_;
    pcm_ = nullptr;  // the stream closes it
    return start_alsa_stream(pcm, alsa_pcm_calls(), config, row->bytes, chunk, std::move(data), std::move(error));
  }

private:
  snd_pcm_t* pcm_;
};

// libasound prints its own lines on standard error for a missing card or PCM; a player
// without a device plays on silently, and our errors carry libasound's texts anyway.
void quiet_alsa_errors(const char*, int, const char*, int, const char*, ...) {}

}  // namespace

std::unique_ptr<SoundDevice> open_alsa_device(const std::string& name) {
  static std::once_flag quiet;
  std::call_once(quiet, [] { snd_lib_error_set_handler(quiet_alsa_errors); });
  snd_pcm_t* pcm = nullptr;
  check(snd_pcm_open(&pcm, name.c_str(), SND_PCM_STREAM_PLAYBACK, 0), "open the sound device");
  return std::make_unique<AlsaDevice>(pcm);
}

std::unique_ptr<SoundDevice> open_default_sound_device() { return open_alsa_device("default"); }

}  // namespace larkspool
