#pragma once
// Media facts for the rest of the program, read by ffmpeg, which is the one tool that opens
// media files. The folder exists so that every such run is confined the same way: what it
// guarantees is that each media-reading ffmpeg run gets the input guards (only the listed
// formats and decoders, only files or the program's own loopback URLs), no standard input,
// a time limit and an output cap; the dump it prints is read by pure functions, so those are
// tested on text alone.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "core/clock.h"
#include "core/process/spawn.h"

namespace larkspool {

inline constexpr std::string_view INPUT_FORMATS =
    "mov,mp4,m4a,3gp,3g2,mj2,matroska,webm,avi,mpegts,flv,mp3,aac,wav,flac,ogg";
inline constexpr std::string_view AUDIO_DECODERS =
    "aac,aac_fixed,aac_latm,mp3,mp3float,mp2,mp2float,mp1,mp1float,opus,libopus,vorbis,"
    "libvorbis,flac,alac,ac3,ac3_fixed,eac3,dca,truehd,mlp,pcm_s16le,pcm_s16be,pcm_s24le,"
    "pcm_s24be,pcm_s32le,pcm_s32be,pcm_f32le,pcm_f32be,pcm_f64le,pcm_u8,pcm_alaw,pcm_mulaw";
inline constexpr std::string_view VIDEO_DECODERS =
    "h264,hevc,vp8,libvpx,vp9,libvpx-vp9,av1,libdav1d,libaom-av1,mpeg4,msmpeg4v3,msmpeg4v2,"
    "mpeg2video,mpeg1video,mjpeg,png,theora,vc1,wmv3,prores,dnxhd";
// The decoder list of a run that decodes pictures: the audio list, ",", the video list.
std::string picture_decoders();

// The six guard arguments, right after the program name: formats, decoders, protocols
// ("http,tcp" for the program's own loopback media URLs, else "file").
void add_input_guards(Command& cmd, std::string_view decoders, const std::filesystem::path& input);
// The same guards with the protocol list "file" whatever the input, for runs that never
// open the loopback media server.
void add_file_input_guards(Command& cmd, std::string_view decoders);

enum class ColorMatrix { unknown, bt709, bt2020 };

struct VideoProbe {
  double frame_rate = 30.0;
  uint32_t width = 0, height = 0;
  bool full_range = false;
  ColorMatrix matrix = ColorMatrix::unknown;
};

struct MediaProbe {
  std::optional<double> duration;
  std::optional<VideoProbe> video;
  bool has_audio = false;
};

struct ProbeText {
  std::optional<double> duration;
  bool has_audio = false;
  bool has_video = false;
};

struct Streams {
  std::optional<std::string> video, audio;
};

// A probe that takes longer than this, or prints more, is cut off: a stalled input or a
// child that keeps writing must not hold a worker thread or the memory.
struct ProbeLimits {
  std::chrono::milliseconds time_limit{60'000};
  size_t max_output = 4 << 20;
};

// Errors: ffmpeg cannot be started, or gave no answer within the time limit (context
// "run ffmpeg"). An unreadable or non-media input gives an empty probe.
// The time limit runs on `clock`.
MediaProbe probe_media(const std::filesystem::path& ffmpeg, const std::filesystem::path& input,
                       const ProbeLimits& limits = {}, const Clock& clock = *system_clock());
// The video's frames per second from the file's stream dump (file inputs only, the audio
// decoders alone: nothing is decoded); none without a video stream or a rate.
std::optional<double> probe_frame_rate(const std::filesystem::path& ffmpeg, const std::filesystem::path& input,
                                       const ProbeLimits& limits = {}, const Clock& clock = *system_clock());
Streams probe_codecs(const std::filesystem::path& ffmpeg, const std::filesystem::path& input,
                     const ProbeLimits& limits = {}, const Clock& clock = *system_clock());

// Pure readers of a stream dump (ffmpeg's standard error, already UTF-8).
MediaProbe read_media_probe(std::string_view dump);
ProbeText read_probe_text(std::string_view dump);
Streams read_codecs(std::string_view dump);
std::optional<double> frame_rate_from_probe(std::string_view dump);

// Both paths resolve (links followed) to the same canonical path; false when either fails.
bool same_file(const std::filesystem::path& a, const std::filesystem::path& b);
// The path is the tool folder's "ffmpeg", compared component by component without the disk.
bool is_managed_ffmpeg(const std::filesystem::path& tool_folder, const std::filesystem::path& ffmpeg);

}  // namespace larkspool
