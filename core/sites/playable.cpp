/*
 * Decides which codec combinations count as playable and turns that list into yt-dlp format
 * selectors. The two name tables drive everything: their names are used in the saved JSON and to
 * judge streams, their patterns in the selectors. A Playable comes from the file or the default,
 * is_playable judges finished streams by it, and ytdlp_format_selector asks for matching formats
 * first. Each selector built here gets the protocol filter on every format it names.
 */
#include "core/sites/playable.h"

#include <algorithm>
#include <array>
#include <optional>

#include "core/error.h"
#include "core/files.h"
#include "core/json.h"

namespace larkspool {

namespace {

// `name` is compared whole, while `pattern` is a regular expression for yt-dlp's codec strings,
// which often carry a profile: "avc1.64001f" matches "^(avc1|avc3|h264)".
struct VideoName {
  VideoCodec codec;
  std::string_view name, pattern;
};
struct AudioName {
  AudioCodec codec;
  std::string_view name, pattern;
};

// The rows must stand in the order of the enum's values, because video_name uses the value as the
// index. A new codec needs its row at the matching place; the same holds for audio_names.
constexpr std::array<VideoName, 4> video_names{{
    {VideoCodec::av1, "av1", "^(av01|av1)"},
    {VideoCodec::vp9, "vp9", "^(vp09|vp9)"},
    {VideoCodec::hevc, "hevc", "^(hvc1|hev1|hevc|h265)"},
    {VideoCodec::h264, "h264", "^(avc1|avc3|h264)"},
}};
constexpr std::array<AudioName, 5> audio_names{{
    {AudioCodec::opus, "opus", "^opus"},
    {AudioCodec::aac, "aac", "^(mp4a|aac)"},
    {AudioCodec::mp3, "mp3", "^mp3"},
    {AudioCodec::vorbis, "vorbis", "^vorbis"},
    {AudioCodec::flac, "flac", "^flac"},
}};
// Never playable, only ever excluded.
constexpr std::string_view old_video_pattern = "^(vp8|theora)";

const VideoName& video_name(VideoCodec c) { return video_names[size_t(c)]; }
const AudioName& audio_name(AudioCodec c) { return audio_names[size_t(c)]; }

template <class Names>
auto codec_named(const Names& names, std::string_view name) -> std::optional<decltype(names[0].codec)> {
  for (const auto& n : names)
    if (n.name == name) return n.codec;
  return std::nullopt;
}

// A codec is its name, or an object whose one key is its name with the value null.
template <class Names>
auto read_codec(const Names& names, const Json& v) {
  // Both "h264" and {"h264": null} are read as the same codec.
  std::string name;
  if (v.is_string()) {
    name = v.get<std::string>();
  } else if (v.is_object() && v.size() == 1 && v.begin().value().is_null()) {
    name = v.begin().key();
  } else {
    throw Error("not a codec");
  }
  auto codec = codec_named(names, name);
  if (!codec) {
    std::string expected;
    for (const auto& n : names) expected += (expected.empty() ? "`" : ", `") + std::string(n.name) + "`";
    throw Error("unknown variant `" + name + "`, expected one of " + expected);
  }
  return *codec;
}

const Json& array_value(const Json& v) {
  if (!v.is_array()) throw Error("not a list");
  return v;
}

}  // namespace

// Takes {"video": [["h264","aac"]], "audio": ["aac"]} or the same two lists in an array, video
// first. Other keys are ignored, but one bad entry fails the whole read, so no half-read list
// comes back.
Playable read_playable_json(const Json& root) {
  const Json* video = nullptr;
  const Json* audio = nullptr;
  if (root.is_array()) {
    if (root.size() != 2) throw Error("not two lists");
    video = &root[0];
    audio = &root[1];
  } else if (root.is_object()) {
    if (auto it = root.find("video"); it != root.end()) video = &*it;
    if (auto it = root.find("audio"); it != root.end()) audio = &*it;
    if (!video || !audio) throw Error("missing field");
  } else {
    throw Error("not a record");
  }
  Playable p;
  for (const Json& pair : array_value(*video)) {
    if (!pair.is_array() || pair.size() != 2) throw Error("not a pair");
    p.video.emplace_back(read_codec(video_names, pair[0]), read_codec(audio_names, pair[1]));
  }
  for (const Json& codec : array_value(*audio)) p.audio.push_back(read_codec(audio_names, codec));
  return p;
}

namespace {

void append_all(std::string& out, std::initializer_list<std::string_view> parts) {
  for (std::string_view part : parts) out += part;
}

// yt-dlp tries alternatives joined by "/" in order; each carries the protocol filter.
std::string filtered_alternatives(const std::vector<std::string>& alternatives) {
  // "bv*+ba" and "b" become "bv*F+baF/bF", where F is the filter. Each alternative is filtered
  // before joining because a filter binds only to the format it follows.
  std::string out;
  for (const std::string& a : alternatives) {
    if (!out.empty()) out += '/';
    out += with_protocol_filter(a);
  }
  return out;
}

}  // namespace

Playable default_playable() {
  return Playable{{{VideoCodec::h264, AudioCodec::aac}}, {AudioCodec::aac, AudioCodec::mp3}};
}

Playable load_playable(const std::filesystem::path& file) {
  try {
    auto text = read_file_if_exists(file);
    if (!text) return default_playable();
    return read_playable_json(parse_json(*text).root);
  } catch (const std::exception&) {
    // The reader's own words are never shown: any fault means the default.
    return default_playable();
  }
}

std::string playable_json(const Playable& playable) {
  // Codecs are written as plain names, a form read_codec accepts, so a saved file loads back to
  // the same lists in the same order.
  Json video = Json::array();
  for (auto [v, a] : playable.video) video.push_back(Json::array({video_name(v).name, audio_name(a).name}));
  Json audio = Json::array();
  for (AudioCodec a : playable.audio) audio.push_back(audio_name(a).name);
  Json root = Json::object();
  root["video"] = std::move(video);
  root["audio"] = std::move(audio);
  return write_json(root);
}

void save_playable(const std::filesystem::path& file, const Playable& playable) {
  std::filesystem::path tmp = file;
  // "playable.json" is written by way of "playable.tmp" in the same folder.
  tmp.replace_extension(".tmp");
  write_file_atomic_via(file, playable_json(playable), tmp);
}

bool is_playable(const Playable& playable, const Streams& streams) {
  // A file without audio is never playable, nor is one whose codec isn't in the tables.
  if (!streams.audio) return false;
  auto audio = codec_named(audio_names, *streams.audio);
  if (!audio) return false;
  if (!streams.video) return std::find(playable.audio.begin(), playable.audio.end(), *audio) != playable.audio.end();
  auto video = codec_named(video_names, *streams.video);
  if (!video) return false;
  // With video, the exact pair must be listed. Under the default list, h264 with aac passes and
  // h264 with mp3 doesn't, though mp3 alone does.
  return std::find(playable.video.begin(), playable.video.end(), std::pair{*video, *audio}) != playable.video.end();
}

std::string with_protocol_filter(std::string_view selector) {
  std::string out;
  // Every "+" is taken as a join between two formats, so a selector passed in must not have one
  // inside a pattern. Without a "+" the filter is added once, at the end.
  for (size_t start = 0;;) {
    size_t plus = selector.find('+', start);
    out += selector.substr(start, plus == std::string_view::npos ? selector.npos : plus - start);
    out += protocol_filter;
    if (plus == std::string_view::npos) return out;
    out += '+';
    start = plus + 1;
  }
}

// "w" is the worst format with both video and audio, tried only when the site has no separate
// audio.
std::string audio_only_format() { return with_protocol_filter("ba") + "/" + with_protocol_filter("w"); }

// The alternatives run from best match to last resort, and yt-dlp takes the first that exists, so
// their order is the preference. The default list gives twelve: two for its pair within the
// height, four with looser codecs, two above the height, two for audio alone, then "ba" and "b".
std::string ytdlp_format_selector(const Playable& playable, uint32_t max_height) {
  const std::string h = std::to_string(max_height);
  std::vector<std::string> alternatives;
  auto add = [&](std::initializer_list<std::string_view> parts) {
    std::string a;
    append_all(a, parts);
    alternatives.push_back(std::move(a));
  };
  for (auto [v, a] : playable.video) {
    std::string_view vp = video_name(v).pattern, ap = audio_name(a).pattern;
    // For each pair, separate video and audio are tried before a single file holding both. Pairs
    // are taken in list order, so an earlier one wins.
    add({"bv*[height<=", h, "][vcodec~='", vp, "']+ba[acodec~='", ap, "']"});
    add({"b[height<=", h, "][vcodec~='", vp, "'][acodec~='", ap, "']"});
  }
  // Shuts out the known video codecs that no pair lists; by default av1, vp9 and hevc, plus the
  // old ones. The "?" lets a format through whose codec yt-dlp doesn't know, which a plain test
  // would drop.
  std::string exclusions;
  for (const VideoName& n : video_names) {
    bool listed = std::any_of(playable.video.begin(), playable.video.end(),
                              [&](const auto& pair) { return pair.first == n.codec; });
    if (!listed) append_all(exclusions, {"[vcodec!~=?'", n.pattern, "']"});
  }
  append_all(exclusions, {"[vcodec!~=?'", old_video_pattern, "']"});
  // These four check no audio codec, so the result may still fail is_playable. MP4 files are tried
  // before other containers.
  add({"b[height<=", h, "][ext=mp4]", exclusions});
  add({"bv*[height<=", h, "][ext=mp4]", exclusions, "+ba"});
  add({"b[height<=", h, "][ext!=ogv]", exclusions});
  add({"bv*[height<=", h, "][ext!=ogv]", exclusions, "+ba"});
  // Above the limit the search turns to the worst video, which stays nearest to the wanted height.
  for (auto [v, a] : playable.video) {
    std::string_view vp = video_name(v).pattern, ap = audio_name(a).pattern;
    add({"wv*[height>", h, "][vcodec~='", vp, "']+ba[acodec~='", ap, "']"});
    add({"w[height>", h, "][vcodec~='", vp, "'][acodec~='", ap, "']"});
  }
  // "vcodec=none" keeps these to formats with no picture.
  for (AudioCodec a : playable.audio) add({"ba[vcodec=none][acodec~='", audio_name(a).pattern, "']"});
  add({"ba"});
  add({"b"});
  return filtered_alternatives(alternatives);
}

// The same fallback order without codec tests: within the height, then the smallest above it, then
// audio alone, then anything.
std::string footage_format_selector(uint32_t max_height) {
  const std::string h = std::to_string(max_height);
  return filtered_alternatives({"bv*[height<=" + h + "]+ba", "b[height<=" + h + "]", "wv*[height>" + h + "]+ba",
                                "w[height>" + h + "]", "ba", "b"});
}

}  // namespace larkspool
