#pragma once
// The pieces every clip command shares: the document a clip belongs to, the clip or its
// "gone" refusal, and a label for one clip or many.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/clips/doc.h"
#include "core/clips/records.h"
#include "core/clips/undo_history.h"
#include "core/db/library.h"

namespace larkspool::desktop::clip_texts {
inline constexpr std::string_view needs_a_name = "A clip needs a name.";
inline constexpr std::string_view whose_bar = "Say whose clip bar: a VOD's or an edit's.";
}  // namespace larkspool::desktop::clip_texts

namespace larkspool::desktop {

// The VOD or the edit whose bar holds the clip; a clip on no bar belongs to its first
// piece's VOD.
larkspool::Doc doc_of_clip(const larkspool::Clip& clip);
// The clip, or "That clip is gone.".
larkspool::Clip clip_or_gone(const larkspool::Library& lib, int64_t id);
// "Clip …" when one clip of the change is the document's, else "Clips …".
inline std::string one_or_many(size_t n, std::string_view one, std::string_view many) {
  return std::string(n == 1 ? one : many);
}

}  // namespace larkspool::desktop
