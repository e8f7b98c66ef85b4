#pragma once
// The `clip`, `edit`, `clip-progress` and `edit-progress` events: the records read afresh
// from the library and sent to the application state's sink, and the pacing of progress
// (at most one report per 250 ms; a report within that time of the last is dropped, the
// last one of a job included). The read-and-send operations are called with the library's
// lock held; a record that is gone or cannot be read sends nothing.
#include <chrono>
#include <cstdint>
#include <memory>

#include "core/clips/records.h"
#include "core/clips/render_state.h"
#include "core/clock.h"
#include "core/db/library.h"
#include "core/events.h"
#include "core/guarded.h"

namespace larkspool::desktop {

struct AppState;
struct Jobs;

inline constexpr std::string_view clip_event = "clip";
inline constexpr std::string_view edit_event = "edit";
inline constexpr std::string_view clip_progress_event = "clip-progress";
inline constexpr std::string_view edit_progress_event = "edit-progress";
inline constexpr std::chrono::milliseconds progress_gap{250};

void emit_clip(const larkspool::EventSink& events, const larkspool::Clip& clip);
void emit_clip_by_id(AppState& state, const larkspool::Library& lib, int64_t id);
void emit_edit(const larkspool::EventSink& events, const larkspool::Edit& edit);
// After a render row changed: `edit` with the render state in the current encoding, and for a
// clip on a bar `clip` too.
void emit_render_state(AppState& state, const larkspool::Library& lib, int64_t id);

// The progress of one cut or render, paced from the moment it began; it also stands as the
// clip lane's running job progress in the job list. Any thread may report.
class ProgressReports {
public:
  ProgressReports(larkspool::EventSink events, std::shared_ptr<Jobs> jobs,
                  std::shared_ptr<const larkspool::Clock> clock, int64_t id, std::string_view event);
  void report(double fraction);

private:
  larkspool::EventSink events_;
  std::shared_ptr<Jobs> jobs_;
  std::shared_ptr<const larkspool::Clock> clock_;
  int64_t id_;
  std::string_view event_;
  larkspool::Guarded<larkspool::Clock::Mono> last_;
};

}  // namespace larkspool::desktop
