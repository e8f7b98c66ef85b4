// The player's screen under load: a generated 1080p30 file played for 60 s through the engine
// into the real screen (a GTK window with a web view, the child window at 1280x720) under an
// X server, once drawn by Vulkan and once by OpenGL ES (the Vulkan loader then finds no
// driver), reporting side by side the pictures presented per second, those dropped as late,
// and per picture the compose (uploads and draws) and present times, against ffmpeg decoding
// the same file to /dev/null in the same run.
//   player_screen [--seconds N] [--dir FOLDER] [--width W --height H]   (needs DISPLAY)
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "apps/desktop/screen/anchor.h"
#include "apps/desktop/screen/presenter.h"
#include "apps/desktop/screen/screen.h"
#include "bench/player_file.h"
#include "core/process/spawn.h"
#include "core/process/tools.h"
#include "core/text.h"
#include "player/decoder_args.h"
#include "player/media_info.h"
#include "player/player.h"

using namespace larkspool;
using namespace bench_player;
using larkspool::desktop::Screen;
namespace fs = std::filesystem;

namespace {

// What the program's sink does with a new picture: hand it to the screen.
class ScreenSink : public PictureSink {
public:
  ScreenSink(std::shared_ptr<PlayerShared> shared, Screen& screen) : shared_(std::move(shared)), screen_(screen) {}
  void notify(SinkEvent e) override {
    if (e == SinkEvent::PictureChanged) larkspool::desktop::show_on_screen(screen_, current_picture(*shared_));
  }

private:
  std::shared_ptr<PlayerShared> shared_;
  Screen& screen_;
};

bool pump_until(const std::function<bool()>& done, double limit) {
  auto t0 = std::chrono::steady_clock::now();
  guint tick = g_timeout_add(
      10, [](gpointer) -> gboolean { return G_SOURCE_CONTINUE; }, nullptr);
  bool ok = false;
  while (!(ok = done()) && seconds_since(t0) < limit) g_main_context_iteration(nullptr, TRUE);
  g_source_remove(tick);
  return ok;
}

// One back end's run.
struct Run {
  const char* backend;
  std::string drawn_by;
  double played = 0;
  uint64_t shown = 0, late = 0, presented = 0;
  double drawing = 0;
  larkspool::desktop::DrawTimes times;
};

// A window with the screen over its whole web view, the file played into it on the real
// clock with the GTK loop running beside it as in the program.
bool play_into_screen(const fs::path& ffmpeg, const fs::path& file, double seconds, int width, int height, Run& run) {
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_default_size(GTK_WINDOW(window), width, height);
  GtkWidget* view = webkit_web_view_new();
  gtk_container_add(GTK_CONTAINER(window), view);
  webkit_web_view_load_html(WEBKIT_WEB_VIEW(view), "<body style='background:#fff'></body>", nullptr);
  gtk_widget_show_all(window);
  if (!pump_until([&] { return gtk_widget_get_mapped(view) && gtk_widget_get_allocated_width(view) == width; }, 60)) {
    std::fprintf(stderr, "the window didn't show\n");
    return false;
  }
  Screen screen;
  larkspool::desktop::attach_screen(screen, window);
  larkspool::desktop::set_screen(screen, larkspool::desktop::ScreenRect{0, 0, double(width), double(height)}, false,
                                 std::nullopt);
  auto state = (*screen.slot.lock())->state;
  if (!pump_until([&] { return bool(state->lock()->presenter); }, 60)) {
    std::fprintf(stderr, "no presenter\n");
    return false;
  }
  run.drawn_by = larkspool::desktop::presenter_backend(*state->lock()->presenter);

  PlayPiece piece;
  piece.source = file;
  piece.length = seconds;
  Player player = open_player(ffmpeg, {piece});
  set_picture_sink(*player.shared, std::make_unique<ScreenSink>(player.shared, screen));
  play(*player.shared);
  auto t0 = std::chrono::steady_clock::now();
  pump_until([&] { return !is_playing(*player.shared); }, seconds + 30);
  run.played = seconds_since(t0);
  run.shown = player.shared->shown_pictures;
  run.late = player.shared->late_pictures;
  close_player(*player.shared);
  {
    auto s = state->lock();
    run.presented = s->presented;
    run.drawing = s->drawing_seconds;
    if (s->presenter) run.times = larkspool::desktop::presenter_draw_times(*s->presenter);
  }
  larkspool::desktop::close_screen(screen);
  gtk_widget_destroy(window);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  double seconds = 60;
  int width = 1280, height = 720;
  fs::path dir = fs::temp_directory_path() / "larkspool-player-pacing";
  for (int i = 1; i + 1 < argc; i += 2) {
    if (!std::strcmp(argv[i], "--seconds")) seconds = std::atof(argv[i + 1]);
    else if (!std::strcmp(argv[i], "--dir")) dir = argv[i + 1];
    else if (!std::strcmp(argv[i], "--width")) width = std::atoi(argv[i + 1]);
    else if (!std::strcmp(argv[i], "--height")) height = std::atoi(argv[i + 1]);
  }
  if (!std::getenv("DISPLAY") || !gtk_init_check(&argc, &argv)) {
    std::fprintf(stderr, "no display: run player_screen under xvfb-run\n");
    return 1;
  }
  auto ffmpeg = find_on_path("ffmpeg");
  if (!ffmpeg) {
    std::fprintf(stderr, "player_screen needs ffmpeg on PATH\n");
    return 1;
  }
  const fs::path file = made_1080p30(*ffmpeg, dir, seconds);
  auto facts = picture_facts(probe_player_media(*ffmpeg, file));
  if (!facts) {
    std::fprintf(stderr, "the file has no picture\n");
    return 1;
  }

  // ffmpeg alone: the player's decoder command, its pictures thrown away.
  const double alone_seconds = ffmpeg_alone_seconds(*ffmpeg, file, *facts);
  const double frames = (seconds + 2) * 30;
  const double decode_ms = 1000 * alone_seconds / frames;

  Run runs[2] = {{"Vulkan"}, {"OpenGL ES"}};
  for (Run& run : runs) {
    // OpenGL ES draws when the Vulkan loader finds no driver.
    if (run.backend == std::string("OpenGL ES")) setenv("VK_ICD_FILENAMES", "/nonexistent/no-driver.json", 1);
    if (!play_into_screen(*ffmpeg, file, seconds, width, height, run)) return 1;
  }

  const double expected = seconds * 30;
  auto per = [](double total, uint64_t n) { return n ? 1000 * total / double(n) : 0.0; };
  std::printf(
      "played %.1f s of 1080p30 into a %dx%d screen; decode %.2f ms a picture (ffmpeg alone to /dev/null, "
      "%.0f fps)\n",
      seconds, width, height, decode_ms, 1000 / decode_ms);
  std::printf("%-28s %14s %14s\n", "", runs[0].backend, runs[1].backend);
  std::printf("%-28s %14s %14s\n", "drawn by", runs[0].drawn_by.c_str(), runs[1].drawn_by.c_str());
  auto row = [&](const char* name, auto value, const char* format) {
    char a[32], b[32];
    std::snprintf(a, sizeof a, format, value(runs[0]));
    std::snprintf(b, sizeof b, format, value(runs[1]));
    std::printf("%-28s %14s %14s\n", name, a, b);
  };
  row(
      "played in (s)", [](const Run& r) { return r.played; }, "%.1f");
  row(
      "presented per second", [](const Run& r) { return double(r.presented) / r.played; }, "%.1f");
  row(
      "dropped as late", [](const Run& r) { return (unsigned long long)r.late; }, "%llu");
  row(
      "missing", [&](const Run& r) { return expected - double(r.shown) - double(r.late); }, "%.0f");
  row(
      "compose (ms a picture)", [&](const Run& r) { return per(r.times.compose_seconds, r.times.frames); }, "%.2f");
  row(
      "present (ms a picture)", [&](const Run& r) { return per(r.times.swap_seconds, r.times.frames); }, "%.2f");
  row(
      "whole draw (ms a picture)", [&](const Run& r) { return per(r.drawing, r.presented); }, "%.2f");
  row(
      "draw budget at 30 fps (%)", [&](const Run& r) { return per(r.drawing, r.presented) / (1000.0 / 30) * 100; },
      "%.0f");
  return 0;
}
