#pragma once
// Clips on a VOD's bar made for ranges of the VOD, hiding them, and renaming clips. What
// happens to a shown clip is a change of its bar owner and raises the owner's revision;
// what happens to a hidden one is not.
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "core/clock.h"
#include "core/db/library.h"

namespace larkspool {

// A new clip at the end of the owner's bar holding one top-level piece of the VOD for
// [start, end) seconds, with the VOD's marks in that range. Raises no revision.
int64_t insert_range_clip(Library& lib, std::string_view title, int64_t owner, bool shown, double start, double end,
                          int64_t vod, const Clock& clock);
// The same for a shown clip, under the revision rule of the bar owner.
int64_t insert_shown_range_clip(Library& lib, std::string_view title, int64_t owner, double start, double end,
                                int64_t vod, std::optional<int64_t> owner_expected, const Clock& clock);
// Hides a clip on a bar (a change of its bar owner); any other clip or id changes nothing.
void hide_clip(Library& lib, int64_t clip);
void rename_clip_txn(Library& lib, int64_t clip, std::string_view title);
// The hidden clips on every bar, in row order, and their deletion (at start, after their
// files were looked up).
std::vector<int64_t> hidden_bar_clip_ids(const Library& lib);
void delete_hidden_bar_clips(const Library& lib);

}  // namespace larkspool
