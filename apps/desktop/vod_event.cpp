#include "apps/desktop/vod_event.h"

#include "core/rows/vods.h"

namespace larkspool_lib {

void send_vod_event(const larkspool::Library& lib, const larkspool::EventSink& events, int64_t vod) {
  if (auto v = larkspool::get_vod(lib, vod)) events("vod", larkspool::write_vod(*v));
}

}  // namespace larkspool_lib
