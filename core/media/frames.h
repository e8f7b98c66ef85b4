#pragma once
// Single pictures of media files: one frame as JPEG bytes for the interface, and the first
// frame of a rendered clip as its PNG thumbnail. Both are short ffmpeg runs with the input
// guards that end when ffmpeg exits, or at their time limit with its group killed.
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>

#include "core/clock.h"

namespace larkspool {

// The picture at `seconds` (negative counts as 0), scaled to `width` pixels wide, as JPEG.
// The input is a file or a loopback media URL. Errors: "run ffmpeg" when it cannot be
// started, else "ffmpeg couldn't read a frame: {its errors}" for a failed run, no picture, a
// picture past the output cap or a run past the time limit.
std::string frame_to_jpeg(const std::filesystem::path& ffmpeg, const std::filesystem::path& input, uint32_t width,
                          double seconds, const Clock& clock = *system_clock());

// The first frame of `input` as a PNG 160 pixels wide at `output` (its folders made first;
// an existing file is replaced). ffmpeg's errors go to this program's standard error.
void clip_thumbnail(const std::filesystem::path& ffmpeg, const std::filesystem::path& input,
                    const std::filesystem::path& output, const Clock& clock = *system_clock());

// How long a picture run may take, and how much of its output is kept.
inline constexpr std::chrono::seconds picture_time_limit{60};
inline constexpr size_t picture_output_cap = 32 << 20;

}  // namespace larkspool
