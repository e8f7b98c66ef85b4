#pragma once
// The one name of a document the interface shows and the undo history keeps lists for: a
// VOD by its id, or any other clip (an edit, or a clip on a bar opened on its own) by the
// clip's id. The marks of a VOD live on its whole clip but belong to the VOD's document.
#include <cstdint>

namespace larkspool {

struct Doc {
  enum class Kind { vod, edit } kind = Kind::vod;
  int64_t id = 0;  // the VOD's id, or the clip's
  bool operator==(const Doc&) const = default;
};

}  // namespace larkspool
