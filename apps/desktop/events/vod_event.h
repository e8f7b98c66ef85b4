#pragma once
// The `vod` event, sent through core's one sender (core/rows/vod_event.h).
#include "core/rows/vod_event.h"

namespace larkspool::desktop {

using larkspool::ListingPartials;
using larkspool::send_vod;
using larkspool::vod_partial;

}  // namespace larkspool::desktop
