#pragma once
// Dragging files out of a GTK 3 window that may not exist yet, handed over as soon as they
// do: on X11 through XDND with "text/uri-list", and through the archive manager's
// extraction protocol (ark_extract.h), where a file manager names a folder to copy into.
// What holds:
//   - Everything runs on the GTK main thread, except the extraction's copy thread and the
//     short threads that deliver the Outcome. The providers are shared with the copy thread.
//   - A receiver's request for files still being made may be held open in a nested main loop
//     ticking every 100 ms, for at most the drag's hold limit; while any request is held,
//     holding_any() is true and the program starts no new drag.
//   - Every drag that started reports exactly one Ended, from a thread of its own.
//   - This library makes no file: it only asks the providers whether theirs is ready.
#include <gtk/gtk.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "dragndrop-source/receiver.h"

namespace larkspool::dragndrop {

// A file's state: not made yet (progress, when known, unused here), made, or never to be made
// (a sentence for the user).
struct Pending {
  std::optional<double> progress;
};
struct Ready {
  std::filesystem::path path;
};
struct Failed {
  std::string message;
};
using FileStatus = std::variant<Pending, Ready, Failed>;

// One dragged file, asked from the main thread and from the extraction's copy thread.
class FileProvider {
public:
  virtual ~FileProvider() = default;
  virtual std::filesystem::path path() const = 0;  // the path it has or will have
  virtual FileStatus status() const = 0;
  virtual std::string type_identifier() const = 0;
  // Copies without replacing anything at `to`; throws the operating system's error.
  virtual void copy(const std::filesystem::path& from, const std::filesystem::path& to) const = 0;
  // A receiver now waits for this file, which is not made yet.
  virtual void making() const = 0;
};

// A drag's files in their order, read-only and shared. `look`, when given, answers every
// file's status in one pass (one status per provider, in order): the drag asks it once per
// decision instead of asking each provider, whose status may itself look at every file.
class DragFiles {
public:
  using Look = std::function<std::vector<FileStatus>()>;
  explicit DragFiles(std::vector<std::shared_ptr<const FileProvider>> providers, Look look = {});
  const std::vector<std::shared_ptr<const FileProvider>>& providers() const { return providers_; }
  std::vector<FileStatus> statuses() const;
  // `making` on each provider whose status in `statuses` is Pending.
  void making_for_pending(const std::vector<FileStatus>& statuses) const;

private:
  std::vector<std::shared_ptr<const FileProvider>> providers_;
  Look look_;
};
using SharedFiles = std::shared_ptr<const DragFiles>;

// The files taken together: the first failure in order, else pending when any is, else
// ready with every path in order (also for no files).
struct FilesState {
  enum class Kind { Ready, Pending, Failed } kind = Kind::Ready;
  std::vector<std::filesystem::path> paths;
  std::string message;
};
FilesState files_state(const std::vector<FileStatus>& statuses);

enum class Ending {
  CalledOff,  // the user cancelled it
  Back,       // ended over the program's own page
  Nowhere,    // failed: no target, timed out, grab broken
  Elsewhere,  // dropped on another program
};
struct Failure {
  enum class Kind { Failed, Cancelled } kind = Kind::Failed;
  std::string message;
};
struct Outcome {
  Ending ending = Ending::Nowhere;
  bool delivered = false;  // the receiver got every file
  bool copied = false;     // through the archive manager's extraction
  std::optional<Failure> failure;
  bool made = false;                    // every file was ready at the end
  std::optional<std::string> receiver;  // the receiving program's display name
};

struct DropPerformed {};
struct Ended {
  Outcome outcome;
};
using DragSourceEvent = std::variant<DropPerformed, Ended>;
// Called from any thread.
using EventCallback = std::shared_ptr<const std::function<void(const DragSourceEvent&)>>;
// True: that receiver gets no files.
using ReceiverCheck = std::function<bool(const ReceiverInfo&)>;

struct DragLimits {
  // The longest a receiver's request waits for files being made: a held request keeps every
  // new drag from starting.
  std::chrono::milliseconds hold_limit{std::chrono::minutes(2)};
  // A drag whose button is up this long, with no drop and nothing held, lost its release
  // (the button went up just before the drag began) and is cancelled.
  std::chrono::milliseconds lost_release{std::chrono::seconds(2)};
};

class ArkService;

// One drag, owned by the GTK signal handlers connected for it.
class DragSource : public std::enable_shared_from_this<DragSource> {
public:
  // Registers the drag's extraction service when the session bus allows it.
  static std::shared_ptr<DragSource> create(SharedFiles files, EventCallback events, DragLimits limits = {});
  ~DragSource();
  DragSource(const DragSource&) = delete;
  DragSource& operator=(const DragSource&) = delete;

  // A new list: GTK's URI targets (info 0), then, with a service, the archive manager's two
  // (info 1 and 2, other applications only).
  GtkTargetList* targets() const;
  void set_receiver_check(ReceiverCheck check);
  bool has_extraction_service() const { return ark_ != nullptr; }

  // The handlers of the drag's signals.
  void answer_drag_data_get(GdkDragContext* context, GtkSelectionData* selection, guint info);
  void on_drop_performed(GdkDragContext* context);
  bool on_drag_failed(GtkDragResult result);
  void set_over_own_window(bool value) { over_own_window_ = value; }
  // `after_finish` runs on the main thread once the drag is finished: at once, or once no
  // request of it is held any more.
  void on_drag_end(GdkDragContext* context, std::function<void()> after_finish);
  // Watches the button of `window` for a release GTK never saw (see DragLimits).
  void watch_for_lost_release(GdkDragContext* context, GdkWindow* window);
  // For a drag created but never started: lets go of the extraction service; no Outcome.
  void release();

private:
  DragSource(SharedFiles files, EventCallback events, DragLimits limits);
  FilesState hold(const FilesState& now);
  void finish();

  SharedFiles files_;
  EventCallback events_;
  DragLimits limits_;
  std::shared_ptr<ArkService> ark_;
  std::optional<std::string> failure_;
  std::optional<std::string> receiver_;
  ReceiverCheck check_;
  int holding_ = 0;
  bool delivered_ = false, failed_ = false, cancelled_ = false, ended_ = false, over_own_window_ = false, made_ = false,
       drop_performed_ = false, finished_ = false;
};

// Whether any drag's request is held open now (main thread).
bool holding_any();
// The display's GDK type name begins with "GdkX11".
bool is_x11_display(GdkDisplay* display);
enum class ButtonState { Held, Released, Unknown };
ButtonState button_state(GdkWindow* window);

// Sends Ended with `outcome` from a thread of its own (inline when none can be started),
// naming the receiver from its window class there when one is given.
void send_outcome(const EventCallback& events, Outcome outcome, std::optional<std::string> receiver_class);

}  // namespace larkspool::dragndrop
