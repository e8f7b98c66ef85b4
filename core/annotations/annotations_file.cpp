#include "core/annotations/annotations_file.h"

#include <algorithm>

#include "core/annotations/limits.h"
#include "core/annotations/messages.h"
#include "core/text.h"

namespace larkspool {

namespace texts = annotations_texts;
namespace limits = annotations_limits;

namespace {

using Presence = RecordReader::Presence;
const JsonReader plain;

[[noreturn]] void refuse(std::string_view sentence, std::string_view what) {
  throw Error(fill_text(sentence, {what}));
}

// The list a limit counts: the member, or in a record written as an array the element at
// the member's place, so the positional form is bounded too.
const Json* list_at(const Json& record, std::string_view key, size_t position) {
  const Json* v = nullptr;
  if (record.is_object()) {
    auto it = record.find(key);
    if (it != record.end()) v = &*it;
  } else if (record.is_array() && position < record.size()) {
    v = &record[position];
  }
  return v && v->is_array() ? v : nullptr;
}

const Json* segments_of(const Json& root) {
  auto transcript = root.find("transcript");
  return transcript == root.end() ? nullptr : list_at(*transcript, "segments", 0);
}

// Where each per-item limit's list sits in the positional form of its element.
constexpr size_t item_positions[] = {3, 5, 1};  // words, cast, aliases

void check_counts(const Json& root) {
  for (const auto& limit : limits::lists) {
    const Json* list = limit.pointer == "/transcript/segments" ? segments_of(root) : json_at(root, limit.pointer);
    if (list && list->is_array() && list->size() > limit.most)
      refuse(texts::annotations_too_big, fill_text(texts::has_more_than, {group_digits(limit.most), limit.noun}));
  }
  for (size_t k = 0; k < std::size(limits::items); ++k) {
    const auto& limit = limits::items[k];
    const Json* list = limit.list == "/transcript/segments" ? segments_of(root) : json_at(root, limit.list);
    if (!list || !list->is_array()) continue;
    const std::string_view key = limit.pointer.substr(1);
    for (const Json& element : *list) {
      const Json* inner = list_at(element, key, item_positions[k]);
      if (inner && inner->size() > limit.most)
        refuse(texts::annotations_too_big, fill_text(limit.message, {group_digits(limit.most)}));
    }
  }
}

bool overlong(std::string_view text) {
  if (text.size() <= limits::text_characters) return false;
  size_t characters = 0;
  for (char c : text) characters += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  return characters > limits::text_characters;
}

Transcript read_transcript(const Json& v) {
  RecordReader rec(plain, v, "struct Transcript", {{"segments", Presence::required}});
  Transcript t;
  for (const auto& [k, m] : rec.present()) t.segments = read_segment_list(*m);
  rec.finish();
  return t;
}

// The top level's fields; the required ones are checked in this order.
enum Member { format, version, source, produced, transcript, chapters, highlights, cast, activity, povs, contexts };
constexpr std::string_view member_keys[] = {"format", "version", "source", "produced", "transcript", "chapters",
                                            "highlights", "cast", "activity", "povs", "contexts"};
constexpr Member required_members[] = {format, version, source, transcript, chapters, highlights, cast, activity};

AnnotationsFile read_members(Json& root) {
  std::vector<std::pair<std::string_view, Json*>> members;
  for (auto it = root.begin(); it != root.end(); ++it) members.emplace_back(it.key(), &*it);
  std::stable_sort(members.begin(), members.end(), [](auto& a, auto& b) { return a.first < b.first; });

  AnnotationsFile f;
  bool seen[std::size(member_keys)] = {};
  for (auto& [key, value] : members) {
    auto known = std::find(std::begin(member_keys), std::end(member_keys), key);
    if (known == std::end(member_keys)) continue;
    const auto m = Member(known - std::begin(member_keys));
    seen[m] = true;
    Json& v = *value;
    switch (m) {
      case format: f.format = plain.string(v); break;
      case version: f.version = uint32_t(plain.u64(v)); break;  // 1, checked before
      case source: f.source = read_annotations_source(v); break;
      case produced:
        if (!v.is_null()) f.produced = std::move(v);
        break;
      case transcript: f.transcript = read_transcript(v); break;
      case chapters: f.chapters = read_chapter_list(v); break;
      case highlights: f.highlights = read_highlight_list(v); break;
      case cast: f.cast = read_cast_list(v); break;
      case activity: f.activity = read_activity_list(v); break;
      case povs: f.povs = read_pov_list(v); break;
      case contexts: f.contexts = read_context_list(v); break;
    }
    v = nullptr;  // read: its value is not needed any more
  }
  for (Member m : required_members)
    if (!seen[m]) plain.fail(root, fill_text(texts::missing_field, {member_keys[m]}));
  return f;
}

}  // namespace

Json parse_annotations_json(std::string_view text) { return parse_json_value(text, RepeatedKeys::last_wins); }

std::string group_digits(uint64_t n) {
  const std::string digits = std::to_string(n);
  std::string out;
  for (size_t k = 0; k < digits.size(); ++k) {
    if (k > 0 && (digits.size() - k) % 3 == 0) out += ',';
    out += digits[k];
  }
  return out;
}

bool has_overlong_text(const Json& v) {
  if (v.is_string()) return overlong(v.get_ref<const std::string&>());
  if (v.is_object()) {
    for (auto it = v.begin(); it != v.end(); ++it)
      if (overlong(it.key()) || has_overlong_text(*it)) return true;
  } else if (v.is_array()) {
    for (const Json& e : v)
      if (has_overlong_text(e)) return true;
  }
  return false;
}

Source read_annotations_source(const Json& v) {
  RecordReader rec(plain, v, "struct Source",
                   {{"platform", Presence::required}, {"id", Presence::required}, {"channel", Presence::in_arrays},
                    {"title", Presence::in_arrays}, {"duration", Presence::required},
                    {"recorded_at", Presence::optional}});
  Source s;
  for (const auto& [k, m] : rec.present()) {
    switch (k) {
      case 0: s.platform = plain.string(*m); break;
      case 1: s.id = plain.string(*m); break;
      case 2: s.channel = plain.opt_string(m); break;
      case 3: s.title = plain.opt_string(m); break;
      case 4: s.duration = plain.f64(*m); break;
      default: s.recorded_at = plain.opt_string(m);
    }
  }
  rec.finish();
  return s;
}

AnnotationsFile check_annotations_file(Json value) {
  const Json* format_member = nullptr;
  if (value.is_object())
    if (auto it = value.find("format"); it != value.end()) format_member = &*it;
  if (!format_member || !format_member->is_string() ||
      format_member->get_ref<const std::string&>() != annotations_format)
    refuse(texts::not_annotations,
           fill_text(texts::format_is, {format_member ? write_json(*format_member) : "null"}));

  auto version_member = value.find("version");
  if (version_member == value.end())
    refuse(texts::not_annotations, fill_text(texts::version_isnt, {"none", "1"}));
  if (!version_member->is_number_integer() || version_member->get<int64_t>() != annotations_version)
    refuse(texts::not_annotations, fill_text(texts::version_isnt, {write_json(*version_member), "1"}));

  check_counts(value);
  if (has_overlong_text(value))
    refuse(texts::annotations_too_big, fill_text(texts::text_longer_than, {group_digits(limits::text_characters)}));

  try {
    return read_members(value);
  } catch (const JsonError& e) {
    refuse(texts::not_annotations, e.message());
  }
}

}  // namespace larkspool
