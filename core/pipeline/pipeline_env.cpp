#include "core/pipeline/pipeline_env.h"

#include "core/rows/vod_event.h"

namespace larkspool {

void emit_vod(const PipelineEnv& env, const Library& lib, int64_t vod) {
  if (!env.events) return;
  try {
    send_vod(env.events, lib, vod);
  } catch (...) {
    // The record is sent again with the VOD's next change.
  }
}

}  // namespace larkspool
