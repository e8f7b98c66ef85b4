#pragma once
// The drawing apparatus of one window: a native surface of the program's own inside the
// toplevel window (an X11 child window on its own connection, or a Wayland subsurface) and
// an EGL + OpenGL ES 3 context drawing into it. What it guarantees:
//   - The surface takes no pointer input: clicks over the picture reach the web view.
//   - Every failure is an Error with a readable chain; nothing made so far is left behind.
//   - The context is current only inside a draw, so any thread may draw under the screen's
//     mutex (the play thread and the GTK thread do).
#include <cstdint>

#include "apps/desktop/screen/screen.h"

namespace larkspool_lib {

// Draws one frame: the picture fitted with black bars, the overlay over it; `scale` turns
// the overlay's page pixels into surface pixels. GPU failures are logged and leave the
// presenter as it is.
void draw_frame(Presenter& presenter, uint32_t width, uint32_t height, const larkspool::DecodedPicture* picture,
                const ScreenOverlay* overlay, double scale);

// Tears down the GPU objects, then the native surface. Null is fine.
void destroy_presenter(Presenter* presenter) noexcept;

}  // namespace larkspool_lib
