/*
 * Sends clips and edits as JSON events and paces the progress of long jobs. The by-id senders read
 * the record first and pass it to the plain senders; they swallow a failed read, but not an
 * exception from the sending. Progress goes to the event sink and, where there is one, to the job
 * list.
 */
#include "apps/desktop/events/clip_events.h"

#include "apps/desktop/app_state.h"
#include "apps/desktop/commands/clips/clip_encodings.h"
#include "core/clips/clip_json.h"
#include "core/clips/read.h"

namespace larkspool::desktop {

void emit_clip(const larkspool::EventSink& events, const larkspool::Clip& clip) {
  events(clip_event, larkspool::clip_json(clip));
}

void emit_clip_by_id(AppState& state, const larkspool::Library& lib, int64_t id) {
  std::optional<larkspool::Clip> clip;
  try {
    clip = larkspool::get_clip(lib, id);
  } catch (const std::exception&) {
    return;  // the next change sends it again
  }
  if (clip) emit_clip(state.events, *clip);
}

void emit_edit(const larkspool::EventSink& events, const larkspool::Edit& edit) {
  events(edit_event, larkspool::edit_json(edit));
}

void emit_render_state(AppState& state, const larkspool::Library& lib, int64_t id) {
  std::optional<larkspool::Edit> edit;
  try {
    edit = larkspool::render_state(lib, id, current_clip_encoding(state.folders));
  } catch (const std::exception&) {
    return;
  }
  if (!edit) return;
  emit_edit(state.events, *edit);
  if (edit->snippet_of.kind != larkspool::ClipBar::Kind::None) emit_clip_by_id(state, lib, id);
}

// last_ starts at the current time: of reports 100, 250 and 400 ms after construction, only the
// one at 250 goes out. event is kept as a view, so its text must outlive the object.
ProgressReports::ProgressReports(larkspool::EventSink events, std::shared_ptr<Jobs> jobs,
                                 std::shared_ptr<const larkspool::Clock> clock, int64_t id, std::string_view event)
    : events_(std::move(events)),
      jobs_(std::move(jobs)),
      clock_(std::move(clock)),
      id_(id),
      event_(event),
      last_(clock_->now()) {}

void ProgressReports::report(double fraction) {
  {
    auto last = last_.lock();
    const auto now = clock_->now();
    if (now < *last || now - *last < progress_gap) return;
    *last = now;
  }
  // The lock is released by now, so a slow sink does not hold up other reporting threads at it.
  events_(event_, larkspool::progress_json(id_, fraction));
  if (jobs_) job_progress(*jobs_, clip_slot, id_, fraction);
}

}  // namespace larkspool::desktop
