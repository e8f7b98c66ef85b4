// Pictures to RGB: the fixed-point coefficients and the studio range's black and white.
#include <gtest/gtest.h>

#include "player/yuv.h"

namespace larkspool {
namespace {

TEST(YuvToRgb, Bt709StudioCoefficientsAreTheFixedPointOnes) {
  EXPECT_EQ(yuv_coefficients(1, false),
            (YuvCoefficients{76309, 117489, -13975, -34925, 138438, -63763, 19758, -74279}));
  EXPECT_EQ(yuv_coefficients(0, true).y, 65536);
}

DecodedPicture flat(uint32_t w, uint32_t h, uint8_t y, uint8_t u, uint8_t v, uint8_t matrix, bool full) {
  DecodedPicture p;
  p.width = w;
  p.height = h;
  p.matrix = matrix;
  p.full_range = full;
  const size_t luma = size_t(w) * h, chroma = size_t(w - w / 2) * (h - h / 2);
  p.data.assign(luma, y);
  p.data.insert(p.data.end(), chroma, u);
  p.data.insert(p.data.end(), chroma, v);
  return p;
}

TEST(YuvToRgb, StudioBlackAndWhiteReachTheEndsOfTheScale) {
  struct Case {
    uint8_t y, u, v, matrix;
    bool full;
    uint8_t rgb[3];
  } cases[] = {
      {16, 128, 128, 1, false, {0, 0, 0}}, {235, 128, 128, 1, false, {255, 255, 255}},
      {16, 128, 128, 0, false, {0, 0, 0}}, {235, 128, 128, 2, false, {255, 255, 255}},
      {0, 128, 128, 1, true, {0, 0, 0}},   {255, 128, 128, 1, true, {255, 255, 255}},
  };
  for (const auto& c : cases) {
    std::vector<uint8_t> out(7, 9);  // a buffer of the wrong size is made right
    yuv420_to_rgb(flat(3, 3, c.y, c.u, c.v, c.matrix, c.full), out);
    ASSERT_EQ(out.size(), 27u);
    for (size_t i = 0; i < out.size(); ++i) EXPECT_EQ(out[i], c.rgb[i % 3]) << int(c.y) << " at " << i;
  }
}

TEST(YuvToRgb, EachPixelTakesTheChromaOfItsTwoByTwoBlock) {
  // 3x2: chroma columns 0 (pixels 0, 1) and 1 (pixel 2); red chroma only in column 1.
  DecodedPicture p = flat(3, 2, 126, 128, 128, 1, false);
  p.data[6 + 2 + 1] = 240;  // V of chroma column 1
  std::vector<uint8_t> out;
  yuv420_to_rgb(p, out);
  EXPECT_EQ(out[0], out[3]) << "pixels 0 and 1 share a block";
  EXPECT_GT(out[6], out[0] + 100) << "pixel 2 is redder";
  EXPECT_EQ(out[6 + 9], out[6]) << "the second row shares the first row's chroma";
}

}  // namespace
}  // namespace larkspool
