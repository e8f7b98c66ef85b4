#include "core/rows/stretch.h"

#include "core/rows/enum_words.h"
#include "core/rows/json_fields.h"

namespace larkspool {

namespace {
constexpr std::string_view status_words[] = {"queued", "downloading", "ready", "transcribing",
                                             "paused", "done",        "error", "none"};
}

std::string_view stretch_status_word(StretchStatus s) { return enum_word(s, status_words); }

StretchStatus parse_stretch_status(std::string_view text) {
  return enum_of_word(text, status_words, StretchStatus::Error);
}

Json stretch_json(const Stretch& s) {
  Json j = Json::object();
  j["id"] = s.id;
  j["vod_id"] = s.vod_id;
  j["start"] = s.start;
  j["end"] = json_or_null(s.end);
  j["status"] = std::string(stretch_status_word(s.status));
  j["progress"] = s.progress;
  j["reached"] = json_or_null(s.reached);
  j["error"] = json_or_null(s.error);
  j["model"] = json_or_null(s.model);
  return j;
}

}  // namespace larkspool
