#pragma once
// The program's side of a drag out of the window: the drag source's reports become the
// page's `drag-making` and `drag-ended` events, the drops waiting for clip files are counted
// for the job list, delivered hand-outs are recorded in their renders, the drag's hold on the
// files is let go exactly once (when it ends, or when it never starts), and the video-editor
// rule refuses MP4 and M4A files to a receiver that cannot take them (a window whose class or
// executable is named resolve).
//   - `making` and DropPerformed come on the GTK thread: the library's lock is only tried,
//     50 ms per clip; Ended comes on a thread of its own, which waits for the lock.
//   - A drag sends `drag-making` at most once, and takes away exactly the waits it added.
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "apps/desktop/app_state.h"
#include "apps/desktop/jobs/clip_holds.h"
#include "core/json.h"
#include "dragndrop-source/drag_source.h"

namespace larkspool::desktop {

// One drag's video-editor rule, shared by its receiver check and its event handling.
struct ReceiverRule {
  std::atomic<bool> rule_on{false};
  std::atomic<bool> refused{false};    // a receiver was refused
  std::atomic<bool> unchecked{false};  // no receiver could be checked (not X11)
};

// The receiver check: refuses (and notes it) the editor's window or executable.
bool is_video_editor(ReceiverRule& rule, const larkspool::dragndrop::ReceiverInfo& info);

enum class ResolveHint { refused, maybe };

struct DragEnded {
  std::optional<uint64_t> drag;
  bool delivered = false;
  std::optional<std::string> failed;
  bool finished_only = false;
  std::optional<std::string> receiver;
  std::optional<ResolveHint> resolve;
};
larkspool::Json drag_ended_json(const DragEnded& e);

// `delivered`, `failed`, `finished_only` and `receiver` for how a drag ended; a failure text
// "Canceled" counts as none.
DragEnded drag_ended_fields(larkspool::dragndrop::Ending ending, bool delivered,
                            const std::optional<std::string>& failure, bool made,
                            const std::optional<std::string>& receiver);

// The drops waiting for clip files, per id: added once per drag, taken away once.
void count_drop_waits(Jobs& jobs, const std::vector<int64_t>& ids, bool add);

// Runs `f` with the library's lock when it can be had within 50 ms (tried every 2 ms);
// false when it could not. For the GTK thread.
bool with_library_briefly(AppState& state, const std::function<void(larkspool::Library&)>& f);

// A dragged clip and the name it goes out under.
struct Handout {
  int64_t clip = 0;
  std::string name;
};

// What outlives a clip drag's command: its hand-outs and its hold on their files.
struct ClipDrag {
  std::shared_ptr<AppState> state;
  std::vector<Handout> handouts;
  std::mutex mutex;
  std::unique_ptr<ClipFileHold> hold;  // under `mutex`; taken out when the drag ends
  std::vector<int64_t> ids() const;
};

// A clip drag's `making`: counts the drag's clips not made yet and sends `drag-making` once.
class DragMaking {
public:
  DragMaking(std::shared_ptr<AppState> state, std::optional<uint64_t> drag, std::vector<int64_t> ids)
      : state_(std::move(state)), drag_(drag), ids_(std::move(ids)) {}
  void operator()();

private:
  std::shared_ptr<AppState> state_;
  std::optional<uint64_t> drag_;
  std::vector<int64_t> ids_;
  std::atomic<bool> sent_{false};
};

// The event callbacks of clip drags and of edit drags.
larkspool::dragndrop::EventCallback clip_drag_events(std::shared_ptr<ClipDrag> drag, std::optional<uint64_t> number,
                                                     std::shared_ptr<ReceiverRule> rule);
larkspool::dragndrop::EventCallback edit_drag_events(std::shared_ptr<AppState> state, int64_t edit,
                                                     std::filesystem::path file, std::unique_ptr<ClipFileHold> hold,
                                                     std::optional<uint64_t> number,
                                                     std::shared_ptr<ReceiverRule> rule);

inline constexpr std::string_view drag_making_event = "drag-making";
inline constexpr std::string_view drag_ended_event = "drag-ended";
inline constexpr std::string_view resolve_program = "/opt/resolve/bin/resolve";

}  // namespace larkspool::desktop
