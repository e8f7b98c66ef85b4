/*
 * Turns planar 4:2:0 pictures into packed RGB with integer arithmetic in 16.16 fixed point. The
 * matrix and range pick one set of coefficients per picture; chroma is then worked out once per
 * pair of rows, and each pixel adds only its luma before the sum is cut to a byte.
 */
#include "player/yuv.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace larkspool {

namespace {
int32_t fixed(double v) {
  // The product is held in single precision, so a value near 117489 is kept to 1/128 before
  // rounding.
  const float scaled = float(v) * 65536.0f;
  const double r = std::round(double(scaled));  // halves away from zero
  if (r >= double(std::numeric_limits<int32_t>::max())) return std::numeric_limits<int32_t>::max();
  if (r <= double(std::numeric_limits<int32_t>::min())) return std::numeric_limits<int32_t>::min();
  return int32_t(r);
}

// The shift rounds down; the half that makes it round to nearest is already in the chroma sums.
uint8_t channel(int32_t v) { return uint8_t(std::clamp(v >> 16, 0, 255)); }
}  // namespace

YuvCoefficients yuv_coefficients(uint8_t matrix, bool full_range) {
  const double kr = matrix == 1 ? 0.2126 : matrix == 2 ? 0.2627 : 0.299;
  const double kb = matrix == 1 ? 0.0722 : matrix == 2 ? 0.0593 : 0.114;
  const double c = full_range ? 1.0 : 1.1383928571428572;                                     // 255/224
  const double o = full_range ? 0.0 : -0.0730593607305936;                                    // -16/219
  const double kg = 1 - kr - kb, a = 2 * (1 - kr), b = 2 * (1 - kb), h = 0.5019607843137255;  // 128/255
  YuvCoefficients k;
  k.y = full_range ? 65536 : 76309;  // 255/219 in 16.16 for the studio range
  k.r_v = fixed(c * a);
  k.g_u = fixed(c * (-kb * b / kg));
  k.g_v = fixed(c * (-kr * a / kg));
  k.b_u = fixed(c * b);
  // Offsets are for samples scaled to 0..1, hence the factor 255 where they are used.
  k.r_0 = fixed(o - a * c * h);
  k.g_0 = fixed(o - (-kb * b / kg - kr * a / kg) * c * h);
  k.b_0 = fixed(o - b * c * h);
  return k;
}

void yuv420_to_rgb(const DecodedPicture& p, std::vector<uint8_t>& out) {
  // Chroma sizes round up: a width of 3 has two chroma columns, the second serving pixel 2 alone.
  const uint32_t w = p.width, h = p.height, cw = w - w / 2, ch = h - h / 2;
  out.resize(size_t(w) * h * 3);
  // With too little data the buffer has its new size but no pixel is converted.
  if (p.data.size() < yuv420_size(w, h)) return;
  const YuvCoefficients k = yuv_coefficients(p.matrix, p.full_range != 0);
  const uint8_t* y_plane = p.data.data();
  const uint8_t* u_plane = y_plane + size_t(w) * h;
  const uint8_t* v_plane = u_plane + size_t(cw) * ch;
  std::vector<int32_t> r(cw), g(cw), b(cw);
  uint8_t* o = out.data();
  for (uint32_t row = 0; row < h; ++row) {
    if (row % 2 == 0) {
      const uint8_t* u = u_plane + size_t(row / 2) * cw;
      const uint8_t* v = v_plane + size_t(row / 2) * cw;
      for (uint32_t i = 0; i < cw; ++i) {
        // Studio black in BT.709, red: 255 * -63763 + 32768 + 128 * 117489 = -1188205; luma 16 *
        // 76309 brings it to 32739, which shifts to 0.
        r[i] = 255 * k.r_0 + 32768 + v[i] * k.r_v;
        g[i] = 255 * k.g_0 + 32768 + u[i] * k.g_u + v[i] * k.g_v;
        b[i] = 255 * k.b_0 + 32768 + u[i] * k.b_u;
      }
    }
    const uint8_t* y = y_plane + size_t(row) * w;
    for (uint32_t x = 0; x < w; ++x) {
      const int32_t luma = y[x] * k.y;
      *o++ = channel(r[x / 2] + luma);
      *o++ = channel(g[x / 2] + luma);
      *o++ = channel(b[x / 2] + luma);
    }
  }
}

}  // namespace larkspool
