#pragma once
// Clip encodings as ffmpeg output arguments, and whether an ffmpeg has the encoders they
// need. The installed ffmpeg's encoder list is read once per file version (size and
// modification time) and shared; a probe that fails is not remembered.
#include <filesystem>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "core/clip_encoding.h"
#include "core/clock.h"

namespace larkspool {

// The output arguments of a clip or edit, container format included; callers place them
// after their inputs, maps and filters and before the output path.
std::vector<std::string_view> encode_args(ClipQuality quality, ClipCodec codec, bool has_video);
// The halves of encode_args after its "-map_metadata -1 -map_chapters -1": the picture's
// encoder with its key frames and tag, and the sound's encoder with the container. A long
// edit's runs encode the picture alone; their join the sound.
std::vector<std::string_view> picture_encode_args(ClipQuality quality, ClipCodec codec);
std::vector<std::string_view> sound_encode_args(ClipCodec codec, bool has_video);

// The format's name shown to the user: "MP4 H.264", "MP4 H.265", "MOV DNxHR", "MOV ProRes".
std::string_view clip_format_name(ClipCodec codec);

// The names of the encoders one ffmpeg offers, sorted, shared read-only.
using EncoderSet = std::shared_ptr<const std::set<std::string, std::less<>>>;

inline constexpr std::chrono::seconds encoder_probe_limit{10};
// The encoders `ffmpeg -hide_banner -encoders` lists; null when unknown (no such file, a
// failed start, a non-zero exit, no list, or no answer within encoder_probe_limit, when its
// group is killed). Concurrent callers for one ffmpeg wait for one probe.
EncoderSet probe_encoders(const std::filesystem::path& ffmpeg, const Clock& clock = *system_clock());
// Reads the list from the output of "-encoders": the second word of every line after the
// first that begins with "------"; none without such a line.
std::optional<std::set<std::string, std::less<>>> read_encoder_list(std::string_view output);

// True when the set lacks the video encoder (with video) or the audio encoder of the codec.
bool encoders_missing(const std::set<std::string, std::less<>>& encoders, ClipCodec codec, bool has_video);

// The sentence refusing `codec` when the ffmpeg at `ffmpeg` lacks one of its encoders,
// naming whose ffmpeg it is (the tool folder's own, or the system's); none when it can make
// it or its encoders are unknown.
std::optional<std::string> clip_format_refusal(const std::filesystem::path& tool_folder,
                                               const std::filesystem::path& ffmpeg, ClipCodec codec, bool has_video,
                                               const Clock& clock = *system_clock());

}  // namespace larkspool
