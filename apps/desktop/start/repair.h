#pragma once
// Puts the clip jobs back in order at start, whatever way the last run ended: clips left
// hidden on a clip bar go with their files, files whose deletion failed are tried again,
// interrupted cuts wait again, pictures of clips that are gone go, and the two clip lanes
// start with every bar clip still to be cut queued in id order.
#include "apps/desktop/app_state.h"
#include "core/clock.h"

namespace larkspool_lib {

inline constexpr std::string_view clips_thread_name = "clips";

// Throws a database failure; the set-up then fails.
void sweep_leftovers(AppState& state, std::shared_ptr<larkspool::Clock> clock);

}  // namespace larkspool_lib
