#pragma once
// An annotations file ("larkspool-annotations", version 1): its top level, its source and
// transcript, and the one check every annotations file passes before it is used. The check
// refuses, in one sentence for the user, a file of another format or version, one larger
// than the limits (limits.h; tested on the parsed value before any record is built) and one
// whose records do not read; otherwise it hands over the whole record.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/annotations/items.h"
#include "core/json.h"

namespace larkspool {

inline constexpr std::string_view annotations_format = "larkspool-annotations";
inline constexpr uint32_t annotations_version = 1;

// The VOD a file describes; texts as written.
struct Source {
  std::string platform;
  std::string id;
  std::optional<std::string> channel;
  std::optional<std::string> title;
  double duration = 0;  // seconds
  std::optional<std::string> recorded_at;
  bool operator==(const Source&) const = default;
};

struct Transcript {
  std::vector<AnnotatedSegment> segments;
  bool operator==(const Transcript&) const = default;
};

struct AnnotationsFile {
  std::string format{annotations_format};
  uint32_t version = annotations_version;
  Source source;
  std::optional<Json> produced;  // as it stood in the file; null is none
  Transcript transcript;
  std::vector<AnnotatedChapter> chapters;
  std::vector<Highlight> highlights;
  std::vector<CastMember> cast;
  std::vector<Activity> activity;
  std::vector<Pov> povs;
  std::vector<std::string> contexts;
  bool operator==(const AnnotationsFile&) const = default;
};

// The text of an annotations file as a value: a repeated key keeps its last value and
// members sort by key. A JsonError (with its position) when it is not JSON.
Json parse_annotations_json(std::string_view text);

// Checks the value (format, version, counts, counts per item, text lengths, then the
// records) and reads it. An Error whose message is the sentence for the user otherwise. The
// value is taken over and released as it is read.
AnnotationsFile check_annotations_file(Json value);

// An annotations file's text read and checked as check_annotations_file does, its lines handed
// over one at a time as they are parsed, so the file is never held parsed whole: "This isn't a
// Larkspool annotations file: it isn't JSON." when it is no JSON at all, else the check's own
// refusals.
AnnotationsFile read_annotations_text(std::string_view text);

// The `source` member, an object or a positional array; a JsonError with the reader's text.
Source read_annotations_source(const Json& v);

// 2000 as "2,000".
std::string group_digits(uint64_t n);

// Whether a text or an object key anywhere in the value holds more than 10,000 characters.
bool has_overlong_text(const Json& v);

}  // namespace larkspool
