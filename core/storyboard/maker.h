#pragma once
// The one ffmpeg run that makes a batch of storyboard pictures: every wanted time is an
// input of its own, seeked inexactly and decoding key frames only, so each gives at most one
// picture, scaled and encoded as JPEG; the pictures leave in input order and are paired with
// the exact times showinfo prints. The run has the input guards, a time limit and an output cap.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/clock.h"
#include "core/process/spawn.h"

namespace larkspool {

struct StoryboardPicture {
  double time = 0;  // of the picture taken, in the media file
  std::string jpeg;
};

// One entry per wanted time, in their order; none where no picture was found. Errors: "run
// {ffmpeg}" when it cannot start, "ffmpeg couldn't read its frames: {last error line}" when
// it fails, "ffmpeg gave {} frames for {} found" when pictures and times don't pair.
std::vector<std::optional<StoryboardPicture>> make_storyboard_frames(const std::filesystem::path& ffmpeg,
                                                                     const std::filesystem::path& video, uint32_t width,
                                                                     uint32_t height, const std::vector<double>& times,
                                                                     const Clock& clock = *system_clock());

// The pieces of that run, pure, for the tests.
bool is_transport_stream(const std::filesystem::path& video);
std::vector<double> storyboard_seeks(const std::vector<double>& times, bool transport_stream);
Command storyboard_frames_command(const std::filesystem::path& ffmpeg, const std::filesystem::path& video,
                                  uint32_t width, uint32_t height, const std::vector<double>& times);
// Per input, the time of its picture read from showinfo's lines (the larger when several).
std::vector<std::optional<double>> showinfo_times(std::string_view err, const std::vector<double>& seeks,
                                                  bool transport_stream);
// The whole JPEG images at the start of the bytes, in order.
std::vector<std::string_view> cut_jpegs(std::string_view bytes);
// The last line that is not blank once trimmed.
std::string_view last_line(std::string_view text);

inline constexpr std::chrono::seconds storyboard_run_limit{120};
inline constexpr size_t storyboard_output_cap = 32 << 20;

}  // namespace larkspool
