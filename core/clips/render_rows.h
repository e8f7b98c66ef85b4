#pragma once
// Writes of a clip's render row: where its file stands after a render, the outcome of a cut
// (stored only while the clip still plays the cut range), and the hand-out mark.
// - A file is stored only where the library keeps that clip's renders.
// - The status and the error are always replaced; file, make and revision only when given.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/clips/records.h"
#include "core/db/library.h"

namespace larkspool {

// "waiting", "cutting", "ready" or "error", as renders.status stores it.
std::string_view clip_status_word(ClipStatus status);

void set_render_status(const Library& lib, int64_t clip, ClipStatus status, const std::optional<std::string>& file,
                       const std::optional<std::string>& error, std::optional<int64_t> revision);

// Stores a cut's outcome only while the clip's range (its first top-level item) is still
// [start, end) seconds; false when nothing was written.
bool finish_clip_render(const Library& lib, int64_t clip, ClipStatus status, const std::optional<std::string>& file,
                        double start, double end, const std::optional<std::string>& error);

// Whether the clip's rendered file had been handed out; with `reset` the mark goes back to 0.
bool reset_handed_out(const Library& lib, int64_t clip, bool reset);

}  // namespace larkspool
