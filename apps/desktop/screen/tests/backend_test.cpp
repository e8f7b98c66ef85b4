// The screen's two back ends on Mesa's software drivers, read back from the X server: Vulkan
// draws when it can, OpenGL ES when there is no Vulkan driver, both the same picture; and
// the error when neither can draw.
#include <cstdio>
#include <vector>

#include "apps/desktop/screen/compose.h"
#include "apps/desktop/screen/tests/window_fixture.h"
#include "core/error.h"
#include "tests/support/scoped_env.h"

namespace larkspool::desktop {
namespace {
using larkspool::testing::ScopedEnv;

// A loader list that names no driver: the Vulkan loader finds none.
constexpr const char* kNoDriver = "/nonexistent/larkspool-no-driver.json";
constexpr uint8_t kRedY = 63, kRedCb = 102, kRedCr = 240;

struct Capture {
  int width = 0, height = 0;
  std::vector<std::array<int, 3>> rgb;
  bool operator==(const Capture&) const = default;
};

class ScreenBackends : public ScreenWindow {
protected:
  Capture capture(unsigned long child, int w, int h) {
    Capture c;
    XImage* image = XGetImage(x, child, 0, 0, unsigned(w), unsigned(h), AllPlanes, ZPixmap);
    if (!image) return c;
    c.width = w, c.height = h;
    for (int py = 0; py < h; ++py)
      for (int px = 0; px < w; ++px) {
        unsigned long v = XGetPixel(image, px, py);
        c.rgb.push_back({int((v >> 16) & 0xff), int((v >> 8) & 0xff), int(v & 0xff)});
      }
    XDestroyImage(image);
    return c;
  }

  // The frame once the server shows it whole: two reads in a row agree, a bar pixel is
  // black and the picture's middle is not.
  Capture settled_frame(int w, int h) {
    Capture last, now;
    bool ok = pump_until([&] {
      unsigned long child = child_window();
      if (!child) return false;
      now = capture(child, w, h);
      bool same = now == last && !now.rgb.empty();
      last = now;
      return same && now.rgb[size_t(w) * 2 + w / 2] == std::array<int, 3>{0, 0, 0} &&
             now.rgb[size_t(w) * (h / 2) + w / 2] != std::array<int, 3>{0, 0, 0};
    });
    EXPECT_TRUE(ok) << "the frame shows";
    return now;
  }

