#pragma once
// A GTK window with a real WebKitWebView on an X server of the test's own (Xvfb at GDK_SCALE
// 2), the screen attached to it, and the test's own X connection to read the child window.
// Every wait is for a condition, with a generous deadline.
#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <string>

#include "apps/desktop/screen/anchor.h"
#include "apps/desktop/screen/presenter.h"
#include "apps/desktop/screen/screen.h"
#include "tests/support/main_loop.h"
#include "tests/support/own_display.h"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>
// Last: Xlib's macros (None, Bool, …) would clash with the headers above.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace larkspool::desktop {

class ScreenWindow : public ::testing::Test {
protected:
  static constexpr int kWidth = 800, kHeight = 600;  // logical pixels; the server sees twice that

  void SetUp() override {
    if (!xvfb.start("1800x1400x24")) GTEST_SKIP() << "no Xvfb here";
    xvfb.use();
    display_name = xvfb.name();
    setenv("GDK_SCALE", "2", 1);
    setenv("GDK_BACKEND", "x11", 1);
    setenv("GTK_A11Y", "none", 1);
    setenv("NO_AT_BRIDGE", "1", 1);
    setenv("GDK_CORE_DEVICE_EVENTS", "1", 1);  // core pointer events, which the tests watch
    ASSERT_TRUE(gtk_init_check(nullptr, nullptr));
    x = XOpenDisplay(display_name.c_str());
    ASSERT_TRUE(x);
    window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_default_size(GTK_WINDOW(window), kWidth, kHeight);
    // The web view sits two boxes deep, as it may in the program's window.
    GtkWidget* outer = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
    GtkWidget* inner = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
    view = webkit_web_view_new();
    gtk_box_pack_start(GTK_BOX(inner), view, TRUE, TRUE, 0);
    gtk_box_pack_start(GTK_BOX(outer), inner, TRUE, TRUE, 0);
    gtk_container_add(GTK_CONTAINER(window), outer);
    webkit_web_view_load_html(WEBKIT_WEB_VIEW(view), "<body style='background:#fff'></body>", nullptr);
    gtk_widget_show_all(window);
    ASSERT_TRUE(pump_until([&] {
      return gtk_widget_get_mapped(view) && gtk_widget_get_allocated_width(view) == kWidth &&
             gtk_widget_get_allocated_height(view) == kHeight;
    })) << "the window shows";
    attach_screen(screen, window);
  }

  void TearDown() override {
    close_screen(screen);
    if (window) gtk_widget_destroy(window);
    if (x) XCloseDisplay(x);
  }

  // Runs the main loop until `done`, for at most 60 s.
  static bool pump_until(const std::function<bool()>& done) {
    return larkspool::testing::pump_until(done);
  }

  // Runs the main loop until everything queued at idle priority so far has run.
  static void settle() {
    bool ran = false;
    g_idle_add_full(
        G_PRIORITY_LOW,
        [](gpointer d) -> gboolean {
          *static_cast<bool*>(d) = true;
          return G_SOURCE_REMOVE;
        },
        &ran, nullptr);
    pump_until([&] { return ran; });
  }

  SharedScreenState state() { return (*screen.slot.lock())->state; }

  unsigned long child_window() {
    auto s = state()->lock();
    return s->presenter ? presenter_x11_window(*s->presenter) : 0;
  }

  // A solid picture: every Y, Cb and Cr sample the same.
  static larkspool::PictureRef solid(uint32_t w, uint32_t h, uint8_t y, uint8_t cb, uint8_t cr, uint8_t matrix,
                                     bool full = false) {
    auto p = std::make_shared<larkspool::DecodedPicture>();
    uint64_t luma = uint64_t(w) * h, chroma = uint64_t(w - w / 2) * (h - h / 2);
    p->data.assign(luma, y);
    p->data.insert(p->data.end(), chroma, cb);
    p->data.insert(p->data.end(), chroma, cr);
    p->width = w;
    p->height = h;
    p->matrix = matrix;
    p->full_range = full;
    p->id = larkspool::next_picture_id();
    return p;
  }

  // The child window's pixel as the X server holds it.
  std::array<int, 3> pixel(unsigned long child, int px, int py) {
    XImage* image = XGetImage(x, child, px, py, 1, 1, AllPlanes, ZPixmap);
    if (!image) return {-1, -1, -1};
    unsigned long v = XGetPixel(image, 0, 0);
    XDestroyImage(image);
    return {int((v >> 16) & 0xff), int((v >> 8) & 0xff), int(v & 0xff)};
  }

  static bool near(std::array<int, 3> got, std::array<int, 3> want) {
    for (int i = 0; i < 3; ++i)
      if (std::abs(got[i] - want[i]) > 2) return false;
    return true;
  }

  larkspool::testing::OwnDisplay xvfb;
  std::string display_name;
  Display* x = nullptr;
  GtkWidget* window = nullptr;
  GtkWidget* view = nullptr;
  Screen screen;
};

}  // namespace larkspool::desktop
