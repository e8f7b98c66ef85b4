#pragma once
// Starting the operating system's drag from the window, on the GTK main thread: the drag
// source is made and wired to the window and its page, the button is checked to be still
// down, GTK's drag begins, and once the drag is over its handlers go and the page is given
// the button release it never saw. A drag that is refused leaves nothing connected.
#include <cairo.h>
#include <gtk/gtk.h>

#include <memory>
#include <string>
#include <string_view>

#include "apps/desktop/commands/drag_out/drag_events.h"
#include "dragndrop-source/drag_source.h"
#include "shell/app.h"

namespace larkspool::desktop {

struct BeginDrag {
  std::string window;  // the calling web view's window
  larkspool::dragndrop::SharedFiles files;
  larkspool::dragndrop::EventCallback events;
  std::string picture;  // PNG bytes
  std::shared_ptr<ReceiverRule> rule;
  larkspool::dragndrop::DragLimits limits;
};

struct BeginReply {
  enum class Kind { Started, ReleasedEarly, Failed } kind = Kind::Failed;
  std::string text;  // Failed: why
};

// Main thread.
BeginReply begin_os_drag(const larkspool::shell::AppHandle& app, BeginDrag request);
// Runs begin_os_drag on the GTK thread and waits for it there (call it off the GTK thread,
// from blocking work); the answer of the drag commands: true started, false released early,
// else the reason thrown.
bool begin_drag_and_wait(const larkspool::shell::AppHandle& app, BeginDrag request);

// The drag icon of a PNG picture, premultiplied ARGB32; none when it does not decode or is
// larger than drag_icon_limit either way.
cairo_surface_t* make_drag_icon(std::string_view png);
inline constexpr int drag_icon_limit = 1024;

}  // namespace larkspool::desktop
