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

// The transcript's lines of a text read with them handed over: what the checks need of them,
// and the records read from them, up to the first that fails to read. Counts only once there
// are more than the file may hold, since it will be refused.
struct StreamedLines {
  size_t count = 0;
  bool too_many_words = false;
  bool overlong = false;
  std::vector<AnnotatedSegment> read;
  std::exception_ptr failed;
};

[[noreturn]] void refuse(std::string_view sentence, std::string_view what) { throw Error(fill_text(sentence, {what})); }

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

bool too_many_in(const Json& element, size_t k) {
  const Json* inner = list_at(element, limits::items[k].pointer.substr(1), item_positions[k]);
  return inner && inner->size() > limits::items[k].most;
}

// `lines`: the transcript's lines as they were handed over, when they were (the value then
// holds an empty list in their place).
void check_counts(const Json& root, const StreamedLines* lines) {
  for (const auto& limit : limits::lists) {
    const bool transcript = limit.pointer == "/transcript/segments";
    const Json* list = transcript ? segments_of(root) : json_at(root, limit.pointer);
    if (!list || !list->is_array()) continue;
    const size_t size = transcript && lines ? lines->count : list->size();
    if (size > limit.most)
      refuse(texts::annotations_too_big, fill_text(texts::has_more_than, {group_digits(limit.most), limit.noun}));
  }
  for (size_t k = 0; k < std::size(limits::items); ++k) {
    const auto& limit = limits::items[k];
    const bool transcript = limit.list == "/transcript/segments";
    const Json* list = transcript ? segments_of(root) : json_at(root, limit.list);
    if (!list || !list->is_array()) continue;
    bool over = transcript && lines && lines->too_many_words;
    for (const Json& element : *list) over = over || too_many_in(element, k);
    if (over) refuse(texts::annotations_too_big, fill_text(limit.message, {group_digits(limit.most)}));
  }
}

bool overlong(std::string_view text) {
  if (text.size() <= limits::text_characters) return false;
  size_t characters = 0;
  for (char c : text) characters += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  return characters > limits::text_characters;
}

Transcript read_transcript(const Json& v, StreamedLines* lines) {
  RecordReader rec(plain_reader, v, "struct Transcript", {{"segments", Presence::required}});
  Transcript t;
  for (const auto& [k, m] : rec.present()) {
    if (lines && m->is_array()) {
      if (lines->failed) std::rethrow_exception(lines->failed);
      t.segments = std::move(lines->read);
    } else {
      t.segments = read_segment_list(*m);
    }
  }
  rec.finish();
  return t;
}

// The top level's fields; the required ones are checked in this order.
enum Member { format, version, source, produced, transcript, chapters, highlights, cast, activity, povs, contexts };
constexpr std::string_view member_keys[] = {"format",     "version", "source",   "produced", "transcript", "chapters",
                                            "highlights", "cast",    "activity", "povs",     "contexts"};
constexpr Member required_members[] = {format, version, source, transcript, chapters, highlights, cast, activity};

AnnotationsFile read_members(Json& root, StreamedLines* lines) {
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
      case format:
        f.format = plain_reader.string(v);
        break;
      case version:
        f.version = uint32_t(plain_reader.u64(v));
        break;  // 1, checked before
      case source:
        f.source = read_annotations_source(v);
        break;
      case produced:
        if (!v.is_null()) f.produced = std::move(v);
        break;
      case transcript:
        f.transcript = read_transcript(v, lines);
        break;
      case chapters:
        f.chapters = read_chapter_list(v);
        break;
      case highlights:
        f.highlights = read_highlight_list(v);
        break;
      case cast:
        f.cast = read_cast_list(v);
        break;
      case activity:
        f.activity = read_activity_list(v);
        break;
      case povs:
        f.povs = read_pov_list(v);
        break;
      case contexts:
        f.contexts = read_context_list(v);
        break;
    }
    v = nullptr;  // read: its value is not needed any more
  }
  for (Member m : required_members)
    if (!seen[m]) plain_reader.fail(root, fill_text(texts::missing_field, {member_keys[m]}));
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
  RecordReader rec(plain_reader, v, "struct Source",
                   {{"platform", Presence::required},
                    {"id", Presence::required},
                    {"channel", Presence::in_arrays},
                    {"title", Presence::in_arrays},
                    {"duration", Presence::required},
                    {"recorded_at", Presence::optional}});
  Source s;
  for (const auto& [k, m] : rec.present()) {
    switch (k) {
      case 0:
        s.platform = plain_reader.string(*m);
        break;
      case 1:
        s.id = plain_reader.string(*m);
        break;
      case 2:
        s.channel = plain_reader.opt_string(m);
        break;
      case 3:
        s.title = plain_reader.opt_string(m);
        break;
      case 4:
        s.duration = plain_reader.f64(*m);
        break;
      default:
        s.recorded_at = plain_reader.opt_string(m);
    }
  }
  rec.finish();
  return s;
}

