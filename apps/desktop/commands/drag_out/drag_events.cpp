/*
 * Turns a drag source's reports into stored state and page events. clip_drag_events and
 * edit_drag_events build the callbacks: on Ended, each works out the payload, records a delivered
 * hand-out, lets go of its file hold and only then emits drag-ended. DropPerformed matters to clip
 * drags alone, which count the clips that a drop is waiting for. DragMaking is called separately
 * and tells the page how many clips are still to be made.
 */
#include "apps/desktop/commands/drag_out/drag_events.h"

#include <chrono>
#include <system_error>
#include <thread>

#include "apps/desktop/commands/edits/edit_handout.h"
#include "apps/desktop/messages.h"
#include "core/clips/handouts.h"
#include "core/clips/renders.h"

namespace larkspool::desktop {
namespace fs = std::filesystem;
namespace texts = larkspool::desktop_texts;

namespace {

// Only A to Z are folded, whatever the locale: "Resolve" and "RESOLVE" match, while "resolve2"
// already fails on its length.
bool named_resolve_ignoring_case(const std::string& s) {
  if (s.size() != 7) return false;
  for (size_t i = 0; i < 7; ++i) {
    char c = s[i];
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    if (c != "resolve"[i]) return false;
  }
  return true;
}

std::optional<std::string> failure_text(const dragndrop::Outcome& o) {
  if (!o.failure) return std::nullopt;
  // drag_ended_fields recognises this exact text and reports no failure for it, so both places
  // must use the same constant.
  if (o.failure->kind == dragndrop::Failure::Kind::Cancelled) return std::string(texts::drag_canceled);
  return o.failure->message;
}

bool resolve_installed() {
  std::error_code ec;
  // With the error_code overload, a path that cannot be examined counts as not installed instead
  // of throwing.
  return fs::is_regular_file(resolve_program, ec);
}

// The payload of `drag-ended` for an outcome under the drag's rule.
DragEnded ended_payload(std::optional<uint64_t> drag, const dragndrop::Outcome& o, const ReceiverRule& rule) {
  std::optional<std::string> failure = failure_text(o);
  DragEnded out;
  bool away = o.ending == dragndrop::Ending::Nowhere || o.ending == dragndrop::Ending::Elsewhere;
  // After a refusal only the hint is filled in: the failure text and receiver are left out, so the
  // page gets one explanation.
  if (away && rule.rule_on && !o.delivered && rule.refused) {
    out.resolve = ResolveHint::refused;
  } else {
    out = drag_ended_fields(o.ending, o.delivered, failure, o.made, o.receiver);
    // The hint is "maybe" because no receiver could be checked. The disk is looked at last, once
    // the cheaper conditions hold.
    if (away && rule.rule_on && o.ending == dragndrop::Ending::Elsewhere && rule.unchecked && resolve_installed())
      out.resolve = ResolveHint::maybe;
  }
  out.drag = drag;
  return out;
}

void emit_ended(AppState& state, const DragEnded& e) { state.events(drag_ended_event, drag_ended_json(e)); }

}  // namespace

bool is_video_editor(ReceiverRule& rule, const dragndrop::ReceiverInfo& info) {
  if (!rule.rule_on) return false;
  bool editor = (info.window_class && named_resolve_ignoring_case(*info.window_class)) ||
                (info.executable && info.executable->filename() == "resolve");
  // The flag is never cleared here, so one refusal is remembered until the drag ends, even if the
  // pointer moves on to another receiver.
  if (editor) rule.refused.store(true);
  return editor;
}

// Every key is present in the object; a value that is not set is written as null.
Json drag_ended_json(const DragEnded& e) {
  Json o = Json::object();
  o["drag"] = e.drag ? Json(*e.drag) : Json(nullptr);
  o["delivered"] = e.delivered;
  o["failed"] = e.failed ? Json(*e.failed) : Json(nullptr);
  o["finished_only"] = e.finished_only;
  o["receiver"] = e.receiver ? Json(*e.receiver) : Json(nullptr);
  o["resolve"] = !e.resolve ? Json(nullptr) : Json(*e.resolve == ResolveHint::refused ? "refused" : "maybe");
  return o;
}

DragEnded drag_ended_fields(dragndrop::Ending ending, bool delivered, const std::optional<std::string>& failure,
                            bool made, const std::optional<std::string>& receiver) {
  // The original failure is still tested below. An undelivered drag ending Elsewhere with
  // "Canceled" therefore takes the failure branch with an empty text, and is not mistaken for
  // finished_only.
  std::optional<std::string> failed = failure == texts::drag_canceled ? std::nullopt : failure;
  DragEnded out;
  switch (ending) {
    case dragndrop::Ending::CalledOff:
    case dragndrop::Ending::Back:
      break;
    case dragndrop::Ending::Nowhere:
      out.failed = failed;
      break;
    case dragndrop::Ending::Elsewhere:
      if (delivered) {
        out.delivered = true;
      } else if (failure) {
        out.failed = failed;
      } else if (!made) {
        out.finished_only = true;
        out.receiver = receiver;
      }
      break;
  }
  return out;
}

// If a drag lists clip 7 twice and another drag lists it once, the count is 3; ending the first
// brings it to 1. An entry is erased at zero, so the map holds only clips still waited for.
void count_drop_waits(Jobs& jobs, const std::vector<int64_t>& ids, bool add) {
  auto waits = jobs.drop_waits.lock();
  if (add) {
    for (int64_t id : ids) ++(*waits)[id];
    return;
  }
  // Each id takes off what it added, so a clip listed twice comes off twice and another
  // drag's waits stay.
  for (int64_t id : ids)
    if (auto it = waits->find(id); it != waits->end() && --it->second <= 0) waits->erase(it);
}

// The lock is tried at least once, and the limit covers only the wait: the time f takes while
// holding the lock comes on top.
bool with_library_briefly(AppState& state, const std::function<void(larkspool::Library&)>& f) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(50);
  for (;;) {
    if (auto held = state.write_library.try_lock()) {
      f(**held);
      return true;
    }
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
}

std::vector<int64_t> ClipDrag::ids() const {
  std::vector<int64_t> out;
  for (const Handout& h : handouts) out.push_back(h.clip);
  return out;
}

void DragMaking::operator()() {
  // Once sent, later reports of the drag have nothing to add.
  if (sent_.load()) return;
  uint64_t making = 0;
  for (int64_t id : ids_) {
    bool made = false;
    bool looked = with_library_briefly(*state_, [&](larkspool::Library& lib) {
      made = larkspool::clip_file_state(lib, id).kind != larkspool::ClipFileState::Kind::NotMade;
    });
    // A clip that could not be looked at counts as unmade: with one made, one unmade and one
    // behind a busy lock, making is 2.
    if (!looked || !made) ++making;
  }
  // The flag is set only when there is something to report, so a call that finds all clips made
  // does not use up the one event. The exchange lets a single caller through if two arrive
  // together.
  if (making == 0 || sent_.exchange(true)) return;
  Json payload = Json::object();
  payload["drag"] = drag_ ? Json(*drag_) : Json(nullptr);
  payload["making"] = making;
  state_->events(drag_making_event, payload);
}

dragndrop::EventCallback clip_drag_events(std::shared_ptr<ClipDrag> drag, std::optional<uint64_t> number,
                                          std::shared_ptr<ReceiverRule> rule) {
  // Shared by all copies of the callback, and atomic because DropPerformed and Ended arrive on
  // different threads. Its exchanges pair each adding of waits with one removal, and a drag that
  // ends without a drop removes none.
  auto waiting_drop = std::make_shared<std::atomic<bool>>(false);
  return std::make_shared<const std::function<void(const dragndrop::DragSourceEvent&)>>(
      [drag, number, rule, waiting_drop](const dragndrop::DragSourceEvent& event) {
        AppState& state = *drag->state;
        if (std::holds_alternative<dragndrop::DropPerformed>(event)) {
          if (!waiting_drop->exchange(true)) {
            count_drop_waits(*state.jobs, drag->ids(), true);
            notify_jobs_changed(*state.jobs);
          }
          return;
        }
        const dragndrop::Outcome& o = std::get<dragndrop::Ended>(event).outcome;
        DragEnded payload = ended_payload(number, o, *rule);
        if (payload.delivered && !o.copied) {
          try {
            auto lib = state.write_library.lock();
            for (const Handout& h : drag->handouts) {
              // One clip that cannot be marked does not stop the others, and no failure here keeps
              // the hold, the waits or the event below from being dealt with.
              try {
                larkspool::set_render_handed_out(*lib, h.clip);
              } catch (const std::exception&) {
              }
            }
          } catch (const std::exception&) {
          }
        }
        {
          // Declared before the guard, so it is destroyed after it: the hold is let go with the
          // mutex already free.
          std::unique_ptr<ClipFileHold> hold;
          std::lock_guard held(drag->mutex);
          hold = std::move(drag->hold);
        }
        if (waiting_drop->exchange(false)) {
          count_drop_waits(*state.jobs, drag->ids(), false);
          notify_jobs_changed(*state.jobs);
        }
        emit_ended(state, payload);
      });
}

dragndrop::EventCallback edit_drag_events(std::shared_ptr<AppState> state, int64_t edit, fs::path file,
                                          std::unique_ptr<ClipFileHold> hold, std::optional<uint64_t> number,
                                          std::shared_ptr<ReceiverRule> rule) {
  // A std::function must be copyable and a unique_ptr is not, so the hold lives in a shared struct
  // that copies of the callback point to.
  struct Held {
    std::mutex mutex;
    std::unique_ptr<ClipFileHold> hold;
  };
  auto held = std::make_shared<Held>();
  held->hold = std::move(hold);
  return std::make_shared<const std::function<void(const dragndrop::DragSourceEvent&)>>(
      [state, edit, file, held, number, rule](const dragndrop::DragSourceEvent& event) {
        if (!std::holds_alternative<dragndrop::Ended>(event)) return;
        const dragndrop::Outcome& o = std::get<dragndrop::Ended>(event).outcome;
        DragEnded payload = ended_payload(number, o, *rule);
        if (payload.delivered && !o.copied) {
          try {
            mark_handed_out(*state, edit, file);
          } catch (const std::exception&) {
          }
        }
        {
          std::unique_ptr<ClipFileHold> going;
          std::lock_guard lock(held->mutex);
          going = std::move(held->hold);
        }
        // Sent last, so the file hold is already gone when the page hears that the drag ended.
        emit_ended(*state, payload);
      });
}

}  // namespace larkspool::desktop
