#pragma once
// Puts the clip jobs back in order at start, whatever way the last run ended: clips left
// hidden on a clip bar go with their files, files whose deletion failed are tried again,
// interrupted cuts wait again and pictures of clips that are gone go, before the clip lanes
// start (the clip lane's start queues every bar clip still to be cut).
#include "apps/desktop/app_state.h"

namespace larkspool::desktop {

// Throws a database failure; the set-up then fails.
void sweep_leftovers(AppState& state);

}  // namespace larkspool::desktop
