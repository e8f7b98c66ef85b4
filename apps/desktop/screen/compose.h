#pragma once
// The screen's arithmetic, with no window and no GPU: where the picture and the overlay lie
// in the surface, the YUV to RGB rows, where the surface lies in the window, and the checks
// and premultiplication of the page's overlay. Everything the drawing and the placement use
// is computed here once, so it is tested as tables.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "apps/desktop/screen/screen.h"
#include "core/json.h"

namespace larkspool::desktop {

// Left, bottom, right, top of a w x h picture fitted into a W x H surface (aspect kept,
// whole pixels, centred), in normalized device coordinates.
std::array<float, 4> picture_corners(uint32_t w, uint32_t h, uint32_t W, uint32_t H);

// The red, green and blue rows (Y, Cb, Cr, constant) for a matrix index (0 BT.601, 1 BT.709,
// 2 BT.2020; others as BT.601) and range.
std::array<float, 12> colour_rows(uint8_t matrix, bool full_range);

// The overlay's corners: its rectangle times `scale` in a W x H surface.
std::array<float, 4> overlay_corners(const ScreenRect& rect, double scale, uint32_t W, uint32_t H);

// Nearest whole number, halves away from zero, saturated to int32; NaN is 0.
int32_t round_to_i32(double v);

// Whether the page's rectangle is shown at all: |x|, |y| <= 8192 and 0 <= width, height <= 8192.
bool rect_in_range(const ScreenRect& rect);

// Whether `rect` hides the picture: none, or under 1 pixel wide or high (NaN too).
bool rect_hides(const std::optional<ScreenRect>& rect);

// Whether the page's viewport and the web view's allocation disagree by more than 1 pixel.
bool view_is_stale(const std::optional<ViewSize>& view, int W, int H);

// The placement of `rect` for a web view whose origin lies at (dx, dy) in the toplevel.
Placement place_rect(const ScreenRect& rect, int dx, int dy, int scale);

// Whether a placement covers the whole toplevel of TW x TH logical pixels (on Wayland the
// picture is then not drawn).
bool covers_window(const std::optional<Placement>& placement, int TW, int TH);

// The page's header "overlay" and its pixels made into an overlay (premultiplied, with the
// next id), or the sentence that refuses them. An empty body is none.
struct OverlayRequest {
  OverlayRef overlay;   // none: clear
  std::string refusal;  // not empty: refused, the overlay stays as it was
};
OverlayRequest make_overlay(std::string_view body, const std::optional<std::string>& header);

// The most bytes worth reading for an overlay with this header: its pixels' length when the
// header is good and in range, else 0. The body is then read one byte past it at most, so a
// longer body is still refused as one that doesn't fill its size.
uint64_t overlay_body_limit(const std::optional<std::string>& header);

// Reads `Rect`: {x, y, width, height} (other keys skipped) or [x, y, width, height].
ScreenRect read_screen_rect(const larkspool::JsonReader& r, const larkspool::Json& v);
// Reads a view size: exactly two numbers.
ViewSize read_view_size(const larkspool::JsonReader& r, const larkspool::Json& v);

// Whether the page should stack the picture under itself (screen_under): Wayland only, by
// LARKSPOOL_PICTURE_UNDER when it is one character, else unless the NVIDIA driver is loaded.
bool picture_under(bool wayland, const char* env_value, bool nvidia_loaded);

}  // namespace larkspool::desktop
