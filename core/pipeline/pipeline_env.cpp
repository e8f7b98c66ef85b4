#include "core/pipeline/pipeline_env.h"

#include <cstdio>

#include "core/rows/vods.h"

namespace larkspool {

void log_line(const std::string& line) {
  std::string whole = line + "\n";
  std::fputs(whole.c_str(), stderr);
}

void emit_vod(const PipelineEnv& env, const Library& lib, int64_t vod) {
  if (!env.events) return;
  try {
    if (auto v = get_vod(lib, vod)) env.events("vod", write_vod(*v));
  } catch (...) {
    // The record is sent again with the VOD's next change.
  }
}

}  // namespace larkspool
