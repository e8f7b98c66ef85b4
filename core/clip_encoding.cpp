/*
 * Converts a ClipEncoding to and from its compact JSON text and picks the default codec and
 * quality. Writers and readers share two word tables indexed by enum value, so both directions
 * agree on the spelling. Reading a render row first compares the text with every spelling the
 * writer can produce and parses only when none matches.
 */
#include "core/clip_encoding.h"

#include "core/json.h"

#include <utility>
#include <vector>

namespace larkspool {
namespace {

// The order must follow ClipCodec and the table below ClipQuality, because values are cast to
// indexes and back. A new enum value needs its word at the same position.
constexpr std::string_view codec_words[] = {"h264", "h265", "dnxhr", "prores"};
constexpr std::string_view quality_words[] = {"proxy", "standard", "high"};

template <class E, size_t N>
E word_of(const JsonReader& r, const Json& v, const std::string_view (&words)[N]) {
  std::string s = r.string(v);
  for (size_t i = 0; i < N; ++i)
    if (s == words[i]) return static_cast<E>(i);
  std::string expected;
  for (size_t i = 0; i < N; ++i) {
    // Joins the choices as "`proxy`, `standard` or `high`": a comma between words, but "or" before
    // the last.
    if (i) expected += i + 1 == N ? " or " : ", ";
    expected += "`" + std::string(words[i]) + "`";
  }
  r.fail(v, "unknown variant `" + s + "`, expected " + expected);
}

}  // namespace

bool is_editing_codec(ClipCodec codec) { return codec == ClipCodec::Dnxhr || codec == ClipCodec::Prores; }

ClipCodec default_clip_codec(bool mov) { return mov ? ClipCodec::Dnxhr : ClipCodec::H264; }

ClipQuality default_clip_quality(ClipCodec codec) {
  return codec == ClipCodec::Dnxhr ? ClipQuality::Proxy : ClipQuality::Standard;
}

ClipEncoding default_clip_encoding(bool mov) {
  ClipCodec codec = default_clip_codec(mov);
  return {codec, default_clip_quality(codec)};
}

Json clip_encoding_json(const ClipEncoding& e) {
  Json j = Json::object();
  j["codec"] = std::string(codec_words[static_cast<size_t>(e.codec)]);
  j["quality"] = std::string(quality_words[static_cast<size_t>(e.quality)]);
  return j;
}

char* write_clip_encoding(char* at, const ClipEncoding& e) {
  JsonRecordWriter r(at);
  r.text("codec", codec_words[static_cast<size_t>(e.codec)])
      .text("quality", quality_words[static_cast<size_t>(e.quality)]);
  return r.close();
}

void write_clip_encoding(JsonWriter& w, const ClipEncoding& e) {
  // The longest pair, prores with standard, takes 39 bytes; longer words or another member must
  // still fit kClipEncodingRoom.
  w.direct(kClipEncodingRoom, [&](char* at) { return write_clip_encoding(at, e); });
}

std::string write_clip_encoding(const ClipEncoding& e) {
  JsonWriter w;
  write_clip_encoding(w, e);
  return w.take();
}

ClipEncoding read_clip_encoding(std::string_view text) {
  JsonDoc doc = parse_json(text);
  JsonReader r(&doc);
  const Json& v = doc.root;
  StructReader s(r, v, "struct ClipEncoding", {"codec", "quality"});
  ClipEncoding e;
  // The codec is read first, so when both words are unknown the error names the codec.
  e.codec = word_of<ClipCodec>(r, s.require("codec"), codec_words);
  e.quality = word_of<ClipQuality>(r, s.require("quality"), quality_words);
  return e;
}

std::optional<ClipEncoding> read_render_encoding(std::optional<std::string_view> text) {
  if (!text) return std::nullopt;
  // Every stored encoding is written as write_clip_encoding spells it: known without parsing.
  static const std::vector<std::pair<std::string, ClipEncoding>> written = [] {
    std::vector<std::pair<std::string, ClipEncoding>> all;
    for (size_t c = 0; c < std::size(codec_words); ++c)
      for (size_t q = 0; q < std::size(quality_words); ++q) {
        ClipEncoding e{static_cast<ClipCodec>(c), static_cast<ClipQuality>(q)};
        all.emplace_back(write_clip_encoding(e), e);
      }
    return all;
  }();
  for (const auto& [spelled, e] : written)
    if (*text == spelled) return e;
  try {
    // Reached by text that differs from the writer's, such as one with spaces or with the quality
    // first.
    return read_clip_encoding(*text);
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

}  // namespace larkspool
