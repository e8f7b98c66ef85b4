#pragma once
// Changes of an edit by its played time line: taking out what plays between two edit times,
// putting a range of a VOD in as a group, and the copy of a VOD's marks that edit inserts
// share. Each change runs under the revision rule in one transaction (the caller's, when
// one is open), so it lands whole or not at all. A "stretch" in the names below is a range of
// the edit's own time line, never a VOD's range queued for transcription (core/pipeline).
#include <cstdint>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "core/clock.h"
#include "core/db/library.h"

namespace larkspool {

// Deletes, trims or cuts in two every piece that plays inside [from, to) of the edit (edit
// seconds), drops the groups left empty and the cut marks within 0.02 s of the stretch.
void remove_edit_stretch(Library& lib, int64_t edit, double from, double to);
// The stretches, latest start first so each is measured on the edit as it was given, then
// the pieces (items of other clips are skipped).
void remove_edit_parts(Library& lib, int64_t edit, const std::vector<std::pair<double, double>>& stretches,
                       const std::vector<int64_t>& pieces);
// A root group titled `title` holding one piece of [start, end) flicks of the VOD, with the
// VOD's marks of the range copied in; goes to `index` among the root items (the end when
// none). Answers the group's id.
int64_t insert_range_group(Library& lib, int64_t edit, std::optional<int64_t> expected, int64_t clip,
                           std::string_view title, int64_t vod, int64_t start, int64_t end, std::optional<size_t> index,
                           const Clock& clock);
// Copies the marks of the VOD's whole clip other than cuts that lie in [start, end) flicks
// into the clip, at their own VOD times.
void copy_vod_marks(Library& lib, int64_t clip, int64_t vod, int64_t start, int64_t end, const Clock& clock);

}  // namespace larkspool
