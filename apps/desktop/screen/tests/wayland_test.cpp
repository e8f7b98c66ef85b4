// The screen as a Wayland subsurface, on a compositor of the test's own (weston's headless
// backend at output scale 2, drawing with pixman), read back from weston's screenshots: where
// the picture lies against the page, what the stacking shows, and that the page draws on
// after the presenter goes. The page is transparent but for a blue box at its top-left
// corner, which both locates the page on the output and shows whether the picture lies over
// it or under it.
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <wayland-client.h>

#include <fcntl.h>

#include <array>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <utility>

#include "apps/desktop/screen/anchor.h"
#include "apps/desktop/screen/presenter.h"
#include "apps/desktop/screen/screen.h"
#include "tests/support/main_loop.h"
#include "tests/support/scoped_env.h"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

extern char** environ;

namespace larkspool::desktop {
namespace {
namespace fs = std::filesystem;

constexpr const char* kWeston = "/usr/bin/weston";
constexpr const char* kScreenshooter = "/usr/bin/weston-screenshooter";
constexpr const char* kSocket = "larkspool-screen-test";
// BT.709 studio-range red: R'G'B' (255, 0, 0).
constexpr uint8_t kRedY = 63, kRedCb = 102, kRedCr = 240;
// The blue box, in page pixels from the page's top-left corner.
constexpr int kBoxWidth = 160, kBoxHeight = 600;

pid_t spawn(const char* const* argv, const char* folder, const char* out) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (folder) posix_spawn_file_actions_addchdir_np(&actions, folder);
  posix_spawn_file_actions_addopen(&actions, 1, out, O_WRONLY | O_CREAT | O_APPEND, 0600);
  posix_spawn_file_actions_adddup2(&actions, 1, 2);
  pid_t pid = -1;
  int rc = posix_spawn(&pid, argv[0], &actions, nullptr, const_cast<char**>(argv), environ);
  posix_spawn_file_actions_destroy(&actions);
  return rc == 0 ? pid : -1;
}

// Whether a client of `socket` is offered a shell for its windows yet.
bool compositor_ready(const char* socket) {
  wl_display* d = wl_display_connect(socket);
  if (!d) return false;
  bool shell = false;
  wl_registry* registry = wl_display_get_registry(d);
  static const wl_registry_listener listener = {[](void* data, wl_registry*, uint32_t, const char* name, uint32_t) {
                                                  if (std::strcmp(name, "xdg_wm_base") == 0)
                                                    *static_cast<bool*>(data) = true;
                                                },
                                                [](void*, wl_registry*, uint32_t) {}};
  wl_registry_add_listener(registry, &listener, &shell);
  wl_display_roundtrip(d);
  wl_registry_destroy(registry);
  wl_display_disconnect(d);
  return shell;
}

// The output as a screenshot shows it, in device pixels.
struct Shot {
  GdkPixbuf* pixbuf = nullptr;
  Shot() = default;
  Shot(Shot&& o) noexcept : pixbuf(std::exchange(o.pixbuf, nullptr)) {}
  Shot& operator=(Shot&&) = delete;
  ~Shot() {
    if (pixbuf) g_object_unref(pixbuf);
  }
  int width() const { return gdk_pixbuf_get_width(pixbuf); }
  int height() const { return gdk_pixbuf_get_height(pixbuf); }
  std::array<int, 3> at(int x, int y) const {
    const guchar* p = gdk_pixbuf_read_pixels(pixbuf) + size_t(y) * gdk_pixbuf_get_rowstride(pixbuf) +
                      size_t(x) * gdk_pixbuf_get_n_channels(pixbuf);
    return {p[0], p[1], p[2]};
  }
};

struct Box {
  int x = 0, y = 0, width = 0, height = 0;
  bool operator==(const Box&) const = default;
};

std::ostream& operator<<(std::ostream& o, const Box& b) {
  return o << "(" << b.x << ", " << b.y << ") " << b.width << "x" << b.height;
}

// The bounding box of the pixels within 8 of `rgb`; empty when none is.
Box find(const Shot& shot, std::array<int, 3> rgb) {
  int x0 = shot.width(), y0 = shot.height(), x1 = -1, y1 = -1;
  for (int y = 0; y < shot.height(); ++y)
    for (int x = 0; x < shot.width(); ++x) {
      auto p = shot.at(x, y);
      if (std::abs(p[0] - rgb[0]) > 8 || std::abs(p[1] - rgb[1]) > 8 || std::abs(p[2] - rgb[2]) > 8) continue;
      x0 = std::min(x0, x), y0 = std::min(y0, y), x1 = std::max(x1, x), y1 = std::max(y1, y);
    }
  if (x1 < 0) return {};
  return {x0, y0, x1 - x0 + 1, y1 - y0 + 1};
}

class ScreenWayland : public ::testing::Test {
protected:
  static constexpr int kWidth = 800, kHeight = 600;  // the window's default size, in logical pixels

