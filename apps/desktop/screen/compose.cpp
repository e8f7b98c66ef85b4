/*
 * Computes where the picture and the page's overlay land on the surface, and turns an overlay
 * request into pixels ready to blend. A request passes read_placed, the range check and the byte
 * count before its pixels are copied; overlay_body_limit repeats the first two, so both must
 * accept the same headers. Page rectangles stay in logical pixels until a scale is applied, while
 * corners are normalized device coordinates with y pointing up. The only shared state is the
 * atomic counter of overlay ids.
 */
#include "apps/desktop/screen/compose.h"

#include <atomic>
#include <cmath>
#include <limits>

#include "apps/desktop/screen/messages.h"
#include "core/error.h"
#include "core/text.h"

namespace larkspool::desktop {
namespace texts = larkspool::screen_texts;

// Takes the smaller of the two scales, then rounds the size and the offset; bars take up the rest.
// For 1920x800 in 1280x720 the scale is 2/3, the height 533 and y0 93.5 rounded to 94, so bottom
// is about -0.742 and top 0.739. W and H are divisors, so neither may be 0.
std::array<float, 4> picture_corners(uint32_t w, uint32_t h, uint32_t W, uint32_t H) {
  double pw = std::max<uint32_t>(w, 1), ph = std::max<uint32_t>(h, 1), sw = W, sh = H;
  double s = std::min(sw / pw, sh / ph);
  double dh = std::round(ph * s), y0 = std::round((sh - dh) * 0.5);
  double dw = std::round(pw * s), x0 = std::round((sw - dw) * 0.5);
  return {float(2 * x0 / sw - 1), float(1 - 2 * (y0 + dh) / sh), float(2 * (x0 + dw) / sw - 1), float(1 - 2 * y0 / sh)};
}

std::array<float, 12> colour_rows(uint8_t matrix, bool full_range) {
  double kr = 0.299, kb = 0.114;
  if (matrix == 1) kr = 0.2126, kb = 0.0722;
  if (matrix == 2) kr = 0.2627, kb = 0.0593;
  double kg = 1 - kr - kb;
  // In limited range black is byte 16 and white byte 235: 16/255 times ys is 16/219, which yo
  // cancels to 0, and 235 comes out as 1. The chroma centre, byte 128, is folded into each row's
  // constant.
  double ys = full_range ? 1 : double(float(255.0 / 219.0)), yo = full_range ? 0 : -16.0 / 219.0;
  double cs = full_range ? 1 : 255.0 / 224.0, c0 = 128.0 / 255.0;
  double rv = 2 * (1 - kr) * cs, bu = 2 * (1 - kb) * cs;
  double gu = 2 * kb * (1 - kb) * cs / kg, gv = 2 * kr * (1 - kr) * cs / kg;
  double rows[12] = {ys, 0,   rv,  yo - rv * c0,  //
                     ys, -gu, -gv, yo + (gu + gv) * c0, ys, bu, 0, yo - bu * c0};
  std::array<float, 12> out;
  for (int i = 0; i < 12; ++i) out[i] = float(rows[i]);
  return out;
}

std::array<float, 4> overlay_corners(const ScreenRect& rect, double scale, uint32_t W, uint32_t H) {
  double x = rect.x * scale, y = rect.y * scale, wd = rect.width * scale, ht = rect.height * scale;
  return {float(2 * x / W - 1), float(1 - 2 * (y + ht) / H), float(2 * (x + wd) / W - 1), float(1 - 2 * y / H)};
}

int32_t round_to_i32(double v) {
  if (std::isnan(v)) return 0;
  double r = std::round(v);
  // The limits are tested before the cast, since casting a double that int32_t can't hold is
  // undefined.
  if (r >= double(std::numeric_limits<int32_t>::max())) return std::numeric_limits<int32_t>::max();
  if (r <= double(std::numeric_limits<int32_t>::min())) return std::numeric_limits<int32_t>::min();
  return int32_t(r);
}

bool rect_in_range(const ScreenRect& r) {
  return std::fabs(r.x) <= 8192 && std::fabs(r.y) <= 8192 && r.width >= 0 && r.width <= 8192 && r.height >= 0 &&
         r.height <= 8192;
}

bool rect_hides(const std::optional<ScreenRect>& rect) { return !rect || !(rect->width >= 1) || !(rect->height >= 1); }

bool view_is_stale(const std::optional<ViewSize>& view, int W, int H) {
  if (!view) return false;
  return std::fabs(view->width - W) > 1 || std::fabs(view->height - H) > 1;
}

Placement place_rect(const ScreenRect& rect, int dx, int dy, int scale) {
  Placement p;
  p.x = dx + round_to_i32(rect.x);
  p.y = dy + round_to_i32(rect.y);
  p.width = round_to_i32(rect.width);
  p.height = round_to_i32(rect.height);
  p.scale = std::max(scale, 1);
  return p;
}

bool covers_window(const std::optional<Placement>& p, int TW, int TH) {
  // The sums are made in 64 bits, as a saturated x plus a width can pass the int32 range.
  return p && p->y <= 0 && p->x <= 0 && int64_t(p->x) + p->width >= TW && int64_t(p->y) + p->height >= TH;
}

ScreenRect read_screen_rect(const JsonReader& r, const Json& v) {
  larkspool::StructReader s(r, v, "struct Rect", {"x", "y", "width", "height"});
  return {r.f64(s.require("x")), r.f64(s.require("y")), r.f64(s.require("width")), r.f64(s.require("height"))};
}

ViewSize read_view_size(const JsonReader& r, const Json& v) {
  if (!v.is_array()) r.invalid_type(v, "a tuple of size 2");
  if (v.size() != 2) r.fail(v, "invalid length " + std::to_string(v.size()) + ", expected a tuple of size 2");
  return {r.f64(v[0]), r.f64(v[1])};
}

namespace {

struct Placed {
  ScreenRect rect;
  uint32_t width = 0, height = 0;
};

uint32_t read_u32(const JsonReader& r, const Json& v) {
  uint64_t n = r.u64(v);
  if (n > std::numeric_limits<uint32_t>::max())
    r.fail(v, "invalid value: integer `" + std::to_string(n) + "`, expected u32");
  return uint32_t(n);
}

// Refuses a repeated key with the reader's message; whitespace around the text is allowed.
Placed read_placed(const std::string& text) {
  larkspool::JsonDoc doc = larkspool::parse_json(text);
  JsonReader r(&doc);
  larkspool::StructReader s(r, doc.root, "struct Placed", {"rect", "size"});
  Placed p;
  p.rect = read_screen_rect(r, s.require("rect"));
  const Json& size = s.require("size");
  if (!size.is_array()) r.invalid_type(size, "a tuple of size 2");
  if (size.size() != 2) r.fail(size, "invalid length " + std::to_string(size.size()) + ", expected a tuple of size 2");
  p.width = read_u32(r, size[0]);
  p.height = read_u32(r, size[1]);
  return p;
}

// Also bounds the memory: 8192 x 8192 x 4 is 256 MiB, the largest overlay make_overlay copies.
bool placed_in_range(const Placed& p) { return rect_in_range(p.rect) && p.width <= 8192 && p.height <= 8192; }

// Gives each overlay of the process its own id, by which draw_frame tells whether its texture is
// current. Ids start at 0, so an id alone can't mean "nothing uploaded".
std::atomic<uint64_t> overlay_ids{0};

}  // namespace

OverlayRequest make_overlay(std::string_view body, const std::optional<std::string>& header) {
  OverlayRequest out;
  if (body.empty()) return out;
  if (!header) {
    out.refusal = texts::no_overlay_header;
    return out;
  }
  Placed p;
  try {
    p = read_placed(*header);
  } catch (const larkspool::Error& e) {
    out.refusal = e.message();
    return out;
  }
  if (!placed_in_range(p)) {
    out.refusal = texts::overlay_too_large;
    return out;
  }
  // The product is taken in 64 bits. A 2x3 overlay needs exactly 24 bytes; a size with a zero side
  // fails here, as the body isn't empty.
  if (body.size() != uint64_t(p.width) * p.height * 4) {
    out.refusal = texts::overlay_not_filled;
    return out;
  }
  auto o = std::make_shared<ScreenOverlay>();
  o->pixels.assign(body.begin(), body.end());
  for (size_t i = 0; i < o->pixels.size(); i += 4) {
    unsigned a = o->pixels[i + 3];
    // Rounds to nearest within integers: 200 at alpha 128 gives (25600 + 127) / 255 = 100. The
    // blend in draw_frame expects colours already multiplied by alpha.
    for (size_t c = 0; c < 3; ++c) o->pixels[i + c] = uint8_t((o->pixels[i + c] * a + 127) / 255);
  }
  o->rect = p.rect;
  o->width = p.width;
  o->height = p.height;
  o->id = overlay_ids.fetch_add(1);
  out.overlay = std::move(o);
  return out;
}

uint64_t overlay_body_limit(const std::optional<std::string>& header) {
  if (!header) return 0;
  try {
    Placed p = read_placed(*header);
    return placed_in_range(p) ? uint64_t(p.width) * p.height * 4 : 0;
  } catch (const larkspool::Error&) {
    return 0;
  }
}

bool picture_under(bool wayland, const char* env_value, bool nvidia_loaded) {
  if (env_value) {
    std::string_view v = env_value;
    // The empty check comes before the sequence length, which reads the first byte. Any value but
    // "1" or "0", such as "10", falls through to the driver rule below.
    if (larkspool::is_valid_utf8(v) && !v.empty() && larkspool::utf8_sequence_length(v, 0) == v.size()) {
      if (v == "1") return wayland;
      if (v == "0") return false;
    }
  }
  if (!wayland) return false;
  return !nvidia_loaded;
}

}  // namespace larkspool::desktop
