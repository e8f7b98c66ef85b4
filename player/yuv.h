#pragma once
// A decoded picture as packed RGB, for stills and preview pictures handed to the page. Fixed
// point (16.16) as the screen's shader does it, honouring the picture's range and matrix, so
// a still and the screen show the same colours.
#include <cstdint>
#include <vector>

#include "player/picture.h"

namespace larkspool {

struct YuvCoefficients {
  int32_t y, r_v, g_u, g_v, b_u, r_0, g_0, b_0;
  bool operator==(const YuvCoefficients&) const = default;
};
YuvCoefficients yuv_coefficients(uint8_t matrix, bool full_range);

// `out` becomes exactly width * height * 3 bytes: R, G, B, row after row.
void yuv420_to_rgb(const DecodedPicture& picture, std::vector<uint8_t>& out);

}  // namespace larkspool
