#pragma once
// The VODs' pictures in the library's thumbs folder. A site VOD's picture is the site's own
// thumbnail, downloaded once (at most 8 MiB, and only when it is a picture); a VOD read from
// a file gets its picture from the storyboard lane. `thumb` empty means no picture and none
// to fetch; a failure that may pass leaves it unset for a VOD under a week old, so the next
// start tries again.
#include <cstddef>
#include <cstdint>
#include <string>

#include "apps/desktop/app_state.h"
#include "apps/desktop/command.h"
#include "core/rows/vod_rows.h"

namespace larkspool::desktop {

inline constexpr size_t thumbnail_limit = 8 * 1024 * 1024;
inline constexpr int64_t thumbnail_retry_age = 604800;  // seconds

// Fetches or arranges the VOD's picture; stores `thumb` and sends `vod` when it changes.
void fetch_thumbnail(AppState& state, int64_t vod);
// Start-up's pass over every VOD without a usable picture.
void fetch_missing_thumbnails(AppState& state);

// The `vod` event for an added VOD, then for a new one its chat download and, on a thread of
// its own, its picture.
void after_vod_added(AppState& state, const larkspool::Vod& vod, bool created);

Bytes cmd_thumbnail(AppState& state, std::string name);

}  // namespace larkspool::desktop
