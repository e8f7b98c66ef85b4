#pragma once
// Which codecs the interface's web view can play (playable.json, written by the interface's
// report), and the yt-dlp format selectors built from that. Every selector made here carries
// the protocol filter on each of its "+"-joined parts, so yt-dlp only fetches over http(s),
// HLS or DASH.
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/json.h"
#include "core/media/probe.h"

namespace larkspool {

enum class VideoCodec { av1, vp9, hevc, h264 };
enum class AudioCodec { opus, aac, mp3, vorbis, flac };

struct Playable {
  std::vector<std::pair<VideoCodec, AudioCodec>> video;  // pairs that play together
  std::vector<AudioCodec> audio;                         // codecs that play without a picture
  bool operator==(const Playable&) const = default;
};

// [(h264, aac)] and [aac, mp3]: what every web view plays.
Playable default_playable();

inline constexpr std::string_view protocol_filter = "[protocol~='^(https?|m3u8(_native)?|http_dash_segments)$']";

// The file's Playable; the default when it is missing, unreadable or invalid. Never fails.
Playable load_playable(const std::filesystem::path& file);
// Either form the file and the interface use: {"video":[[v,a],…],"audio":[a,…]} (other keys
// ignored) or [video, audio]; a codec is its name or {name: null}. Errors name the fault.
Playable read_playable_json(const Json& root);
// The canonical form: {"video":[["h264","aac"]],"audio":["aac","mp3"]}.
std::string playable_json(const Playable& playable);
// Written whole through a sibling temporary.
void save_playable(const std::filesystem::path& file, const Playable& playable);

// A file with these streams plays in the web view.
bool is_playable(const Playable& playable, const Streams& streams);

// The protocol filter after every "+"-joined part.
std::string with_protocol_filter(std::string_view selector);
// Best audio, else the worst file, both filtered.
std::string audio_only_format();
// Playable pairs within the height first, then anything not excluded within it, then playable
// pairs above it, then audio, then anything.
std::string ytdlp_format_selector(const Playable& playable, uint32_t max_height);
// A footage range's selector: the best within the height limit, else the worst above it, else
// audio, else anything.
std::string footage_format_selector(uint32_t max_height);

}  // namespace larkspool
