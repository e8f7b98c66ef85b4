#pragma once
// From the ring's stereo 16-bit frames to what the device takes: volume, mixing down to mono
// or spreading over more channels, and the conversion to the device's sample format. One
// instance per format; nothing here allocates, so the data callback may call it.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <limits>

#include "player/sound/sound_layer.h"

namespace larkspool {

template <SampleFormat F>
struct SampleTraits;

template <>
struct SampleTraits<SampleFormat::s16> {
  using Type = int16_t;
  static constexpr Type silence = 0;
  static Type from(float v) {
    if (std::isnan(v)) return 0;
    float s = v * 32768.0f;
    if (s <= -32768.0f) return -32768;
    if (s >= 32767.0f) return 32767;
    return static_cast<Type>(s);  // truncates toward zero
  }
};

template <>
struct SampleTraits<SampleFormat::s32> {
  using Type = int32_t;
  static constexpr Type silence = 0;
  static Type from(float v) {
    if (std::isnan(v)) return 0;
    double s = static_cast<double>(v) * 2147483648.0;
    if (s <= -2147483648.0) return std::numeric_limits<Type>::min();
    if (s >= 2147483647.0) return std::numeric_limits<Type>::max();
    return static_cast<Type>(s);
  }
};

template <>
struct SampleTraits<SampleFormat::u16> {
  using Type = uint16_t;
  static constexpr Type silence = 32768;
  static Type from(float v) {
    return static_cast<Type>(static_cast<uint16_t>(SampleTraits<SampleFormat::s16>::from(v)) ^ 0x8000u);
  }
};

template <>
struct SampleTraits<SampleFormat::f32> {
  using Type = float;
  static constexpr Type silence = 0.0f;
  static Type from(float v) { return v; }
};

template <>
struct SampleTraits<SampleFormat::f64> {
  using Type = double;
  static constexpr Type silence = 0.0;
  static Type from(float v) { return v; }
};

// Writes `frames` frames of `channels` channels to `out`, taking stereo frames from the front
// of `ring` at `volume`; answers how many frames came from the ring. A lone sample left in
// the ring is dropped (half a frame cannot be played); a frame the ring cannot fill is
// silence and does not count.
template <SampleFormat F>
size_t mix_frames(typename SampleTraits<F>::Type* out, size_t frames, uint16_t channels, std::deque<int16_t>& ring,
                  float volume) {
  using T = SampleTraits<F>;
  size_t counted = 0;
  for (size_t i = 0; i < frames; ++i, out += channels) {
    if (ring.size() < 2) {
      if (!ring.empty()) ring.pop_front();
      for (uint16_t c = 0; c < channels; ++c) out[c] = T::silence;
      continue;
    }
    float l = static_cast<float>(ring[0]) / 32767.0f * volume;
    float r = static_cast<float>(ring[1]) / 32767.0f * volume;
    ring.pop_front();
    ring.pop_front();
    ++counted;
    if (channels == 1) {
      out[0] = T::from((l + r) * 0.5f);
      continue;
    }
    out[0] = T::from(l);
    out[1] = T::from(r);
    for (uint16_t c = 2; c < channels; ++c) out[c] = T::silence;
  }
  return counted;
}

template <SampleFormat F>
void fill_silence(typename SampleTraits<F>::Type* out, size_t samples) {
  for (size_t i = 0; i < samples; ++i) out[i] = SampleTraits<F>::silence;
}

}  // namespace larkspool
