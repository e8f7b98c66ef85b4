#pragma once
// The VODs the annotations filter refresh looks at: every VOD that has a whole clip, with
// what the library knows of its annotations.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/db/library.h"
#include "core/rows/vod_rows.h"

namespace larkspool {

struct FilterVod {
  int64_t id = 0;
  std::string platform;
  std::string platform_id;
  AnnotationsState annotations = AnnotationsState::Unknown;  // NULL or another word: not known
  std::optional<std::string> annotations_version;
  std::optional<std::string> annotations_imported;
  bool operator==(const FilterVod&) const = default;
};

// In id order. A column that does not read as its type fails with the database's error.
std::vector<FilterVod> vods_for_filter_refresh(const Library& lib);

}  // namespace larkspool
