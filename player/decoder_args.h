#pragma once
// The ffmpeg command lines of the player's decoders, built by pure functions so every word is
// tested without running anything. The spawn (decoder.h) only adds the child and its reader.
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "core/process/spawn.h"
#include "player/picture.h"

namespace larkspool {

struct PictureSize {
  uint32_t width = 0, height = 0;
  bool operator==(const PictureSize&) const = default;
};

// Pictures stay within 4096 on each side: larger ones are scaled down to even sizes.
PictureSize decoder_output_size(uint32_t width, uint32_t height);

// "atempo=..." entries for a speed other than 1 (each at least 0.5); empty for 1.
std::string tempo_chain(double speed);

// The picture decoder: ffmpeg with the input guards, from source time `x`, at the facts'
// rate, as yuv420p on standard output.
Command video_decoder_command(const std::filesystem::path& ffmpeg, const std::filesystem::path& media,
                              const MediaFacts& facts, double x);

// The sound decoder: stereo s16le at `rate`, from source time `x`, at `speed`.
Command audio_decoder_command(const std::filesystem::path& ffmpeg, const std::filesystem::path& media, uint32_t rate,
                              double x, double speed);

}  // namespace larkspool
