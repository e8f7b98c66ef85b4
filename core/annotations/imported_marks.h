#pragma once
// An annotations file's chapters and highlights as marks on a VOD's whole clip. They are
// told apart from the user's marks by their source "annotations" and carry an import key
// ("chapter {at}"), so a new import replaces the last one's marks and never brings back a
// chapter or highlight whose key a mark of another source still holds.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/annotations/annotations_file.h"
#include "core/clock.h"
#include "core/db/library.h"

namespace larkspool {

inline constexpr std::string_view kImportedMarkSource = "annotations";

// The chapter icon kept from a file's text: trimmed, one grapheme cluster that is not plain
// ASCII and holds no letter, digit, white space or control character; else none.
std::optional<std::string> chapter_icon(std::string_view icon);

// The clip's earlier imported marks make way for the file's chapters and highlights, and
// the clip's revision (and its shown bar owner's) goes up once, even when nothing was added.
// Joins the caller's transaction, or runs in one of its own. Fails with "That clip is
// gone." or the clip-changed error when `expected` is not the stored revision.
void add_imported_marks(Library& lib, int64_t clip, std::optional<int64_t> expected,
                        const std::vector<AnnotatedChapter>& chapters, const std::vector<Highlight>& highlights,
                        int64_t vod, const Clock& clock);

}  // namespace larkspool
