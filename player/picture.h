#pragma once
// What the decoders hand over: pictures exactly as ffmpeg's yuv420p raw output lays them out
// and blocks of 16-bit stereo sound, each stamped with its source time. Pictures are shared
// and never changed after the read, so the cache, the current picture and the screen can
// hold the same one without a copy.
#include <cstdint>
#include <memory>
#include <vector>

namespace larkspool {

struct DecodedPicture {
  std::vector<uint8_t> data;  // Y w*h, then U and V ceil(w/2)*ceil(h/2) each
  uint64_t id = 0;            // one process-wide counter
  double time = 0;            // source time, seconds
  uint32_t width = 0, height = 0;
  uint8_t full_range = 0;  // 1 pc, 0 tv
  uint8_t matrix = 0;      // 0 BT.601, 1 BT.709, 2 BT.2020
};
using PictureRef = std::shared_ptr<const DecodedPicture>;

struct AudioBlock {
  double time = 0;               // source time of the first sample
  std::vector<int16_t> samples;  // interleaved left, right; at most 2048
};

// What a picture decoder is started with (from the player's probe).
struct MediaFacts {
  double fps = 30;
  uint32_t width = 0, height = 0;
  bool full_range = false;
  uint8_t matrix = 0;
  bool operator==(const MediaFacts&) const = default;
};

// w*h + 2*ceil(w/2)*ceil(h/2).
inline uint64_t yuv420_size(uint32_t w, uint32_t h) {
  uint64_t cw = w - w / 2, ch = h - h / 2;
  return uint64_t(w) * h + 2 * cw * ch;
}

// The next id of the process-wide picture counter (0 first).
uint64_t next_picture_id();

}  // namespace larkspool
