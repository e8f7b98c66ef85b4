#pragma once
// Footage's lane state (sections of a remote VOD downloaded for playback), kept with the
// other lanes in `Jobs`: the section whose growing file the watcher reads, the requests the
// "footage" lane works off, the one it works on, and the lock that lets one download run at a
// time. apps/desktop/footage/ works them.
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <mutex>
#include <optional>

#include "core/cancel.h"
#include "core/guarded.h"

namespace larkspool::desktop {

struct FootageFetch {
  std::filesystem::path path;  // the growing file in the work folder
  int64_t vod_id = 0;
  double start = 0, end = 0;  // the section, in VOD seconds
  double usable = 0;          // the VOD second its every track has reached
};
struct FootageRequest {
  int64_t vod_id = 0;
  double from = 0, to = 0;
  bool operator==(const FootageRequest&) const = default;
};
struct FootageCurrent {
  FootageRequest request;
  larkspool::CancelFlag cancel;  // none once its download has ended
};
struct FootageState {
  larkspool::Guarded<std::optional<FootageFetch>> fetch;
  larkspool::Guarded<std::deque<FootageRequest>> queue;
  std::condition_variable queue_ready;
  larkspool::Guarded<FootageCurrent> current;
  std::timed_mutex busy;  // held for one whole download; waiters poll their cancel flag
};

}  // namespace larkspool::desktop
