#include "core/rows/stretch.h"

namespace larkspool {

namespace {
constexpr std::string_view status_words[] = {"queued", "downloading", "ready", "transcribing",
                                             "paused", "done",        "error", "none"};
}

std::string_view stretch_status_word(StretchStatus s) { return status_words[static_cast<int>(s)]; }

StretchStatus parse_stretch_status(std::string_view text) {
  for (int i = 0; i < 8; ++i)
    if (status_words[i] == text) return static_cast<StretchStatus>(i);
  return StretchStatus::Error;
}

Json stretch_json(const Stretch& s) {
  Json j = Json::object();
  j["id"] = s.id;
  j["vod_id"] = s.vod_id;
  j["start"] = s.start;
  j["end"] = s.end ? Json(*s.end) : Json(nullptr);
  j["status"] = std::string(stretch_status_word(s.status));
  j["progress"] = s.progress;
  j["reached"] = s.reached ? Json(*s.reached) : Json(nullptr);
  j["error"] = s.error ? Json(*s.error) : Json(nullptr);
  j["model"] = s.model ? Json(*s.model) : Json(nullptr);
  return j;
}

}  // namespace larkspool