  std::string backend() {
    auto s = state()->lock();
    return s->presenter ? presenter_backend(*s->presenter) : "";
  }
};

// Smooth ramps and sharp edges in all three planes, chroma at half size and odd sizes.
larkspool::PictureRef pattern(uint32_t w, uint32_t h) {
  auto p = std::make_shared<larkspool::DecodedPicture>();
  uint32_t cw = w - w / 2, ch = h - h / 2;
  for (uint32_t y = 0; y < h; ++y)
    for (uint32_t x = 0; x < w; ++x) p->data.push_back(uint8_t(16 + (x * 219 / (w - 1) + (y % 8 < 4 ? 0 : 40)) % 220));
  for (uint32_t y = 0; y < ch; ++y)
    for (uint32_t x = 0; x < cw; ++x) p->data.push_back(uint8_t(16 + y * 224 / (ch - 1)));
  for (uint32_t y = 0; y < ch; ++y)
    for (uint32_t x = 0; x < cw; ++x) p->data.push_back(uint8_t(x < cw / 2 ? 40 : 200));
  p->width = w;
  p->height = h;
  p->matrix = 1;
  p->id = larkspool::next_picture_id();
  return p;
}

// Premultiplied colours with alpha from clear to opaque.
OverlayRef overlay_pattern() {
  std::string pixels;
  const int w = 40, h = 30;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      pixels += char(x * 6);
      pixels += char(255 - y * 8);
      pixels += char((x * y) % 256);
      pixels += char(x * 255 / (w - 1));
    }
  // No edge on a pixel's centre: there the two APIs' rasterization rules, each in its own
  // y direction, would give the row to different sides.
  OverlayRequest made = make_overlay(pixels, std::string(R"({"rect": [12.5, 7.3, 150, 90.1], "size": [40, 30]})"));
  EXPECT_TRUE(made.overlay) << made.refusal;
  return made.overlay;
}

TEST_F(ScreenBackends, VulkanDrawsThePictureAsOpenGlEsDoes) {
  const ScreenRect rect{20, 10, 300, 200};  // 600 x 400 device pixels
  const int W = 600, H = 400;
  show_on_screen(screen, pattern(97, 61));
  set_screen_overlay(screen, overlay_pattern());
  set_screen(screen, rect, false, std::nullopt);
  ASSERT_TRUE(pump_until([&] { return child_window() != 0; }));
  ASSERT_EQ(backend(), "Vulkan");
  Capture vulkan = settled_frame(W, H);
  set_screen(screen, std::nullopt, false, std::nullopt);
  ASSERT_TRUE(pump_until([&] { return child_window() == 0; }));

  ScopedEnv no_driver("VK_ICD_FILENAMES", kNoDriver);
  set_screen(screen, rect, false, std::nullopt);
  ASSERT_TRUE(pump_until([&] { return child_window() != 0; }));
  ASSERT_EQ(backend(), "OpenGL ES");
  Capture gl = settled_frame(W, H);
  ASSERT_EQ(gl.rgb.size(), vulkan.rgb.size());
  std::array<int, 3> most{0, 0, 0};
  size_t worst = 0, by_difference[4] = {0, 0, 0, 0};  // 0, 1, 2, more
  for (size_t i = 0; i < gl.rgb.size(); ++i) {
    int largest = 0;
    for (int c = 0; c < 3; ++c) {
      int d = std::abs(gl.rgb[i][c] - vulkan.rgb[i][c]);
      largest = std::max(largest, d);
      if (d > most[c]) most[c] = d, worst = i;
    }
    by_difference[std::min(largest, 3)] += 1;
  }
  std::printf(
      "Vulkan against OpenGL ES, %dx%d: max difference R %d G %d B %d; pixels the same %zu, 1 apart %zu, "
      "2 apart %zu, more %zu\n",
      W, H, most[0], most[1], most[2], by_difference[0], by_difference[1], by_difference[2], by_difference[3]);
  for (int c = 0; c < 3; ++c)
    EXPECT_LE(most[c], 2) << "channel " << c << " at " << worst % W << "," << worst / W << ": Vulkan "
                          << vulkan.rgb[worst][c] << ", OpenGL ES " << gl.rgb[worst][c];
}

TEST_F(ScreenBackends, OpenGlEsDrawsWithoutAVulkanDriverAndNothingIsSaid) {
  struct Case {
    const char* name;
    std::optional<std::string> icd;
    const char* backend;
  } cases[] = {{"a Vulkan driver", std::nullopt, "Vulkan"}, {"no Vulkan driver", kNoDriver, "OpenGL ES"}};
  for (const Case& c : cases) {
    ScopedEnv icd("VK_ICD_FILENAMES", c.icd);
    show_on_screen(screen, solid(64, 48, kRedY, kRedCb, kRedCr, 1));
    ::testing::internal::CaptureStderr();
    set_screen(screen, ScreenRect{0, 0, 200, 150}, false, std::nullopt);
    bool made = pump_until([&] { return child_window() != 0; });
    std::string said = ::testing::internal::GetCapturedStderr();
    ASSERT_TRUE(made) << c.name << ": " << said;
    EXPECT_EQ(backend(), c.backend) << c.name;
    EXPECT_EQ(said.find("The player's screen"), std::string::npos) << c.name << ": " << said;
    std::array<int, 3> got;
    EXPECT_TRUE(pump_until([&] {
      return near(got = pixel(child_window(), 200, 150), {255, 0, 0});
    })) << c.name
        << ": " << got[0] << " " << got[1] << " " << got[2];
    set_screen(screen, std::nullopt, false, std::nullopt);
    ASSERT_TRUE(pump_until([&] { return child_window() == 0; })) << c.name;
  }
}

TEST_F(ScreenBackends, WhenNeitherBackEndCanDrawTheErrorIsOpenGlEsOne) {
  ScopedEnv icd("VK_ICD_FILENAMES", kNoDriver);
  ScopedEnv dri("LIBGL_DRIVERS_PATH", "/nonexistent/larkspool-no-drivers");
  GdkWindow* toplevel = gtk_widget_get_window(window);
  try {
    create_presenter(toplevel, Placement{0, 0, 100, 100, 2});
    FAIL() << "a presenter without a GPU";
  } catch (const larkspool::Error& e) {
    const std::string message = e.message();
    EXPECT_EQ(message.rfind("the screen's GPU: ", 0), 0u) << message;
    EXPECT_NE(message.find("egl"), std::string::npos) << message;
    EXPECT_EQ(message.find("vk"), std::string::npos) << message;
  }
  // With a driver again, the next presenter draws.
  unsetenv("LIBGL_DRIVERS_PATH");
  EXPECT_TRUE(create_presenter(toplevel, Placement{0, 0, 100, 100, 2}));
}

}  // namespace
}  // namespace larkspool::desktop
