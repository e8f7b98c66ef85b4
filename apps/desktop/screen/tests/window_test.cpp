// The screen in a real GTK window over a real web view, read back from the X server: where
// the child window goes at scale 2, what it shows, that clicks pass through it, and when
// the presenter comes and goes.
#include <cstdio>

#include "apps/desktop/screen/compose.h"
#include "apps/desktop/screen/tests/window_fixture.h"

namespace larkspool::desktop {
namespace {

// BT.709 studio-range red: R'G'B' (255, 0, 0).
constexpr uint8_t kRedY = 63, kRedCb = 102, kRedCr = 240;

TEST_F(ScreenWindow, TheChildWindowSitsAtTheScaledRectangleAndShowsThePictureWithBars) {
  int dx = -1, dy = -1;
  ASSERT_TRUE(gtk_widget_translate_coordinates(view, window, 0, 0, &dx, &dy));
  ASSERT_EQ(dx, 0);
  ASSERT_EQ(dy, 0);
  show_on_screen(screen, solid(320, 240, kRedY, kRedCb, kRedCr, 1));  // 4:3 in 3:2: bars left and right
  set_screen(screen, ScreenRect{10.5, 20.4, 300, 200}, false, ViewSize{kWidth, kHeight});
  ASSERT_TRUE(pump_until([&] { return child_window() != 0; }));
  unsigned long child = child_window();
  Window root;
  int cx, cy;
  unsigned cw, ch, border, depth;
  ASSERT_TRUE(XGetGeometry(x, child, &root, &cx, &cy, &cw, &ch, &border, &depth));
  EXPECT_EQ(cx, 22);
  EXPECT_EQ(cy, 40);
  EXPECT_EQ(cw, 600u);
  EXPECT_EQ(ch, 400u);
  {
    auto s = state()->lock();
    EXPECT_EQ(s->pixel_width, 600u);
    EXPECT_EQ(s->pixel_height, 400u);
    EXPECT_EQ(s->placement, (Placement{11, 20, 300, 200, 2}));
  }
  // 320x240 fitted into 600x400: 533 wide from x 34.
  struct Spot {
    int px, py;
    std::array<int, 3> rgb;
  } spots[] = {{300, 200, {255, 0, 0}}, {40, 5, {255, 0, 0}},  {560, 395, {255, 0, 0}}, {10, 200, {0, 0, 0}},
               {32, 200, {0, 0, 0}},    {568, 200, {0, 0, 0}}, {595, 10, {0, 0, 0}}};
  for (const Spot& s : spots) {
    std::array<int, 3> got;
    bool ok = pump_until([&] { return near(got = pixel(child, s.px, s.py), s.rgb); });
    EXPECT_TRUE(ok) << s.px << "," << s.py << " is " << got[0] << " " << got[1] << " " << got[2];
  }
  // A new rectangle moves the same child; the picture is drawn again at the new size.
  set_screen(screen, ScreenRect{100, 50, 200, 200}, false, ViewSize{kWidth, kHeight});
  ASSERT_TRUE(pump_until([&] { return state()->lock()->placement == Placement{100, 50, 200, 200, 2}; }));
  EXPECT_EQ(child_window(), child);
  ASSERT_TRUE(XGetGeometry(x, child, &root, &cx, &cy, &cw, &ch, &border, &depth));
  EXPECT_EQ(cx, 200);
  EXPECT_EQ(cy, 100);
  EXPECT_EQ(cw, 400u);
  EXPECT_EQ(ch, 400u);
  std::array<int, 3> got;
  EXPECT_TRUE(pump_until([&] {
    return near(got = pixel(child, 200, 10), {0, 0, 0});
  }))  // bars above now
      << got[0] << " " << got[1] << " " << got[2];
  EXPECT_TRUE(pump_until([&] { return near(got = pixel(child, 200, 200), {255, 0, 0}); }));
}

TEST_F(ScreenWindow, TheOverlayIsBlendedPremultipliedOverThePicture) {
  show_on_screen(screen, solid(64, 64, kRedY, kRedCb, kRedCr, 1));
  set_screen(screen, ScreenRect{0, 0, 300, 300}, false, std::nullopt);
  ASSERT_TRUE(pump_until([&] { return child_window() != 0; }));
  std::string pixels = {char(200), char(100), char(50), char(128), char(0), char(0), char(255), char(255)};
  OverlayRequest made = make_overlay(pixels, std::string(R"({"rect": [0, 0, 300, 300], "size": [2, 1]})"));
  ASSERT_TRUE(made.overlay) << made.refusal;
  set_screen_overlay(screen, made.overlay);
  unsigned long child = child_window();
  std::array<int, 3> got;
  // (100, 50, 25) over red with 127/255 of it left: (227, 50, 25); the opaque texel replaces it.
  EXPECT_TRUE(pump_until([&] {
    return near(got = pixel(child, 100, 300), {227, 50, 25});
  })) << got[0]
      << " " << got[1] << " " << got[2];
  EXPECT_TRUE(pump_until([&] {
    return near(got = pixel(child, 500, 300), {0, 0, 255});
  })) << got[0]
      << " " << got[1] << " " << got[2];
  set_screen_overlay(screen, nullptr);
  EXPECT_TRUE(pump_until([&] { return near(got = pixel(child, 500, 300), {255, 0, 0}); }));
}

// Raw X events as GDK receives them, before GTK makes them its own.
struct Seen {
  int inferior_leaves = 0, presses = 0;
  unsigned long press_subwindow = 1;
};
GdkFilterReturn watch(GdkXEvent* xevent, GdkEvent*, gpointer data) {
  auto* e = static_cast<XEvent*>(xevent);
  auto* seen = static_cast<Seen*>(data);
  if (e->type == LeaveNotify && e->xcrossing.detail == NotifyInferior) seen->inferior_leaves++;
  if (e->type == ButtonPress) {
    seen->presses++;
    seen->press_subwindow = e->xbutton.subwindow;
  }
  return GDK_FILTER_CONTINUE;
}

int xdotool(const std::string& display, const std::string& args) {
  std::string command = "DISPLAY=" + display + " /usr/bin/xdotool " + args;
  return std::system(command.c_str());
}

TEST_F(ScreenWindow, ClicksOverThePicturePassToThePage) {
  if (access("/usr/bin/xdotool", X_OK) != 0) GTEST_SKIP() << "no xdotool here";
  show_on_screen(screen, solid(64, 64, kRedY, kRedCb, kRedCr, 1));
  set_screen(screen, ScreenRect{100, 100, 300, 200}, false, std::nullopt);
  ASSERT_TRUE(pump_until([&] { return child_window() != 0; }));
  Seen seen;
  gdk_window_add_filter(nullptr, watch, &seen);
  int ox = 0, oy = 0;
  gdk_window_get_origin(gtk_widget_get_window(window), &ox, &oy);  // device pixels
  // From outside the picture into it (the child covers 200..800 x 200..600), then a click.
  std::string outside = std::to_string(ox + 1200) + " " + std::to_string(oy + 1000);
  std::string inside = std::to_string(ox + 500) + " " + std::to_string(oy + 400);
  ASSERT_EQ(xdotool(display_name, "mousemove --sync " + outside), 0);
  ASSERT_EQ(xdotool(display_name, "mousemove --sync " + inside + " click 1"), 0);
  EXPECT_TRUE(pump_until([&] { return seen.presses > 0; })) << "the window got the click";
  EXPECT_EQ(seen.press_subwindow, 0u) << "the press went to the child window";
  EXPECT_EQ(seen.inferior_leaves, 0) << "the pointer left the window for the child";
  gdk_window_remove_filter(nullptr, watch, &seen);
}

// Each presenter update with a presenter draws once, so the draws count the updates.
TEST_F(ScreenWindow, AChangedStackingUpdatesThePresenterTwiceAndAnUnchangedOneOnce) {
  show_on_screen(screen, solid(64, 64, kRedY, kRedCb, kRedCr, 1));
  const ScreenRect rect{50, 50, 200, 100};
  set_screen(screen, rect, false, ViewSize{kWidth, kHeight});
  ASSERT_TRUE(pump_until([&] { return child_window() != 0; }));
  settle();
  struct Step {
    bool under;
    uint64_t updates;
  } steps[] = {{false, 1}, {false, 1}, {true, 2}, {true, 1}, {false, 2}};
  int n = 0;
  for (const Step& s : steps) {
    uint64_t before = state()->lock()->presented;
    set_screen(screen, rect, s.under, ViewSize{kWidth, kHeight});
    settle();
    EXPECT_EQ(state()->lock()->presented - before, s.updates) << "step " << n;
    EXPECT_EQ(state()->lock()->under, s.under) << "step " << n;
    ++n;
  }
}

TEST_F(ScreenWindow, ThePageHearsBackOnlyOnceThePictureIsDrawn) {
  show_on_screen(screen, solid(64, 64, kRedY, kRedCb, kRedCr, 1));
  uint64_t before = state()->lock()->presented;
  set_screen(screen, ScreenRect{0, 0, 300, 200}, false, ViewSize{kWidth, kHeight});
  EXPECT_NE(child_window(), 0u);
  EXPECT_EQ(state()->lock()->presented, before + 1);
}

// No compositor here: what a window over the picture leaves behind stays until it is drawn again.
TEST_F(ScreenWindow, AWindowThatCoveredThePictureLeavesItWholeWhenItGoes) {
  show_on_screen(screen, solid(64, 64, kRedY, kRedCb, kRedCr, 1));
  set_screen(screen, ScreenRect{0, 0, 300, 200}, false, ViewSize{kWidth, kHeight});
  ASSERT_TRUE(pump_until([&] { return child_window() != 0; }));
  int ox = 0, oy = 0;
  gdk_window_get_origin(gtk_widget_get_window(window), &ox, &oy);  // device pixels
  Window root = DefaultRootWindow(x);
  std::array<int, 3> got;
  ASSERT_TRUE(pump_until([&] { return near(got = pixel(root, ox + 300, oy + 200), {255, 0, 0}); }));
  Window cover = XCreateSimpleWindow(x, root, ox + 100, oy + 100, 400, 200, 0, 0, 0x0000ff);
  XMapRaised(x, cover);
  XSync(x, False);
  ASSERT_TRUE(pump_until([&] { return near(got = pixel(root, ox + 300, oy + 200), {0, 0, 255}); }));
  XDestroyWindow(x, cover);
  XSync(x, False);
  EXPECT_TRUE(pump_until([&] {
    return near(got = pixel(root, ox + 300, oy + 200), {255, 0, 0});
  })) << got[0]
      << " " << got[1] << " " << got[2];
}

// The page hides the picture once its still is painted; the window shows that still a while
// later on a busy machine, so the picture stays over it a moment.
TEST_F(ScreenWindow, AHiddenPictureStaysAMomentAndAPlaceAskedMeanwhileKeepsIt) {
  show_on_screen(screen, solid(64, 64, kRedY, kRedCb, kRedCr, 1));
  const ScreenRect rect{0, 0, 300, 200};
  set_screen(screen, rect, false, ViewSize{kWidth, kHeight});
  ASSERT_NE(child_window(), 0u);
  set_screen(screen, std::nullopt, false, ViewSize{kWidth, kHeight});
  EXPECT_NE(child_window(), 0u) << "gone at once";
  EXPECT_TRUE(pump_until([&] { return child_window() == 0; }));

  set_screen(screen, rect, false, ViewSize{kWidth, kHeight});
  const unsigned long child = child_window();
  ASSERT_NE(child, 0u);
  set_screen(screen, std::nullopt, false, ViewSize{kWidth, kHeight});
  set_screen(screen, rect, false, ViewSize{kWidth, kHeight});
  // Well past the moment, the same child still shows the picture.
  const gint64 until = g_get_monotonic_time() + 750'000;
  pump_until([&] { return g_get_monotonic_time() >= until; });
  EXPECT_EQ(child_window(), child);
  // Under the page a hidden picture goes at once: no still is painted over it.
  set_screen(screen, rect, true, ViewSize{kWidth, kHeight});
  ASSERT_TRUE(pump_until([&] { return child_window() != 0; }));
  set_screen(screen, std::nullopt, true, ViewSize{kWidth, kHeight});
  settle();
  EXPECT_EQ(child_window(), 0u);
}

TEST_F(ScreenWindow, ThePresenterFollowsThePagesRequestsUntilTheScreenCloses) {
  show_on_screen(screen, solid(64, 64, 16, 128, 128, 1));
  struct Step {
    std::optional<ScreenRect> rect;
    std::optional<ViewSize> view;
    bool presenter;
  } steps[] = {
      {ScreenRect{0, 0, 100, 100}, ViewSize{kWidth + 1.5, kHeight}, false},  // a stale viewport
      {ScreenRect{0, 0, 0.9, 100}, ViewSize{kWidth + 1, kHeight - 1}, false},
      {ScreenRect{0, 0, 1.2, 100}, ViewSize{kWidth + 1, kHeight - 1}, true},
      {ScreenRect{0, 0, 100, 100}, ViewSize{kWidth + 1.5, kHeight}, true},  // stale: stays where it was
      {ScreenRect{9000, 0, 100, 100}, std::nullopt, false},
      {ScreenRect{-8192, 0, 100, 100}, std::nullopt, true},
      {std::nullopt, std::nullopt, false},
  };
  int n = 0;
  for (const Step& s : steps) {
    set_screen(screen, s.rect, false, s.view);
    settle();
    // A hidden picture goes a moment later.
    if (!s.presenter) pump_until([&] { return child_window() == 0; });
    EXPECT_EQ(child_window() != 0, s.presenter) << "step " << n;
    ++n;
  }
  // Unmapped, the web view has no picture; mapped again, a new presenter comes.
  set_screen(screen, ScreenRect{0, 0, 100, 100}, false, std::nullopt);
  ASSERT_TRUE(pump_until([&] { return child_window() != 0; }));
  gtk_widget_hide(view);
  ASSERT_TRUE(pump_until([&] { return !gtk_widget_get_mapped(view); }));
  set_screen(screen, ScreenRect{0, 0, 100, 100}, false, std::nullopt);  // an update finds it unmapped
  settle();
  ASSERT_EQ(child_window(), 0u);
  gtk_widget_show(view);
  EXPECT_TRUE(pump_until([&] { return child_window() != 0; }));
  // Closed, the child window goes and none comes back.
  unsigned long child = child_window();
  close_screen(screen);
  EXPECT_EQ(child_window(), 0u);
  XSync(x, False);
  auto old = XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
  Window root;
  int cx, cy;
  unsigned cw, ch, border, depth;
  EXPECT_FALSE(XGetGeometry(x, child, &root, &cx, &cy, &cw, &ch, &border, &depth)) << "the child window is gone";
  XSetErrorHandler(old);
  set_screen(screen, ScreenRect{0, 0, 100, 100}, false, std::nullopt);
  settle();
  EXPECT_EQ(child_window(), 0u);
  EXPECT_TRUE(state()->lock()->closed);
}

}  // namespace
}  // namespace larkspool::desktop
