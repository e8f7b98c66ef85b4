#pragma once
// The drawing apparatus of one window: a native surface of the program's own inside the
// toplevel window (an X11 child window on its own connection, or a Wayland subsurface on
// GDK's connection) and the GPU drawing into it: Vulkan when it can (vulkan_screen.h), else
// an EGL + OpenGL ES 3 context. What it guarantees:
//   - The surface takes no pointer input: clicks over the picture reach the web view.
//   - A failed creation is one Error with a readable chain and leaves nothing behind; when
//     both back ends fail it is "the screen's GPU" over OpenGL ES's error.
//   - Both back ends draw the same picture: one shader source, the same arithmetic.
//   - Any thread may draw under the screen's mutex (the play thread and the GTK thread do);
//     the EGL context is current only inside a draw; no present waits for the display.
#include <gdk/gdk.h>

#include <cstdint>

#include "apps/desktop/screen/draw_times.h"
#include "apps/desktop/screen/screen.h"

namespace larkspool::desktop {

// Makes the native surface at `placement` inside the realized toplevel `window`, maps it
// and sets up the GPU. Nothing is drawn yet.
PresenterPtr create_presenter(GdkWindow* window, const Placement& placement);

// X11: draws the picture again whenever the server says part of the child window was exposed
// (a window that covered it went away; without a compositor nothing else restores it). The
// watch is on the GTK main loop and ends with the presenter. Nothing on Wayland.
void watch_presenter_exposure(Presenter& presenter, std::weak_ptr<larkspool::Guarded<ScreenState>> state);

// Moves and resizes the native surface; the GPU surface follows at the next draw.
void move_presenter(Presenter& presenter, const Placement& placement);

bool is_wayland(const Presenter& presenter);
// Wayland: stacks the subsurface under or over the toplevel's surface.
void restack_presenter(Presenter& presenter, bool under);
// Wayland: the subsurface shows nothing until the next draw.
void blank_presenter(Presenter& presenter);
// Wayland: handles what is already queued for the presenter's own queue, never blocking.
void dispatch_presenter_events(Presenter& presenter);

// Draws one frame: black, the picture fitted with black bars, the overlay over it; `scale`
// turns the overlay's page pixels into surface pixels. Throws on a GPU failure.
void draw_frame(Presenter& presenter, uint32_t width, uint32_t height, const larkspool::DecodedPicture* picture,
                const ScreenOverlay* overlay, double scale);

// Where the drawing time went, for the benchmark.
DrawTimes presenter_draw_times(const Presenter& presenter);

// "Vulkan" or "OpenGL ES": which back end draws.
const char* presenter_backend(const Presenter& presenter);

// The X11 child window, for tests that read it back; 0 on Wayland.
unsigned long presenter_x11_window(const Presenter& presenter);

// Tears down the GPU objects, then the native surface. Null is fine.
void destroy_presenter(Presenter* presenter) noexcept;

}  // namespace larkspool::desktop
