// What background work hears from the open player: what it shows while it plays, nothing
// while it is closed or paused, and nothing once the state is gone.
#include <gtest/gtest.h>

#include "apps/desktop/start/playing_closure.h"
#include "apps/desktop/tests/app_state_fixture.h"

namespace larkspool::desktop::testing {
namespace {

struct PlayingClosureTest : AppStateTest {};

TEST_F(PlayingClosureTest, AnswersWhatPlaysOnlyWhileItPlays) {
  const long owners = state.use_count();
  install_playing_closure(*state);
  EXPECT_EQ(state.use_count(), owners) << "the closure holds the state weakly";
  auto ask = [&] {
    auto playing = state->open_player.playing.lock();
    return (*playing)();
  };
  EXPECT_EQ(ask(), std::nullopt) << "no player";
  larkspool::PlayPiece piece;
  piece.source = "/v/a.mp4";
  piece.length = 10;
  {
    auto open = state->open_player.open.lock();
    open->showing = larkspool::Doc{larkspool::Doc::Kind::edit, 900};
    open->player.emplace(larkspool::open_player("/nowhere/ffmpeg", {piece}));
  }
  auto& shared = *state->open_player.open.lock()->player->shared;
  EXPECT_EQ(ask(), std::nullopt) << "paused";
  larkspool::play(shared);
  auto answer = ask();
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer->kind, larkspool::Doc::Kind::edit);
  EXPECT_EQ(answer->id, 900);
  larkspool::pause(shared);
  EXPECT_EQ(ask(), std::nullopt) << "paused again";
  larkspool::close_player(shared);
  state->open_player.open.lock()->player.reset();
}

}  // namespace
}  // namespace larkspool::desktop::testing
