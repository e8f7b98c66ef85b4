#pragma once
// The Wayland half of the presenter: a subsurface of the toplevel's surface on GDK's own
// connection, with a private event queue and an empty input region, and the EGL window on
// it. Requests are written through libwayland-client's marshalling, loaded at run time.
#include <gdk/gdk.h>

#include <cstdint>
#include <memory>

#include "apps/desktop/screen/screen.h"

struct wl_display;
struct wl_surface;

namespace larkspool::desktop {

struct WaylandSurface;
struct WaylandSurfaceDeleter {
  void operator()(WaylandSurface* s) const noexcept;
};
using WaylandSurfacePtr = std::unique_ptr<WaylandSurface, WaylandSurfaceDeleter>;

// Fails with "the window has no Wayland surface yet", "Wayland's globals", "wl_compositor"
// or "wl_subcompositor" (with their causes).
WaylandSurfacePtr create_wayland_subsurface(GdkWindow* window, const Placement& placement);

wl_display* wayland_display(const WaylandSurface& s);
wl_surface* wayland_child(const WaylandSurface& s);
// The EGL window of the child surface at that size in device pixels (made at the first call).
void* wayland_egl_window(WaylandSurface& s, uint32_t width, uint32_t height);

void move_wayland_subsurface(WaylandSurface& s, const Placement& placement);
void restack_wayland_subsurface(WaylandSurface& s, bool under);
void blank_wayland_subsurface(WaylandSurface& s);
void dispatch_wayland_queue(WaylandSurface& s);

}  // namespace larkspool::desktop
