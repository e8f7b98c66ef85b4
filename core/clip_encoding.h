#pragma once
// The encoding a clip or edit was rendered with, kept as compact JSON in renders.encoding.
#include <optional>
#include <string>
#include <string_view>

#include "core/json.h"

namespace larkspool {

enum class ClipCodec { H264, H265, Dnxhr, Prores };
enum class ClipQuality { Proxy, Standard, High };

struct ClipEncoding {
  ClipCodec codec = ClipCodec::H264;
  ClipQuality quality = ClipQuality::Standard;
  bool operator==(const ClipEncoding&) const = default;
};

// DNxHR and ProRes are the editing codecs: they go in mov files, the others in mp4.
bool is_editing_codec(ClipCodec codec);
// The defaults the settings choose without a choice: dnxhr for mov, h264 otherwise, and
// proxy quality for dnxhr, standard for the others.
ClipCodec default_clip_codec(bool mov);
ClipQuality default_clip_quality(ClipCodec codec);
ClipEncoding default_clip_encoding(bool mov);

// {"codec":…,"quality":…} in that order.
Json clip_encoding_json(const ClipEncoding& e);
std::string write_clip_encoding(const ClipEncoding& e);
// The same text at `at`, which has room for kClipEncodingRoom bytes; answers its end.
inline constexpr size_t kClipEncodingRoom = 48;
char* write_clip_encoding(char* at, const ClipEncoding& e);
void write_clip_encoding(JsonWriter& w, const ClipEncoding& e);
// Reads an object with "codec" and "quality" (any order, other members skipped) or the
// list [codec, quality]. Errors are the JSON reader's.
ClipEncoding read_clip_encoding(std::string_view text);
// A render row's encoding column: anything unreadable gives none.
std::optional<ClipEncoding> read_render_encoding(std::optional<std::string_view> text);

}  // namespace larkspool
