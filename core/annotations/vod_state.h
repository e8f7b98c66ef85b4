#pragma once
// A VOD's annotations as the library keeps them: what the service last said (the `annotations`
// column and its version) beside what was imported. The checks write the service's answer;
// the offer and the filter refresh read it. Row-level: the caller holds the connection.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/annotations/service.h"
#include "core/db/library.h"
#include "core/rows/vod_rows.h"

namespace larkspool {

// What the page is offered for one VOD.
struct VodAnnotationsState {
  AnnotationsState available = AnnotationsState::Unknown;
  bool up_to_date = false;        // the imported annotations are the published ones
  bool local_transcript = false;  // the VOD has lines made on this computer
  bool newer = false;             // the published ones differ from the imported
};

// Fails "That VOD is gone." for a VOD without a row.
VodAnnotationsState annotations_state(const Library& lib, int64_t vod);
// {"available", "up_to_date", "local_transcript", "newer"}.
Json annotations_offer_json(const VodAnnotationsState& state);

// Records the service's answer: "available" with its version, or "none". A VOD without a
// row changes nothing.
void set_vod_annotations(const Library& lib, int64_t vod, const AnnotationsPresence& presence);

// A VOD of the library (with its whole clip) as the filter refresh weighs it.
struct FilterVodRow {
  int64_t id = 0;
  std::string platform, platform_id;
  AnnotationsState annotations = AnnotationsState::Unknown;
  std::optional<std::string> version, imported;
};
// In id order.
std::vector<FilterVodRow> list_filter_vods(const Library& lib);

}  // namespace larkspool
