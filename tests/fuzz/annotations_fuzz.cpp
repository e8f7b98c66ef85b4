// libFuzzer target: any text given to the annotations file check or the chat file reader is
// read or refused with one sentence, never a crash. The chat reader, which takes its file a
// piece at a time, agrees with a reading of the whole parsed text: the same refusal or the
// same messages, however the bytes are cut. The file check does not depend on the order its
// members are written in, and what it passes is within the limits. Reading the text with its
// lines handed over as they are parsed comes to what the check of the whole value does.
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/annotations/annotations_file.h"
#include "core/annotations/chat_file.h"
#include "core/annotations/limits.h"

using namespace larkspool;

namespace {

void check(bool ok) {
  if (!ok) std::abort();
}

struct Outcome {
  std::string refusal;
  std::vector<ChatMessage> messages;
};

bool same(const ChatMessage& a, const ChatMessage& b) {
  return a.time == b.time && a.author == b.author && a.color == b.color && a.parts == b.parts && a.kind == b.kind &&
         a.amount == b.amount && a.event_time == b.event_time;
}

bool same(const Outcome& a, const Outcome& b) {
  if (a.refusal != b.refusal || a.messages.size() != b.messages.size()) return false;
  for (size_t k = 0; k < a.messages.size(); ++k)
    if (!same(a.messages[k], b.messages[k])) return false;
  return true;
}

// The chat read the plain way: the whole text parsed, then the limits, then the messages.
Outcome whole(std::string_view text) {
  const std::string not_chat = "c.json isn't a chat Larkspool can read: ";
  Outcome out;
  Json v;
  try {
    v = parse_json_value(text, RepeatedKeys::last_wins);
  } catch (const JsonError& e) {
    out.refusal = not_chat + e.message();
    return out;
  }
  if (v.is_array())
    for (const Json& m : v) {
      const Json* parts = m.is_object() && m.contains("parts") ? &m["parts"]
                          : m.is_array() && m.size() > 3       ? &m[3]
                                                               : nullptr;
      if (parts && parts->is_array() && parts->size() > annotations_limits::chat_parts) {
        out.refusal = "This chat file is too big: a message has more than 1,000 parts.";
        return out;
      }
    }
  if (has_overlong_text(v)) {
    out.refusal = "This chat file is too big: a text in it is longer than 10,000 characters.";
    return out;
  }
  try {
    const JsonReader r;
    for (const Json& m : r.array(v)) out.messages.push_back(chat_message_from_json(r, m));
  } catch (const JsonError& e) {
    out.refusal = not_chat + e.message();
    out.messages.clear();
  }
  return out;
}

Outcome streamed(std::string_view text, size_t chunk, bool hand_over) {
  size_t at = 0;
  const ChatBytes next = [&](char* into, size_t n) {
    size_t take = std::min({n, chunk, text.size() - at});
    std::copy_n(text.data() + at, take, into);
    at += take;
    return take;
  };
  Outcome out;
  const ChatBatchSink sink = [&](std::vector<ChatMessage>&& batch) {
    check(!batch.empty() && batch.size() <= 3);
    for (auto& m : batch) out.messages.push_back(std::move(m));
  };
  try {
    const size_t n = read_chat_bytes(next, "c.json", hand_over ? &sink : nullptr, 3);
    check(!hand_over || n == out.messages.size());
  } catch (const Error& e) {
    out.refusal = e.message();
    out.messages.clear();
  }
  return out;
}

std::string refusal_of(Json v) {
  try {
    AnnotationsFile f = check_annotations_file(std::move(v));
    check(f.transcript.segments.size() <= 200'000 && f.chapters.size() <= 2'000 && f.highlights.size() <= 5'000 &&
          f.cast.size() <= 1'000 && f.activity.size() <= 10'000 && f.povs.size() <= 1'000 && f.contexts.size() <= 100);
    for (const std::string& c : f.contexts) check(is_id_slug(c));
    return "";
  } catch (const Error& e) {
    const std::string m = e.message();
    check(m.ends_with(".") && (m.starts_with("This isn't a Larkspool annotations file: ") ||
                               m.starts_with("This annotations file is too big: ")));
    return m;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);

  const Outcome want = whole(text);
  const size_t chunk = size ? 1 + data[size - 1] % 9 : 1;
  const Outcome checked = streamed(text, chunk, false), read = streamed(text, chunk + 5, true);
  check(checked.refusal == want.refusal);
  // Handing over as it reads, the reader stops at the first fault it meets, which is not
  // always the one a whole check reports: only a file that passed is compared.
  check(want.refusal.empty() ? same(read, want) : !read.refusal.empty());

  std::string from_text;
  try {
    read_annotations_text(text);
  } catch (const Error& e) {
    from_text = e.message();
  }
  try {
    Json sorted = parse_annotations_json(text);
    const std::string refusal = refusal_of(sorted);
    check(from_text == refusal);
    check(refusal_of(sorted) == refusal);
    try {
      check(refusal_of(parse_json(text).root) == refusal);  // members in the order written
    } catch (const JsonError&) {
      // a repeated key: only the sorted reading has one value per key
    }
  } catch (const JsonError&) {
    check(from_text == "This isn't a Larkspool annotations file: it isn't JSON.");
  }
  return 0;
}
