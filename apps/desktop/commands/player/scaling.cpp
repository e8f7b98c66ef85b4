/*
 * Shrinks a decoded picture to fit a box and appends it as RGBA with full alpha. fit_picture picks
 * the size; scale_picture converts to RGB and chooses between averaging and blending neighbours.
 * Both scalers append row by row, so bytes already in `out` stay in front.
 */
#include "apps/desktop/commands/player/scaling.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "player/yuv.h"

namespace larkspool::desktop {

namespace {

// The lower bound keeps a very thin picture from rounding to a side of 0.
uint32_t rounded_side(double v) {
  const double r = std::round(v);  // halves away from zero
  return uint32_t(std::clamp(r, 1.0, 4294967295.0));
}

void area_average(const std::vector<uint8_t>& rgb, uint32_t W, uint32_t H, uint32_t w, uint32_t h, std::string& out) {
  auto span = [](uint64_t size, uint64_t out_size, uint64_t i) {
    uint64_t from = size * i / out_size;
    // When shrinking, the spans tile the source without overlap: 5 pixels to 2 gives 0 to 2 and 2
    // to 5. At least one pixel is kept, so the divisor below isn't 0.
    uint64_t to = std::min(std::max(size * (i + 1) / out_size, from + 1), size);
    return std::pair{from, to};
  };
  for (uint32_t i = 0; i < h; ++i) {
    auto [r0, r1] = span(H, h, i);
    for (uint32_t j = 0; j < w; ++j) {
      auto [c0, c1] = span(W, w, j);
      uint64_t sum[3] = {0, 0, 0};
      for (uint64_t r = r0; r < r1; ++r) {
        const uint8_t* row = rgb.data() + (r * W) * 3;
        for (uint64_t c = c0; c < c1; ++c)
          for (int k = 0; k < 3; ++k) sum[k] += row[c * 3 + k];
      }
      const uint64_t n = (r1 - r0) * (c1 - c0);
      // Adding n / 2 rounds to nearest: a sum of 7 over 4 pixels gives 2, not 1.
      for (int k = 0; k < 3; ++k) out.push_back(char((sum[k] + n / 2) / n));
      out.push_back(char(255));
    }
  }
}

struct Tap {
  uint32_t i0, i1;
  float f;
};

std::vector<Tap> taps(uint32_t size, uint32_t out_size) {
  std::vector<Tap> t(out_size);
  for (uint32_t j = 0; j < out_size; ++j) {
    // Lines up pixel centres: 4 to 2 puts output 0 at source 0.5, an even mix of pixels 0 and 1.
    float x = std::max(0.0f, (float(j) + 0.5f) * float(size) / float(out_size) - 0.5f);
    uint32_t x0 = std::min(uint32_t(std::floor(x)), size - 1);
    t[j] = {x0, std::min(x0 + 1, size - 1), x - float(x0)};
  }
  return t;
}

void bilinear(const std::vector<uint8_t>& rgb, uint32_t W, uint32_t H, uint32_t w, uint32_t h, std::string& out) {
  const std::vector<Tap> xs = taps(W, w), ys = taps(H, h);
  for (uint32_t i = 0; i < h; ++i) {
    const uint8_t* top = rgb.data() + uint64_t(ys[i].i0) * W * 3;
    const uint8_t* bottom = rgb.data() + uint64_t(ys[i].i1) * W * 3;
    const float fy = ys[i].f;
    for (uint32_t j = 0; j < w; ++j) {
      const Tap& x = xs[j];
      for (int k = 0; k < 3; ++k) {
        float t = top[x.i0 * 3 + k] * (1 - x.f) + top[x.i1 * 3 + k] * x.f;
        float b = bottom[x.i0 * 3 + k] * (1 - x.f) + bottom[x.i1 * 3 + k] * x.f;
        float v = std::clamp(t * (1 - fy) + b * fy + 0.5f, 0.0f, 255.0f);
        out.push_back(char(uint8_t(v)));
      }
      out.push_back(char(255));
    }
  }
}

}  // namespace

std::pair<uint32_t, uint32_t> fit_picture(uint32_t W, uint32_t H, uint32_t w, uint32_t h) {
  const double bw = std::max<uint32_t>(w, 1), bh = std::max<uint32_t>(h, 1);
  // 1920x1080 in a 640x640 box scales by 1/3 to 640x360; the 1.0 stops enlarging, so a small
  // picture keeps its size.
  const double s = std::min({bw / W, bh / H, 1.0});
  return {rounded_side(W * s), rounded_side(H * s)};
}

void scale_picture(const larkspool::DecodedPicture& picture, uint32_t w, uint32_t h, std::string& out) {
  std::vector<uint8_t> rgb;
  larkspool::yuv420_to_rgb(picture, rgb);
  const uint32_t W = picture.width, H = picture.height;
  out.reserve(out.size() + uint64_t(w) * h * 4);
  // Blending reads two pixels along each axis, so below half size it would skip source pixels;
  // averaging reads them all. A ratio of exactly 2.0 still blends.
  if (float(W) / float(w) > 2.0f || float(H) / float(h) > 2.0f) area_average(rgb, W, H, w, h, out);
  else bilinear(rgb, W, H, w, h, out);
}

}  // namespace larkspool::desktop
