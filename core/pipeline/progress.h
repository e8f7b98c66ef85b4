#pragma once
// The one way the pipeline reports how far a stretch has got: `vod-progress` events, of
// which repeats of one status within 250 ms are dropped, and the last fraction kept for the
// thread that owns the stretch (a paused stretch keeps that figure).
#include <chrono>
#include <cstdint>

#include "core/clock.h"
#include "core/events.h"
#include "core/rows/stretch.h"

namespace larkspool {

inline constexpr std::chrono::milliseconds progress_repeat_gap{250};

// Made afresh for each stretch a thread handles; used by that thread alone.
struct ProgressReporter {
  ProgressReporter(EventSink events, const Clock& clock, int64_t vod_id, int64_t stretch_id, double& progress)
      : vod_id(vod_id),
        stretch_id(stretch_id),
        progress(progress),
        events(std::move(events)),
        clock(clock),
        last_sent(clock.now()) {}

  int64_t vod_id;
  int64_t stretch_id;
  double& progress;  // the last fraction reported, the owning thread's cell
  EventSink events;
  const Clock& clock;
  StretchStatus last_status = StretchStatus::Queued;
  Clock::Mono last_sent;
};

// Keeps the fraction, then sends [vod id, stretch id, status, fraction] unless it repeats
// the last status within the gap. Never fails.
void emit_vod_progress(ProgressReporter& reporter, StretchStatus status, double fraction);

}  // namespace larkspool