  // With GTK's own title bar and shadow, as weston offers no decorations of its own.
  virtual bool decorated() const { return true; }

  void SetUp() override {
    if (access(kWeston, X_OK) != 0 || access(kScreenshooter, X_OK) != 0) GTEST_SKIP() << "no weston here";
    char folder[] = "/tmp/larkspool-wayland-XXXXXX";
    ASSERT_TRUE(mkdtemp(folder));
    runtime = folder;
    setenv("XDG_RUNTIME_DIR", folder, 1);
    setenv("WAYLAND_DISPLAY", kSocket, 1);
    unsetenv("DISPLAY");
    std::string log = "--log=" + (runtime / "weston.log").string();
    // --debug lets any client take screenshots.
    const char* argv[] = {kWeston,         "--backend=headless-backend.so",
                          "--use-pixman",  "--width=1800",
                          "--height=1400", "--scale=2",
                          "--no-config",   "--idle-time=0",
                          "--debug",       "--socket",
                          kSocket,         log.c_str(),
                          nullptr};
    weston = spawn(argv, nullptr, (runtime / "weston.out").c_str());
    ASSERT_GT(weston, 0);
    ASSERT_TRUE(wait_for([&] { return compositor_ready(kSocket); })) << "weston starts";
    setenv("GDK_BACKEND", "wayland", 1);
    setenv("GTK_A11Y", "none", 1);
    setenv("NO_AT_BRIDGE", "1", 1);
    ASSERT_TRUE(gtk_init_check(nullptr, nullptr));
    ASSERT_STREQ(G_OBJECT_TYPE_NAME(gdk_display_get_default()), "GdkWaylandDisplay");
    // Transparent all through, but for the page's blue box.
    GtkCssProvider* css = gtk_css_provider_new();
    gtk_css_provider_load_from_data(css, "window { background-color: transparent; }", -1, nullptr);
    gtk_style_context_add_provider_for_screen(gdk_screen_get_default(), GTK_STYLE_PROVIDER(css),
                                              GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
    g_object_unref(css);
    window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_default_size(GTK_WINDOW(window), kWidth, kHeight);
    gtk_window_set_decorated(GTK_WINDOW(window), decorated());
    view = webkit_web_view_new();
    GdkRGBA clear{0, 0, 0, 0};
    webkit_web_view_set_background_color(WEBKIT_WEB_VIEW(view), &clear);
    gtk_container_add(GTK_CONTAINER(window), view);
    std::string html =
        "<body style='margin:0;background:transparent'><div style='position:absolute;left:0;top:0;"
        "width:" +
        std::to_string(kBoxWidth) + "px;height:" + std::to_string(kBoxHeight) + "px;background:#0000ff'></div></body>";
    webkit_web_view_load_html(WEBKIT_WEB_VIEW(view), html.c_str(), nullptr);
    gtk_widget_show_all(window);
    ASSERT_TRUE(pump_until([&] { return gtk_widget_get_mapped(view) && gtk_widget_get_allocated_width(view) > 1; }))
        << "the window shows";
    ASSERT_EQ(gtk_widget_get_scale_factor(window), 2);
    page = ViewSize{double(gtk_widget_get_allocated_width(view)), double(gtk_widget_get_allocated_height(view))};
    attach_screen(screen, window);
    // The page on the output: the blue box's top-left corner.
    ASSERT_TRUE(shot_until([&](const Shot& s) {
      page_origin = find(s, kBlue);
      return page_origin.width == 2 * kBoxWidth && page_origin.height == 2 * kBoxHeight;
    })) << "the page's box shows, at "
        << page_origin;
  }

  void TearDown() override {
    std::error_code ec;
    if (HasFailure() && !runtime.empty()) {
      // What the output last showed, and what weston said.
      fs::copy_file(runtime / "last.png", LARKSPOOL_BINARY_DIR "/screen-wayland-last.png",
                    fs::copy_options::overwrite_existing, ec);
      fs::copy_file(runtime / "weston.log", LARKSPOOL_BINARY_DIR "/screen-wayland-weston.log",
                    fs::copy_options::overwrite_existing, ec);
    }
    if (screen_attached(screen)) close_screen(screen);
    if (window) gtk_widget_destroy(window);
    if (weston > 0) {
      kill(weston, SIGTERM);
      waitpid(weston, nullptr, 0);
    }
    if (!runtime.empty()) fs::remove_all(runtime, ec);
  }

  static bool wait_for(const std::function<bool()>& done) {
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!done()) {
      if (std::chrono::steady_clock::now() > end) return false;
      usleep(20000);
    }
    return true;
  }

