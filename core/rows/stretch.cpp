/*
 * Converts a stretch's status to and from its stored word, and the record to JSON.
 */
#include "core/rows/stretch.h"

#include "core/rows/enum_words.h"
#include "core/rows/json_fields.h"

namespace larkspool {

namespace {
// In the order of StretchStatus, which the lookups rely on: a new status needs its word at the
// same position.
constexpr std::string_view status_words[] = {"queued", "downloading", "ready", "transcribing",
                                             "paused", "done",        "error", "none"};
}

std::string_view stretch_status_word(StretchStatus s) { return enum_word(s, status_words); }

StretchStatus parse_stretch_status(std::string_view text) {
  return enum_of_word(text, status_words, StretchStatus::Error);
}

Json stretch_json(const Stretch& s) {
  // Absent optionals are sent as null, so the object has the same nine keys for each stretch.
  return {{"id", s.id},
          {"vod_id", s.vod_id},
          {"start", s.start},
          {"end", json_or_null(s.end)},
          {"status", stretch_status_word(s.status)},
          {"progress", s.progress},
          {"reached", json_or_null(s.reached)},
          {"error", json_or_null(s.error)},
          {"model", json_or_null(s.model)}};
}

}  // namespace larkspool
