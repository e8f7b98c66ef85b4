// The play thread against the real ffmpeg on a manual clock: the test moves the time a frame
// at a time and waits until the picture due then is on screen, so every pacing decision is
// exact however busy the machine is.
#include <gtest/gtest.h>

#include <cmath>

#include "player/player.h"
#include "player/tests/player_test_util.h"
#include "tests/support/temp_dir.h"

namespace larkspool {
namespace {

using namespace larkspool::testing;
using namespace std::chrono_literals;

constexpr double fps = 25;
// The threads' longest real-time waits are 100 ms slices that a close cuts short; a second
// leaves room for a busy machine's scheduling and still catches a thread that waits out a poll.
constexpr auto kSoon = 1s;

PlayPiece piece_of(const std::filesystem::path& file, double start, double length, double in_point) {
  PlayPiece p;
  p.source = file;
  p.start = start;
  p.length = length;
  p.in_point = in_point;
  return p;
}

class PlayThread : public ::testing::Test {
protected:
  void SetUp() override {
    a = test_video(dir / "a.mp4", 320, 240, int(fps), 3);
    b = test_video(dir / "b.mp4", 320, 240, int(fps), 3);
  }
  void TearDown() override {
    if (player) close_player(*player->shared);
  }

  // Two pieces: a.mp4 [0, 2) from its start, then b.mp4 [2, 4) from 0.5 s in.
  PlayerShared& open_two_pieces() {
    // No sound thread: the manual clock alone paces the pictures here.
    const auto no_sound = [](std::shared_ptr<PlayerShared>) {};
    player.emplace(
        open_player(real_ffmpeg(), {piece_of(a, 0, 2, 0), piece_of(b, 2, 2, 0.5)}, PlayerSetup{time, no_sound}));
    set_picture_sink(*player->shared, std::make_unique<RecordingSink>(log, player->shared.get()));
    return *player->shared;
  }

  bool shown_at_least(PlayerShared& s, double t) {
    return eventually([&] {
      auto shown = shown_time(s);
      return shown && *shown >= t - 1e-6;
    });
  }

  // Moves the time a frame at a time up to `until`, each time waiting for the picture due.
  // The playhead is kept half a frame past a picture's time, so no rounding decides.
  void step_to(PlayerShared& s, double until, double last_picture) {
    const double speed = s.clock.lock()->speed;
    auto advance = [&](double frames) {
      time->advance(std::chrono::nanoseconds(int64_t(std::llround(frames * 1e9 / fps / speed))));
    };
    auto frac = [&] { return position(s) * fps - std::floor(position(s) * fps + 1e-6); };
    while (position(s) < until - 1e-9) {
      if (frac() < 0.25) advance(0.5);
      else advance(1);
      const double due = std::min(std::floor(position(s) * fps + 1e-6) / fps, last_picture);
      ASSERT_TRUE(shown_at_least(s, due)) << "due " << due;
    }
  }

