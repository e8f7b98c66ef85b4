// The screen's arithmetic as tables: the fit, the colour rows, the overlay's box, the
// placement in the window and the overlay's checks and premultiplication.
#include "apps/desktop/screen/compose.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "apps/desktop/screen/messages.h"

namespace larkspool::desktop {
namespace {
namespace texts = larkspool::screen_texts;
// NaN compares false with every number, so a range check written as a rejection (x < low) lets it
// through. The tables below use it to pin what each function does with it.
constexpr double nan = std::numeric_limits<double>::quiet_NaN();

// The corners are left, bottom, right, top in clip space, y upwards. For 1920x1080 in 1000x1000
// the height 562.5 becomes 563 and the top bar 218.5 becomes 219, so the top is 1 - 2 * 219 / 1000
// = 0.562 and the bottom 1 - 2 * 782 / 1000 = -0.564. The two bars differ by one pixel.
TEST(Compose, PicturesAreFittedWithWholePixelBars) {
  struct Case {
    uint32_t w, h, W, H;
    std::array<float, 4> corners;
  } cases[] = {
      {1920, 1080, 1000, 1000, {-1.f, -0.564f, 1.f, 0.562f}},  // bars above and below, 563 high at 219
      {1920, 1080, 1920, 1080, {-1.f, -1.f, 1.f, 1.f}},
      {100, 100, 400, 200, {-0.5f, -1.f, 0.5f, 1.f}},  // bars left and right
      {640, 360, 1, 1, {-1.f, -1.f, 1.f, 1.f}},
  };
  for (const Case& c : cases) {
    auto got = picture_corners(c.w, c.h, c.W, c.H);
    for (int i = 0; i < 4; ++i)
      EXPECT_FLOAT_EQ(got[i], c.corners[i]) << c.w << "x" << c.h << " in " << c.W << "x" << c.H << " [" << i << "]";
  }
}

// Y, Cb, Cr through the rows, as the shader does, clamped.
std::array<double, 3> rgb(const std::array<float, 12>& m, double y, double cb, double cr) {
  std::array<double, 3> out;
  for (int row = 0; row < 3; ++row) {
    // Each row is three weights and a constant. The constant carries the offsets of black and of
    // neutral chroma, so the samples go in as plain code / 255.
    double v = m[row * 4] * y + m[row * 4 + 1] * cb + m[row * 4 + 2] * cr + m[row * 4 + 3];
    // Saturated colours land slightly outside 0 to 1 because their codes are rounded, and a render
    // target would clamp them too.
    out[row] = std::clamp(v, 0.0, 1.0);
  }
  return out;
}

TEST(Compose, ColourRowsFollowTheMatrixAndRange) {
  auto full709 = colour_rows(1, true);
  EXPECT_FLOAT_EQ(full709[0], 1.f);
  EXPECT_FLOAT_EQ(full709[1], 0.f);
  EXPECT_FLOAT_EQ(full709[2], 1.5748f);
  // This is -1.5748 * 128 / 255: neutral chroma is code 128, not half of 255, so the offset is a
  // little over one half.
  EXPECT_FLOAT_EQ(full709[3], -0.79048784f);
  // Studio range spreads luma codes 16 to 235 over the whole range, hence 255 / 219.
  EXPECT_FLOAT_EQ(colour_rows(1, false)[0], 1.1643835306167603f);
  // The greys have neutral chroma, so they check range and offset but cannot tell one matrix from
  // another; the two reds do that.
  struct Case {
    uint8_t matrix;
    bool full;
    double y, cb, cr;
    std::array<double, 3> want;
  } cases[] = {
      {1, false, 16 / 255.0, 128 / 255.0, 128 / 255.0, {0, 0, 0}},
      {1, false, 235 / 255.0, 128 / 255.0, 128 / 255.0, {1, 1, 1}},
      {0, false, 235 / 255.0, 128 / 255.0, 128 / 255.0, {1, 1, 1}},
      {2, true, 0.5, 128 / 255.0, 128 / 255.0, {0.5, 0.5, 0.5}},
      // BT.709 studio red (R'G'B' 1, 0, 0): Y 63, Cb 102, Cr 240.
      {1, false, 63 / 255.0, 102 / 255.0, 240 / 255.0, {1, 0, 0}},
      // and as BT.601 it is another colour: the matrix matters.
      {0, false, 81 / 255.0, 90 / 255.0, 240 / 255.0, {1, 0, 0}},
  };
  for (const Case& c : cases) {
    auto got = rgb(colour_rows(c.matrix, c.full), c.y, c.cb, c.cr);
    // The tolerance absorbs 8-bit rounding: BT.709 red at Y 63, Cb 102, Cr 240 gives a green of
    // about 0.002.
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(got[i], c.want[i], 0.01) << int(c.matrix) << " " << c.y << " [" << i << "]";
  }
  // Red comes to 1.164 * 47 / 255 + 1.596 * 112 / 255, about 0.916.
  auto red601 = rgb(colour_rows(0, false), 63 / 255.0, 102 / 255.0, 240 / 255.0);
  EXPECT_LT(red601[0], 0.95);  // BT.709's red read as BT.601 is not pure red
}

TEST(Compose, TheOverlayBoxIsItsRectangleTimesTheScale) {
  auto whole = overlay_corners({0, 0, 300, 200}, 2, 600, 400);
  EXPECT_EQ(whole, (std::array<float, 4>{-1, -1, 1, 1}));
  // In device pixels the box runs from 300 to 450 of 600 across, giving 0 and 0.5, and from 0 to
  // 200 of 400 down, giving 1 at the top and 0 at the bottom.
  auto part = overlay_corners({150, 0, 75, 100}, 2, 600, 400);  // not made whole
  EXPECT_EQ(part, (std::array<float, 4>{0, 0, 0.5f, 1}));
}

// Halves round away from zero, before the anchor's origin is added: -10.5 becomes -11, and with dx
// 5 gives -6. The origin moves only the position, not the size, and the scale is carried along
// without multiplying anything.
TEST(Compose, PlacementRoundsTheRectangleAndTakesTheAnchorsOrigin) {
  struct Case {
    ScreenRect rect;
    int dx, dy, scale;
    Placement want;
  } cases[] = {
      {{10.5, 20.4, 300, 200}, 0, 0, 2, {11, 20, 300, 200, 2}},
      {{-10.5, 0.5, 1.2, 1.5}, 5, 7, 1, {-6, 8, 1, 2, 1}},
      {{nan, 3e12, -3e12, 1}, 0, 0, 0, {0, INT32_MAX, INT32_MIN, 1, 1}},  // NaN 0, saturated, scale at least 1
  };
  for (const Case& c : cases) EXPECT_EQ(place_rect(c.rect, c.dx, c.dy, c.scale), c.want) << c.rect.x;
}

// The far edges are position plus size: -10 + 900 = 890 passes 800, while a start at 1 leaves a
// column bare on the left even though the right edge reaches 801. That sum has to be taken in a
// type wider than int32_t or otherwise kept from overflowing.
TEST(Compose, APlacementCoversTheWindowOnlyWhenItReachesEveryEdge) {
  struct Case {
    std::optional<Placement> p;
    bool covers;
  } cases[] = {
      {std::nullopt, false},
      {Placement{0, 0, 800, 600, 1}, true},
      {Placement{-10, -5, 900, 700, 2}, true},
      {Placement{1, 0, 800, 600, 1}, false},
      {Placement{0, 0, 799, 600, 1}, false},
      {Placement{0, 0, 800, 599, 1}, false},
      {Placement{INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX, 1}, false},  // no overflow: it ends at -1
  };
  for (const Case& c : cases) EXPECT_EQ(covers_window(c.p, 800, 600), c.covers) << (c.p ? c.p->x : -1);
}

TEST(Compose, WhatHidesThePictureAndWhatIsStale) {
  EXPECT_TRUE(rect_hides(std::nullopt));
  // One side under a pixel is enough to hide the picture, however long the other is.
  EXPECT_TRUE(rect_hides(ScreenRect{0, 0, 0.9, 100}));
  EXPECT_FALSE(rect_hides(ScreenRect{0, 0, 1.2, 100}));
  EXPECT_TRUE(rect_hides(ScreenRect{0, 0, 100, nan}));
  // A view size that was never reported is not stale. A difference of one pixel either way is
  // tolerated, and 1.5 is not.
  EXPECT_FALSE(view_is_stale(std::nullopt, 800, 600));
  EXPECT_FALSE(view_is_stale(ViewSize{801, 599}, 800, 600));
  EXPECT_TRUE(view_is_stale(ViewSize{801.5, 600}, 800, 600));
  EXPECT_TRUE(view_is_stale(ViewSize{800, 598.5}, 800, 600));
  // Both limits are inclusive: positions down to -8192 and sizes from 0 to 8192 pass. Position and
  // size are judged separately, and NaN must fail.
  struct Case {
    ScreenRect rect;
    bool shown;
  } cases[] = {
      {{0, 0, 300, 200}, true},    {{-8192, 0, 300, 200}, true}, {{9000, 0, 300, 200}, false},
      {{0, 0, -1, 200}, false},    {{0, 0, 8193, 200}, false},   {{nan, 0, 300, 200}, false},
      {{0, -8192.5, 1, 1}, false}, {{0, 0, 8192, 8192}, true},
  };
  for (const Case& c : cases) EXPECT_EQ(rect_in_range(c.rect), c.shown) << c.rect.x << " " << c.rect.width;
}

std::string bytes(std::initializer_list<int> v) {
  std::string s;
  // Appending byte by byte keeps the zero bytes, at which a string built from a C literal would
  // end.
  for (int b : v) s.push_back(char(b));
  return s;
}

TEST(Compose, OverlaysArePremultipliedAndEachHasItsOwnId) {
  std::string header = R"({"rect": {"x": 1, "y": 2, "width": 30, "height": 40, "other": 5}, "size": [2, 1]})";
  auto a = make_overlay(bytes({200, 100, 50, 128, 9, 9, 9, 0}), header);
  ASSERT_TRUE(a.overlay) << a.refusal;
  // Each colour is multiplied by alpha / 255: 200 * 128 / 255 is 100.4, stored as 100. Alpha 0
  // wipes the colour out, whatever it was.
  EXPECT_EQ(a.overlay->pixels, std::vector<uint8_t>({100, 50, 25, 128, 0, 0, 0, 0}));
  EXPECT_EQ(a.overlay->rect, (ScreenRect{1, 2, 30, 40}));
  EXPECT_EQ(a.overlay->width, 2u);
  EXPECT_EQ(a.overlay->height, 1u);
  // The header may also be positional arrays with blanks around them; alpha 255 leaves the colours
  // unchanged.
  auto b = make_overlay(bytes({7, 8, 9, 255, 0, 0, 0, 255}), std::string(" [[1, 2, 30, 40], [2, 1]] "));
  ASSERT_TRUE(b.overlay) << b.refusal;
  EXPECT_EQ(b.overlay->pixels, std::vector<uint8_t>({7, 8, 9, 255, 0, 0, 0, 255}));
  EXPECT_EQ(b.overlay->rect, a.overlay->rect);
  // Ids come from one running count, so this holds only while nothing else makes an overlay
  // between the two calls.
  EXPECT_EQ(b.overlay->id, a.overlay->id + 1);
  // An empty body without a header clears the overlay: there is neither an overlay nor a refusal,
  // so callers must tell this apart from an error by the empty text.
  auto cleared = make_overlay("", std::nullopt);
  EXPECT_FALSE(cleared.overlay);
  EXPECT_EQ(cleared.refusal, "");
}

TEST(Compose, OverlaysThatDontFitAreRefused) {
  std::string two_by_one = R"({"rect": [0, 0, 10, 10], "size": [2, 1]})";
  // A 2x1 overlay needs exactly 2 * 1 * 4 = 8 bytes. The 8193 case has a body of the wrong length
  // too, yet is refused as too large, so the limits are checked before the length.
  struct Case {
    std::string body;
    std::optional<std::string> header;
    std::string refusal;
  } cases[] = {
      {std::string(8, 'a'), std::nullopt, std::string(texts::no_overlay_header)},
      {std::string(7, 'a'), two_by_one, std::string(texts::overlay_not_filled)},
      {std::string(9, 'a'), two_by_one, std::string(texts::overlay_not_filled)},
      {std::string(4, 'a'), R"({"rect": [0, 0, 10, 10], "size": [0, 1]})", std::string(texts::overlay_not_filled)},
      {std::string(8, 'a'), R"({"rect": [0, 0, -1, 10], "size": [2, 1]})", std::string(texts::overlay_too_large)},
      {std::string(8, 'a'), R"({"rect": [0, 0, 10, 10], "size": [8193, 1]})", std::string(texts::overlay_too_large)},
      {std::string(8, 'a'), R"({"rect": [0, 0, 10, 10]})", "missing field `size` at line 1 column 24"},
      {std::string(8, 'a'), R"({"rect": [0, 0, 10, 10], "size": [2, 1]} x)", "trailing characters at line 1 column 42"},
  };
  for (const Case& c : cases) {
    auto got = make_overlay(c.body, c.header);
    EXPECT_FALSE(got.overlay) << c.body.size();
    EXPECT_EQ(got.refusal, c.refusal) << c.body.size() << " " << c.header.value_or("none");
  }
  auto far_left = make_overlay(std::string(8, 'a'), std::string(R"({"rect": [-8192, 0, 10, 10], "size": [2, 1]})"));
  EXPECT_TRUE(far_left.overlay) << far_left.refusal;
}

TEST(Compose, TheOverlaysBodyIsReadNoFurtherThanItsHeaderAllows) {
  EXPECT_EQ(overlay_body_limit(std::string(R"({"rect": [0, 0, 10, 10], "size": [2, 1]})")), 8u);
  EXPECT_EQ(overlay_body_limit(std::string(R"({"rect": [0, 0, 10, 10], "size": [8192, 8192]})")), 8192ull * 8192 * 4);
  // Zero stands for every header that would be refused, so nothing of such a body needs reading.
  EXPECT_EQ(overlay_body_limit(std::string(R"({"rect": [0, 0, 10, 10], "size": [8193, 8192]})")), 0u);
  EXPECT_EQ(overlay_body_limit(std::string("{")), 0u);
  EXPECT_EQ(overlay_body_limit(std::nullopt), 0u);
}

TEST(Compose, ThePictureGoesUnderThePageOnlyOnWayland) {
  // Only the exact values "1" and "0" override the choice, and only on Wayland. Anything else,
  // such as "10", an empty value or invalid UTF-8, counts as unset, and then the picture goes
  // under unless the driver is NVIDIA's.
  struct Case {
    bool wayland;
    const char* env;
    bool nvidia, under;
  } cases[] = {
      {false, "1", false, false},      {false, nullptr, false, false}, {true, nullptr, false, true},
      {true, nullptr, true, false},    {true, "1", true, true},        {true, "0", false, false},
      {true, "10", true, false},       {true, "10", false, true},      {true, "x", false, true},
      {true, "\xc3\xa9", true, false}, {true, "\xff", false, true},    {true, "", false, true},
  };
  for (const Case& c : cases)
    EXPECT_EQ(picture_under(c.wayland, c.env, c.nvidia), c.under)
        << c.wayland << " " << (c.env ? c.env : "unset") << " " << c.nvidia;
}

}  // namespace
}  // namespace larkspool::desktop
