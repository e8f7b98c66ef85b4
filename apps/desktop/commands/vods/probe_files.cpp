/*
 * Turns the wall clock into a probe file path whose stamp is not handed out twice in a run.
 */
#include "apps/desktop/commands/vods/probe_files.h"

#include <chrono>

#include "core/guarded.h"
#include "core/paths/paths.h"

namespace larkspool::desktop {

std::filesystem::path new_probe_path(const std::filesystem::path& storage, const larkspool::Clock& clock) {
  static larkspool::Guarded<unsigned __int128> next{0};  // the least stamp still free
  auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(clock.wall_now().time_since_epoch()).count();
  unsigned __int128 want = ns > 0 ? static_cast<unsigned __int128>(ns) : 0;
  auto free = next.lock();
  // Two calls at 500 get 500 and 501; a clock set back to 400 then gets 502.
  unsigned __int128 stamp = want < *free ? *free : want;
  *free = stamp + 1;
  return larkspool::probe_json_path(storage, stamp);
}

}  // namespace larkspool::desktop
