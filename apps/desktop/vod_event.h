#pragma once
// The `vod` event: the interface's copy of a VOD record follows every change a command makes.
#include <cstdint>

#include "core/db/library.h"
#include "core/events.h"

namespace larkspool_lib {

// Reads the VOD again and sends its record. A VOD that is gone sends nothing; a failed read
// is thrown, so the command that changed the VOD fails with it.
void send_vod_event(const larkspool::Library& lib, const larkspool::EventSink& events, int64_t vod);

}  // namespace larkspool_lib
