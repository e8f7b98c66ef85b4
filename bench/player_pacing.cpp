// Frame pacing of the player: a generated 1080p30 file played for 60 s on the real clock to a
// sink that only counts, reporting the pictures shown and dropped as late; against it, in
// the same run, ffmpeg decoding the same file to /dev/null and the player's own decoder read
// as fast as it goes, whose rates over 30 fps are the decode headroom.
//   player_pacing [--seconds N] [--dir FOLDER]
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>

#include "bench/player_file.h"
#include "core/media/probe.h"
#include "core/process/spawn.h"
#include "core/process/tools.h"
#include "core/text.h"
#include "player/decoder.h"
#include "player/decoder_args.h"
#include "player/media_info.h"
#include "player/player.h"

using namespace larkspool;
using namespace bench_player;
namespace fs = std::filesystem;

namespace {

class CountingSink : public PictureSink {
public:
  explicit CountingSink(std::atomic<uint64_t>& changes) : changes_(changes) {}
  void notify(SinkEvent e) override {
    if (e == SinkEvent::PictureChanged) ++changes_;
  }

private:
  std::atomic<uint64_t>& changes_;
};

}  // namespace

int main(int argc, char** argv) {
  double seconds = 60;
  fs::path dir = fs::temp_directory_path() / "larkspool-player-pacing";
  for (int i = 1; i + 1 < argc; i += 2) {
    if (!std::strcmp(argv[i], "--seconds")) seconds = std::atof(argv[i + 1]);
    else if (!std::strcmp(argv[i], "--dir")) dir = argv[i + 1];
  }
  auto ffmpeg = find_on_path("ffmpeg");
  if (!ffmpeg) {
    std::fprintf(stderr, "player_pacing needs ffmpeg on PATH\n");
    return 1;
  }
  const fs::path file = made_1080p30(*ffmpeg, dir, seconds);
  auto facts = picture_facts(probe_player_media(*ffmpeg, file));
  if (!facts) {
    std::fprintf(stderr, "the file has no picture\n");
    return 1;
  }

  // ffmpeg alone: the same decoder command, its pictures thrown away.
  const double alone_seconds = ffmpeg_alone_seconds(*ffmpeg, file, *facts);
  const double frames = (seconds + 2) * 30;
  const double alone_fps = frames / alone_seconds;

  // The player's decoder, read as fast as it delivers.
  auto t0 = std::chrono::steady_clock::now();
  uint64_t read = 0;
  {
    VideoDecoder d = start_video_decoder(*ffmpeg, file, *facts, 0);
    while (d.recv()) ++read;
  }
  const double pipe_fps = double(read) / seconds_since(t0);

  // Playing on the real clock.
  std::atomic<uint64_t> changes{0};
  PlayPiece piece;
  piece.source = file;
  piece.length = seconds;
  Player player = open_player(*ffmpeg, {piece});
  set_picture_sink(*player.shared, std::make_unique<CountingSink>(changes));
  play(*player.shared);
  t0 = std::chrono::steady_clock::now();
  while (is_playing(*player.shared) && seconds_since(t0) < seconds + 30)
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  const double played = seconds_since(t0);
  const uint64_t shown = player.shared->shown_pictures, late = player.shared->late_pictures;
  close_player(*player.shared);

  const double expected = seconds * 30;
  std::printf("played %.1f s of 1080p30 in %.1f s\n", seconds, played);
  std::printf("pictures: %llu shown, %llu dropped as late, %.0f missing of %.0f\n", (unsigned long long)shown,
              (unsigned long long)late, expected - double(shown) - double(late), expected);
  std::printf("ffmpeg to /dev/null: %.0f fps (headroom %.2fx over 30 fps)\n", alone_fps, alone_fps / 30);
  std::printf("player's decoder through its pipe: %.0f fps (headroom %.2fx; %.0f%% of ffmpeg alone)\n", pipe_fps,
              pipe_fps / 30, 100 * pipe_fps / alone_fps);
  return 0;
}
