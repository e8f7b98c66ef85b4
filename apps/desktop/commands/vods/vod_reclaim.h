#pragma once
// Finding or inserting a VOD for what a lookup or a file probe found, with a removed VOD that
// still holds the same site id erased out of the way first, and the hand-off of a new VOD's
// chat to the chat download worker. The library's lock and the erase lane's are never held
// together here.
#include <cstdint>
#include <optional>
#include <string>
#include <utility>

#include "apps/desktop/app_state.h"
#include "core/clock.h"
#include "core/rows/vod_rows.h"

namespace larkspool::desktop {

// The VOD and whether this call inserted it. With a file, a new VOD reads that file.
std::pair<larkspool::Vod, bool> reclaim_removed_vod(AppState& state, const larkspool::VodDescription& info,
                                                    const std::optional<std::string>& file,
                                                    const larkspool::Clock& clock);

}  // namespace larkspool::desktop