namespace {

// A value as the refusals show it: every object's members in key order, as the read path
// keeps them, so the text does not depend on the order a file wrote them in.
Json in_key_order(const Json& v) {
  if (v.is_array()) {
    Json out = Json::array();
    for (const Json& e : v) out.push_back(in_key_order(e));
    return out;
  }
  if (!v.is_object()) return v;
  Json out = Json::object();
  for (const auto& [key, member] : members_in_key_order(v)) out[std::string(key)] = in_key_order(*member);
  return out;
}

AnnotationsFile check_value(Json& value, StreamedLines* lines) {
  const Json* format_member = nullptr;
  if (value.is_object())
    if (auto it = value.find("format"); it != value.end()) format_member = &*it;
  if (!format_member || !format_member->is_string() ||
      format_member->get_ref<const std::string&>() != annotations_format)
    refuse(texts::not_annotations,
           fill_text(texts::format_is, {format_member ? write_json(in_key_order(*format_member)) : "null"}));

  auto version_member = value.find("version");
  if (version_member == value.end()) refuse(texts::not_annotations, fill_text(texts::version_isnt, {"none", "1"}));
  if (!version_member->is_number_integer() || version_member->get<int64_t>() != annotations_version)
    refuse(texts::not_annotations, fill_text(texts::version_isnt, {write_json(in_key_order(*version_member)), "1"}));

  check_counts(value, lines);
  if ((lines && segments_of(value) && lines->overlong) || has_overlong_text(value))
    refuse(texts::annotations_too_big, fill_text(texts::text_longer_than, {group_digits(limits::text_characters)}));

  try {
    return read_members(value, lines);
  } catch (const JsonError& e) {
    refuse(texts::not_annotations, e.message());
  }
}

// The transcript's list of lines: {"transcript": {"segments": [...]}}, or the transcript
// written as an array with the list first.
bool is_lines_path(std::span<const JsonPathStep> path) {
  return path.size() == 2 && path[0].in_object && path[0].key == "transcript" &&
         (path[1].in_object ? path[1].key == "segments" : path[1].index == 0);
}

}  // namespace

AnnotationsFile check_annotations_file(Json value) { return check_value(value, nullptr); }

AnnotationsFile read_annotations_text(std::string_view text) {
  StreamedLines lines;
  JsonHandOver hand_over{is_lines_path, [&] { lines = StreamedLines{}; },
                         [&](Json&& line) {
                           ++lines.count;
                           if (lines.count > limits::lists[0].most) return;
                           lines.too_many_words = lines.too_many_words || too_many_in(line, 0);
                           lines.overlong = lines.overlong || has_overlong_text(line);
                           if (lines.failed) return;
                           try {
                             lines.read.push_back(read_segment(line));
                           } catch (...) {
                             lines.failed = std::current_exception();
                           }
                         }};
  Json value;
  try {
    value = parse_json_value(text, RepeatedKeys::last_wins, hand_over);
  } catch (const JsonError&) {
    refuse(texts::not_annotations, texts::not_json);
  }
  return check_value(value, &lines);
}

}  // namespace larkspool