  // Runs the main loop until `done`, for at most 60 s.
  static bool pump_until(const std::function<bool()>& done) {
    return larkspool::testing::pump_until(done);
  }

  // A screenshot of the output, taken while the main loop runs; none when it fails.
  std::optional<Shot> screenshot() {
    fs::path folder = runtime / "shot";
    std::error_code ec;
    fs::remove_all(folder, ec);
    fs::create_directories(folder);
    const char* argv[] = {kScreenshooter, nullptr};
    pid_t pid = spawn(argv, folder.c_str(), (runtime / "screenshooter.out").c_str());
    if (pid <= 0) return std::nullopt;
    int status = 0;
    pump_until([&] { return waitpid(pid, &status, WNOHANG) == pid; });
    for (const auto& entry : fs::directory_iterator(folder)) {
      Shot shot;
      shot.pixbuf = gdk_pixbuf_new_from_file(entry.path().c_str(), nullptr);
      if (!shot.pixbuf) continue;
      fs::rename(entry.path(), runtime / "last.png", ec);  // kept for a failure
      return std::optional<Shot>(std::move(shot));
    }
    return std::nullopt;
  }

  // Takes screenshots until one satisfies `good`, for at most 60 s.
  bool shot_until(const std::function<bool(const Shot&)>& good) {
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    do {
      if (auto shot = screenshot(); shot && good(*shot)) return true;
      pump_until([] { return false; }, std::chrono::milliseconds(50));
    } while (std::chrono::steady_clock::now() < end);
    return false;
  }
  static void pump_until(const std::function<bool()>& done, std::chrono::milliseconds at_most) {
    auto end = std::chrono::steady_clock::now() + at_most;
    while (!done() && std::chrono::steady_clock::now() < end) g_main_context_iteration(nullptr, FALSE);
  }

  SharedScreenState state() { return (*screen.slot.lock())->state; }
  bool has_presenter() { return bool(state()->lock()->presenter); }

  static larkspool::PictureRef red(uint32_t w, uint32_t h) {
    auto p = std::make_shared<larkspool::DecodedPicture>();
    uint64_t luma = uint64_t(w) * h, chroma = uint64_t(w - w / 2) * (h - h / 2);
    p->data.assign(luma, kRedY);
    p->data.insert(p->data.end(), chroma, kRedCb);
    p->data.insert(p->data.end(), chroma, kRedCr);
    p->width = w;
    p->height = h;
    p->matrix = 1;
    p->id = larkspool::next_picture_id();
    return p;
  }

  // The rectangle on the output, in device pixels, of a page rectangle.
  Box on_output(int x, int y, int width, int height) const {
    return {page_origin.x + 2 * x, page_origin.y + 2 * y, 2 * width, 2 * height};
  }

