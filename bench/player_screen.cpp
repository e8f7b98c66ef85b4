// The player's screen under load: a generated 1080p30 file played for 60 s through the engine
// into the real screen (a GTK window with a web view, the EGL child window at 1280x720)
// under an X server, reporting the pictures presented per second, those dropped as late,
// and per picture the decode, compose (uploads and draws) and present (swap) times, against
// ffmpeg decoding the same file to /dev/null in the same run.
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
using larkspool_lib::Screen;
namespace fs = std::filesystem;

namespace {

// What the program's sink does with a new picture: hand it to the screen.
class ScreenSink : public PictureSink {
public:
  ScreenSink(std::shared_ptr<PlayerShared> shared, Screen& screen) : shared_(std::move(shared)), screen_(screen) {}
  void notify(SinkEvent e) override {
    if (e == SinkEvent::PictureChanged) larkspool_lib::show_on_screen(screen_, current_picture(*shared_));
  }

private:
  std::shared_ptr<PlayerShared> shared_;
  Screen& screen_;
};

bool pump_until(const std::function<bool()>& done, double limit) {
  auto t0 = std::chrono::steady_clock::now();
  guint tick = g_timeout_add(10, [](gpointer) -> gboolean { return G_SOURCE_CONTINUE; }, nullptr);
  bool ok = false;
  while (!(ok = done()) && seconds_since(t0) < limit) g_main_context_iteration(nullptr, TRUE);
  g_source_remove(tick);
  return ok;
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

  // The window and its screen over the whole web view.
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_default_size(GTK_WINDOW(window), width, height);
  GtkWidget* view = webkit_web_view_new();
  gtk_container_add(GTK_CONTAINER(window), view);
  webkit_web_view_load_html(WEBKIT_WEB_VIEW(view), "<body style='background:#fff'></body>", nullptr);
  gtk_widget_show_all(window);
  if (!pump_until([&] { return gtk_widget_get_mapped(view) && gtk_widget_get_allocated_width(view) == width; }, 60)) {
    std::fprintf(stderr, "the window didn't show\n");
    return 1;
  }
  Screen screen;
  larkspool_lib::attach_screen(screen, window);
  larkspool_lib::set_screen(screen, larkspool_lib::ScreenRect{0, 0, double(width), double(height)}, false, std::nullopt);
  auto state = (*screen.slot.lock())->state;
  if (!pump_until([&] { return bool(state->lock()->presenter); }, 60)) {
    std::fprintf(stderr, "no presenter\n");
    return 1;
  }

  // Playing on the real clock, the GTK loop running beside it as in the program.
  PlayPiece piece;
  piece.source = file;
  piece.length = seconds;
  Player player = open_player(*ffmpeg, {piece});
  set_picture_sink(*player.shared, std::make_unique<ScreenSink>(player.shared, screen));
  play(*player.shared);
  auto t0 = std::chrono::steady_clock::now();
  pump_until([&] { return !is_playing(*player.shared); }, seconds + 30);
  const double played = seconds_since(t0);
  const uint64_t shown = player.shared->shown_pictures, late = player.shared->late_pictures;
  close_player(*player.shared);
  uint64_t presented;
  double drawing;
  larkspool_lib::DrawTimes times;
  {
    auto s = state->lock();
    presented = s->presented;
    drawing = s->drawing_seconds;
    if (s->presenter) times = larkspool_lib::presenter_draw_times(*s->presenter);
  }
  larkspool_lib::close_screen(screen);

  const double expected = seconds * 30;
  auto per = [](double total, uint64_t n) { return n ? 1000 * total / double(n) : 0.0; };
  std::printf("played %.1f s of 1080p30 into a %dx%d screen in %.1f s\n", seconds, width, height, played);
  std::printf("presented: %llu pictures, %.1f per second; dropped as late: %llu; missing: %.0f of %.0f\n",
              (unsigned long long)presented, double(presented) / played, (unsigned long long)late,
              expected - double(shown) - double(late), expected);
  std::printf("per picture: decode %.2f ms (ffmpeg alone to /dev/null, %.0f fps), compose %.2f ms, present %.2f ms, "
              "whole draw %.2f ms\n",
              decode_ms, 1000 / decode_ms, per(times.compose_seconds, times.frames), per(times.swap_seconds, times.frames),
              per(drawing, presented));
  std::printf("draw budget used at 30 fps: %.0f%%\n", per(drawing, presented) / (1000.0 / 30) * 100);
  return 0;
}
