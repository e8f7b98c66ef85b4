#pragma once
// Pictures made smaller for the page: the box a picture fits into (never enlarged, each side
// at least 1) and its resampling, an area average when it shrinks more than twice, else
// bilinear, written as RGBA with alpha 255.
#include <cstdint>
#include <string>
#include <utility>

#include "player/picture.h"

namespace larkspool::desktop {

// The size of a W x H picture fitted into w x h (0 counts as 1).
std::pair<uint32_t, uint32_t> fit_picture(uint32_t W, uint32_t H, uint32_t w, uint32_t h);

// Appends w x h x 4 bytes: the picture converted to RGB and resampled.
void scale_picture(const larkspool::DecodedPicture& picture, uint32_t w, uint32_t h, std::string& out);

}  // namespace larkspool::desktop
