// The screen's record without a window: pictures are kept for the next presenter, and a
// closed screen stays closed.
#include "apps/desktop/screen/screen.h"

#include <gtest/gtest.h>

namespace larkspool::desktop {
namespace {

larkspool::PictureRef picture(uint64_t id) {
  auto p = std::make_shared<larkspool::DecodedPicture>();
  p->id = id;
  return p;
}

TEST(Screen, APictureShownWithoutAPresenterIsKeptForTheNextOne) {
  Screen screen;
  show_on_screen(screen, picture(1));  // not attached: only released
  auto state = std::make_shared<larkspool::Guarded<ScreenState>>();
  screen.slot.lock()->emplace(AttachedScreen{std::this_thread::get_id(), nullptr, state});
  show_on_screen(screen, picture(2));
  show_on_screen(screen, picture(3));
  auto s = state->lock();
  ASSERT_TRUE(s->picture);
  EXPECT_EQ(s->picture->id, 3u);
  EXPECT_EQ(s->presented, 0u);  // nothing to draw into
}

TEST(Screen, ClosingSetsClosedOnce) {
  Screen screen;
  close_screen(screen);  // not attached: nothing
  auto state = std::make_shared<larkspool::Guarded<ScreenState>>();
  screen.slot.lock()->emplace(AttachedScreen{std::this_thread::get_id(), nullptr, state});
  EXPECT_FALSE(state->lock()->closed);
  close_screen(screen);
  EXPECT_TRUE(state->lock()->closed);
}

}  // namespace
}  // namespace larkspool::desktop
