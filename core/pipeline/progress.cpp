#include "core/pipeline/progress.h"

namespace larkspool {

void emit_vod_progress(ProgressReporter& r, StretchStatus status, double fraction) {
  r.progress = fraction;
  Clock::Mono now = r.clock.now();
  if (status == r.last_status && (now < r.last_sent || now - r.last_sent < progress_repeat_gap)) return;
  r.last_status = status;
  r.last_sent = now;
  if (!r.events) return;
  try {
    r.events("vod-progress", Json::array({r.vod_id, r.stretch_id, std::string(stretch_status_word(status)), fraction}));
  } catch (...) {
    // Delivery is the shell's business; the work goes on.
  }
}

}  // namespace larkspool