  TempDir dir;
  std::filesystem::path a, b;
  std::shared_ptr<ManualClock> time = std::make_shared<ManualClock>();
  std::shared_ptr<SinkLog> log = std::make_shared<SinkLog>();
  std::optional<Player> player;
};

TEST_F(PlayThread, ASeekWhilePausedShowsOnePicture) {
  PlayerShared& s = open_two_pieces();
  ASSERT_TRUE(shown_at_least(s, 0));  // the still at the start
  seek(s, 1.0);
  ASSERT_TRUE(eventually([&] { return shown_time(s) == 1.0; }));
  seek(s, 2.53);  // lands on 2.52, a frame boundary
  ASSERT_TRUE(eventually([&] { return shown_time(s) && std::abs(*shown_time(s) - 2.52) < 1e-9; }));
  std::lock_guard l(log->m);
  ASSERT_EQ(log->seen.size(), 3u) << "one picture per still, nothing else";
  EXPECT_EQ(log->seen[0].shown, 0.0);
  EXPECT_EQ(log->seen[1].shown, 1.0);
  EXPECT_NEAR(*log->seen[2].shown, 2.52, 1e-9);
  for (const auto& r : log->seen) EXPECT_EQ(r.event, SinkEvent::PictureChanged);
  EXPECT_FALSE(is_playing(s));
}

TEST_F(PlayThread, PlaysThroughTheBoundaryWithTheNextDecoderReadyAndEndsOnce) {
  PlayerShared& s = open_two_pieces();
  const int decoders = threads_named("decode");
  play(s);
  step_to(s, 0.8, 4 - 1 / fps);
  EXPECT_TRUE(eventually([&] { return threads_named("decode") == decoders + 1; })) << "only the first piece's";
  step_to(s, 1.2, 4 - 1 / fps);
  EXPECT_TRUE(eventually([&] { return threads_named("decode") == decoders + 2; })) << "the next one started ahead";
  step_to(s, 2.0, 4 - 1 / fps);
  EXPECT_NEAR(*shown_time(s), 2.0, 1e-6);
  EXPECT_NEAR(current_picture(s)->time, 0.5, 1e-6) << "the second file from its in-point";
  step_to(s, 4.0, 4 - 1 / fps);
  ASSERT_TRUE(eventually([&] { return log->count(SinkEvent::Ended) == 1; }));
  EXPECT_EQ(position(s), 4.0);
  EXPECT_FALSE(is_playing(s));
  EXPECT_TRUE(s.clock.lock()->ended);
  EXPECT_EQ(s.late_pictures, 0u);
  EXPECT_EQ(s.shown_pictures, 100u) << "every frame of four seconds";
  // Ended comes once: time going on changes nothing.
  time->advance(1s);
  seek(s, 3.0);
  ASSERT_TRUE(eventually([&] { return shown_time(s) == 3.0; }));
  EXPECT_EQ(log->count(SinkEvent::Ended), 1u);
}

TEST_F(PlayThread, AtDoubleSpeedTheTimelineMovesTwiceAsFast) {
  PlayerShared& s = open_two_pieces();
  set_speed(s, 2);
  play(s);
  ASSERT_TRUE(shown_at_least(s, 0));
  const auto started = time->now();
  step_to(s, 3.0, 4 - 1 / fps);
  const double elapsed = std::chrono::duration<double>(time->now() - started).count();
  EXPECT_NEAR(*shown_time(s) / elapsed, 2.0, 0.1);
  EXPECT_EQ(s.late_pictures, 0u);
}

TEST(PlayerWithoutFfmpeg, StillAnswersAndLeavesNoThreadAfterClose) {
  TempDir dir;
  std::ofstream(dir / "a.mp4") << "x";
  const int before = player_threads();
  {
    Player p = open_player("/nowhere/ffmpeg", {piece_of(dir / "a.mp4", 0, 10, 0)});
    PlayerShared& s = *p.shared;
    play(s);
    EXPECT_TRUE(eventually([&] { return position(s) > 0; })) << "the clock runs without pictures";
    pause(s);
    seek(s, 4.0);
    EXPECT_EQ(position(s), 4.0);
    EXPECT_FALSE(current_picture(s));
    const auto closed = std::chrono::steady_clock::now();
    close_player(s);
    ASSERT_TRUE(eventually([&] { return player_threads() == before; }, 5s));
    EXPECT_LT(std::chrono::steady_clock::now() - closed, kSoon);
  }
}

TEST_F(PlayThread, NoThreadIsLeftSoonAfterClosingAPlayingPlayer) {
  const int before = player_threads();
  PlayerShared& s = open_two_pieces();
  play(s);
  step_to(s, 1.2, 4 - 1 / fps);
  ASSERT_TRUE(eventually([&] { return threads_named("decode") >= 2; }));
  const auto closed = std::chrono::steady_clock::now();
  close_player(s);
  ASSERT_TRUE(eventually([&] { return player_threads() == before; }, 5s));
  EXPECT_LT(std::chrono::steady_clock::now() - closed, kSoon);
}

}  // namespace
}  // namespace larkspool