  static constexpr std::array<int, 3> kRed{255, 0, 0}, kBlue{0, 0, 255};
  fs::path runtime;
  pid_t weston = -1;
  GtkWidget* window = nullptr;
  GtkWidget* view = nullptr;
  Box page_origin;
  ViewSize page;  // the web view's size, as the page would measure it
  Screen screen;
};

// A window without decorations, which the picture can cover whole.
class ScreenWaylandBare : public ScreenWayland {
protected:
  bool decorated() const override { return false; }
};

TEST_F(ScreenWayland, TheSubsurfaceSitsAtThePagesRectangleOverOrUnderThePage) {
  show_on_screen(screen, red(300, 200));  // the rectangle's shape: no bars
  set_screen(screen, ScreenRect{10.5, 20.4, 300, 200}, false, page);
  ASSERT_TRUE(pump_until([&] { return has_presenter(); }));
  int dx = -1, dy = -1;  // the page in the toplevel's surface, past GTK's shadow and title bar
  ASSERT_TRUE(gtk_widget_translate_coordinates(view, window, 0, 0, &dx, &dy));
  {
    auto s = state()->lock();
    EXPECT_TRUE(is_wayland(*s->presenter));
    EXPECT_EQ(s->placement, (Placement{dx + 11, dy + 20, 300, 200, 2}));
    EXPECT_EQ(s->pixel_width, 600u);
    EXPECT_EQ(s->pixel_height, 400u);
  }
  // Over the page: all of it red, the box's part too.
  const Box placed = on_output(11, 20, 300, 200);
  Box red_seen, blue_seen;
  EXPECT_TRUE(shot_until([&](const Shot& s) { return (red_seen = find(s, kRed)) == placed; }))
      << "red at " << red_seen << ", not " << placed;
  // Under the page: the box hides the picture's left part.
  set_screen(screen, ScreenRect{10.5, 20.4, 300, 200}, true, page);
  const Box right_of_box = on_output(kBoxWidth, 20, 311 - kBoxWidth, 200);
  EXPECT_TRUE(shot_until([&](const Shot& s) {
    blue_seen = find(s, kBlue);
    return (red_seen = find(s, kRed)) == right_of_box && blue_seen == on_output(0, 0, kBoxWidth, kBoxHeight);
  })) << "red at "
      << red_seen << ", not " << right_of_box << "; blue at " << blue_seen;
  // Moved and resized, still under: the same subsurface, drawn again at the new size.
  set_screen(screen, ScreenRect{200, 100, 150, 100}, true, page);
  EXPECT_TRUE(shot_until([&](const Shot& s) { return (red_seen = find(s, kRed)) == on_output(200, 100, 150, 100); }))
      << "red at " << red_seen;
}

// The subsurface's Vulkan attempt, and OpenGL ES when the Vulkan loader finds no driver.
TEST_F(ScreenWayland, TheSubsurfaceIsDrawnByVulkanOrWithoutAVulkanDriverByOpenGlEs) {
  struct Case {
    std::optional<std::string> icd;
    const char* backend;
  } cases[] = {{std::nullopt, "Vulkan"}, {"/nonexistent/larkspool-no-driver.json", "OpenGL ES"}};
  const Box placed = on_output(100, 50, 200, 150);
  for (const Case& c : cases) {
    larkspool::testing::ScopedEnv icd("VK_ICD_FILENAMES", c.icd);
    show_on_screen(screen, red(64, 48));
    set_screen(screen, ScreenRect{100, 50, 200, 150}, false, page);
    ASSERT_TRUE(pump_until([&] { return has_presenter(); })) << c.backend;
    EXPECT_EQ(std::string(presenter_backend(*state()->lock()->presenter)), c.backend);
    Box red_seen;
    EXPECT_TRUE(shot_until([&](const Shot& s) { return (red_seen = find(s, kRed)) == placed; }))
        << c.backend << ": red at " << red_seen << ", not " << placed;
    set_screen(screen, std::nullopt, false, std::nullopt);
    ASSERT_TRUE(pump_until([&] { return !has_presenter(); })) << c.backend;
  }
}

TEST_F(ScreenWaylandBare, APictureOverTheWholeWindowIsBlankedAndTheDroppedPresenterLeavesThePageDrawing) {
  show_on_screen(screen, red(64, 64));
  set_screen(screen, ScreenRect{300, 100, 200, 200}, false, page);
  ASSERT_TRUE(pump_until([&] { return has_presenter(); }));
  Box red_seen;
  ASSERT_TRUE(shot_until([&](const Shot& s) { return (red_seen = find(s, kRed)) == on_output(300, 100, 200, 200); }))
      << "red at " << red_seen;
  // Covering the window: nothing is drawn, and the subsurface shows nothing.
  set_screen(screen, ScreenRect{0, 0, page.width, page.height}, false, page);
  EXPECT_TRUE(pump_until([&] { return state()->lock()->covered; }));
  EXPECT_TRUE(shot_until([&](const Shot& s) { return find(s, kRed).width == 0; })) << "the picture is blanked";
  uint64_t presented = state()->lock()->presented;
  show_on_screen(screen, red(64, 64));
  EXPECT_EQ(state()->lock()->presented, presented) << "nothing is drawn while covered";
  // Smaller again, it shows.
  set_screen(screen, ScreenRect{300, 100, 200, 200}, false, page);
  EXPECT_TRUE(shot_until([&](const Shot& s) { return (red_seen = find(s, kRed)) == on_output(300, 100, 200, 200); }))
      << "red at " << red_seen;
  // Hidden: the presenter goes, and the page under it still draws when it changes.
  set_screen(screen, std::nullopt, false, std::nullopt);
  ASSERT_TRUE(pump_until([&] { return !has_presenter(); }));
  EXPECT_TRUE(shot_until([&](const Shot& s) { return find(s, kRed).width == 0; }));
  webkit_web_view_evaluate_javascript(WEBKIT_WEB_VIEW(view), "document.querySelector('div').style.width = '80px'", -1,
                                      nullptr, nullptr, nullptr, nullptr, nullptr);
  Box blue_seen;
  EXPECT_TRUE(shot_until([&](const Shot& s) {
    return (blue_seen = find(s, kBlue)) == on_output(0, 0, 80, kBoxHeight);
  })) << "blue at "
      << blue_seen;
}

}  // namespace
}  // namespace larkspool::desktop
