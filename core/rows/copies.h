#pragma once
// Whole-VOD operations: a new VOD made from a range of another, and a VOD pointed at a file
// that arrived from another program.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "core/clock.h"
#include "core/db/library.h"
#include "core/rows/vod_rows.h"

namespace larkspool {

// The VOD with that platform and platform id, or a new one (a removed VOD's row is deleted
// first); true when it was just inserted.
std::pair<Vod, bool> find_or_add_vod(Library& lib, const VodDescription& d, const Clock& clock);

// A VOD of platform "realized" holding the segments, finished stretches and chat of
// [start, end) of the source, shifted to start at 0. Runs in the caller's transaction.
// Fails with "That VOD is gone." when the source has no row.
int64_t copy_vod_stretch(const Library& lib, int64_t source, double start, double end, const Clock& clock);

// Points the VOD found or added for `d` at a received file. The library's name for it has
// the file's extension in lower case.
Vod relink_vod_source(Library& lib, const VodDescription& d, const std::string& file, const Clock& clock);

// What keeps the VOD with that platform and platform id: whether it is listed and how many
// pieces use it. None without such a VOD.
struct SiteVodUse {
  int64_t id;
  bool listed;
  int64_t pieces;
};
std::optional<SiteVodUse> site_vod_use(const Library& lib, std::string_view platform, std::string_view platform_id);
// Moves a removed VOD's platform id out of the way ("{platform id}#{id}") so a new row may
// take it.
void set_aside_platform_id(const Library& lib, int64_t id);

}  // namespace larkspool
