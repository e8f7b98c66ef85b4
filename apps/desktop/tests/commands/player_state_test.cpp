// The player's state records as the page orders them: by their number.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <thread>
#include <vector>

#include "apps/desktop/commands/player/player_state.h"
#include "core/clock.h"

namespace larkspool::desktop {
namespace {

// Records made on two threads at once while the picture moves on: the page keeps the one
// with the higher number, so that one must never show an older picture.
TEST(PlayerStateNumbers, AHigherNumberNeverCarriesAnOlderPicture) {
  larkspool::PlayerShared player("/nowhere/ffmpeg", {}, larkspool::system_clock());
  *player.shown.lock() = 0.0;
  std::atomic<bool> stop{false};
  std::thread pictures([&] {
    for (double t = 1; !stop.load(); t += 1) *player.shown.lock() = t;
  });
  constexpr int kEach = 20000;
  std::vector<PlayerState> a, b;
  a.reserve(kEach);
  b.reserve(kEach);
  std::thread other([&] {
    for (int i = 0; i < kEach; ++i) b.push_back(player_state(player));
  });
  for (int i = 0; i < kEach; ++i) a.push_back(player_state(player));
  other.join();
  stop = true;
  pictures.join();

  std::vector<PlayerState> all = a;
  all.insert(all.end(), b.begin(), b.end());
  std::sort(all.begin(), all.end(), [](const PlayerState& x, const PlayerState& y) { return x.seq < y.seq; });
  size_t older = 0;
  for (size_t i = 1; i < all.size(); ++i)
    if (*all[i].shown < *all[i - 1].shown) ++older;
  EXPECT_EQ(older, 0u) << "records whose picture is older than the record numbered before them";
}

}  // namespace
}  // namespace larkspool::desktop
