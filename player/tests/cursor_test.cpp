// The picture cursor's lookup and trimming, and the preview thread that reads ahead into the
// preview slot's cursor.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "player/cursor.h"
#include "player/player.h"
#include "player/tests/player_test_util.h"

namespace larkspool {
namespace {

using namespace larkspool::testing;

const MediaFacts facts{25, 4, 2, false, 1};

PlayPiece the_piece() {
  PlayPiece p;
  p.source = "/v/a.mp4";
  p.length = 10;
  return p;
}

PictureRef picture_at(double time, size_t bytes = 12) {
  auto p = std::make_shared<DecodedPicture>();
  p->data.resize(bytes);
  p->time = time;
  p->width = 4;
  p->height = 2;
  return p;
}

// Keeps `bytes` equal to the summed picture sizes, as the trimming tests expect. The default-made
// decoder stands in because these tests never read from it.
PictureCursor cursor_with(std::vector<double> times, size_t bytes = 12) {
  PictureCursor c = fresh_cursor(the_piece(), VideoDecoder(), facts);
  for (double t : times) {
    c.cache.push_back(picture_at(t, bytes));
    c.bytes += bytes;
  }
  return c;
}

// At 1.0196 the second picture matches exactly, yet index 0 is returned, being less than 0.02 s
// away and earlier. The tolerance excludes its end: 2.02 is half a frame past the last picture and
// finds nothing.
TEST(FindCachedFrame, FindsTheFirstPictureWithinHalfAFrame) {
  const double frame = 1.0 / 25;
  PictureCursor c = cursor_with({1.0, 1.0 + 0.49 * frame, 2.0});
  struct Case {
    double s;
    std::optional<size_t> want;
  } cases[] = {
      {1.0 + 0.49 * frame, 0},  // two qualify: the earlier wins
      {2.0 - 0.49 * frame, 2},
      {2.0 + 0.5 * frame, std::nullopt},
      {1.5, std::nullopt},
  };
  for (const auto& k : cases) EXPECT_EQ(find_cached_frame(c, the_piece(), facts, k.s), k.want) << k.s;

  struct Other {
    const char* name;
    PlayPiece piece;
    MediaFacts facts;
  } others[] = {
      {"another piece",
       [] {
         auto p = the_piece();
         p.in_point = 1;
         return p;
       }(),
       facts},
      {"another size", the_piece(), MediaFacts{25, 6, 2, false, 1}},
      {"another rate", the_piece(), MediaFacts{25.0001, 4, 2, false, 1}},
      {"another range", the_piece(), MediaFacts{25, 4, 2, true, 1}},
      {"another matrix", the_piece(), MediaFacts{25, 4, 2, false, 0}},
  };
  // Time 1.0 would hit index 0, so each miss comes from the changed piece or facts alone. Even a
  // rate of 25.0001 makes the cached pictures unusable.
  for (const auto& o : others) EXPECT_EQ(find_cached_frame(c, o.piece, o.facts, 1.0), std::nullopt) << o.name;
  EXPECT_EQ(find_cached_frame(cursor_with({}), the_piece(), facts, 1.0), std::nullopt);
}

TEST(TrimFrameCache, KeepsTheSpanBehindAndNeverWhatIsNotHandedOut) {
  const double inf = std::numeric_limits<double>::infinity();
  struct Case {
    const char* name;
    double keep_behind;
    size_t handed_out;
    size_t picture_bytes;
    // `handed_out` counts pictures from the front of the cache, so it must drop by as many as are
    // removed there: losing three of ten leaves 7 cached and 3 of the 6 handed out.
    size_t left, still_handed_out;
  } cases[] = {
      // Times 0, 0.2, ... 1.8; the last handed out is at 1.0 (index 5): 0.5 s behind keeps 0.6 on.
      {"half a second behind", 0.5, 6, 12, 7, 3},
      {"everything behind", inf, 6, 12, 10, 6},
      {"nothing handed out", 0.5, 0, 12, 10, 0},
      {"over the byte limit: handed-out ones go", inf, 6, picture_cache_limit / 8, 8, 4},
      {"over the byte limit, none handed out: all stay", inf, 0, picture_cache_limit / 8, 10, 0},
  };
  // Ten pictures of an eighth of the limit exceed it by two, so the two oldest go and exactly the
  // limit remains, despite an endless `keep_behind`. With none handed out, the cache stays over
  // the limit, because a picture not yet shown must not be lost.
  for (const auto& c : cases) {
    PictureCursor cur = cursor_with({0, 0.2, 0.4, 0.6, 0.8, 1.0, 1.2, 1.4, 1.6, 1.8}, c.picture_bytes);
    cur.keep_behind = c.keep_behind;
    cur.handed_out = c.handed_out;
    trim_frame_cache(cur);
    EXPECT_EQ(cur.cache.size(), c.left) << c.name;
    EXPECT_EQ(cur.handed_out, c.still_handed_out) << c.name;
    EXPECT_EQ(cur.bytes, c.left * c.picture_bytes) << c.name;
  }
}

TEST(PreviewThread, ReadsAheadUpToTheTargetThenWaits) {
  auto player = open_player("/nowhere/ffmpeg", {the_piece()});
  auto [tx, rx] = channel<PictureRef>(0);
  // All 50 pictures are sent before anything reads, which works only because a channel made with 0
  // does not block its sender.
  for (int k = 0; k < 50; ++k) tx.send(picture_at(k / 25.0));
  {
    // The cursor, its target and `wakes` change under the slot's lock before the notify, so the
    // preview thread cannot miss the change between its check and its wait.
    auto slot = player.shared->preview.lock();
    slot->cursor = fresh_cursor(the_piece(), VideoDecoder(std::move(rx)), facts);
    slot->cursor->target = 0.5;
    ++slot->wakes;
    player.shared->preview_wake.notify_all();
  }
  // Locks the slot anew for each look, leaving the preview thread free to add pictures in between.
  auto cached = [&] { return player.shared->preview.lock()->cursor->cache.size(); };
  // 0.0 .. 0.48 lie below the target; the picture at 0.52 is the one that reaches it.
  ASSERT_TRUE(eventually([&] { return cached() == 14; }));
  EXPECT_DOUBLE_EQ(player.shared->preview.lock()->cursor->cache.back()->time, 13 / 25.0);
  // Raising the target wakes it for more.
  {
    auto slot = player.shared->preview.lock();
    slot->cursor->target = 1.0;
    ++slot->wakes;
    player.shared->preview_wake.notify_all();
  }
  // The picture at 25/25 = 1.0 reaches the target exactly, and reading stops there: indices 0 to
  // 25 make 26 pictures.
  ASSERT_TRUE(eventually([&] { return cached() == 26; }));
  close_player(*player.shared);
}

TEST(PreviewThread, StopsReadingAtTheByteLimit) {
  auto player = open_player("/nowhere/ffmpeg", {the_piece()});
  auto [tx, rx] = channel<PictureRef>(0);
  // Four pictures fill the limit exactly, so the fifth stays unread in the channel. The target of
  // 100 is far beyond the last time, 0.16, which leaves the byte limit as the reason to stop.
  const size_t big = picture_cache_limit / 4;
  for (int k = 0; k < 5; ++k) tx.send(picture_at(k / 25.0, big));
  {
    auto slot = player.shared->preview.lock();
    slot->cursor = fresh_cursor(the_piece(), VideoDecoder(std::move(rx)), facts);
    slot->cursor->target = 100;
    ++slot->wakes;
    player.shared->preview_wake.notify_all();
  }
  ASSERT_TRUE(eventually([&] { return player.shared->preview.lock()->cursor->cache.size() == 4; }));
  // Nothing is handed out, so nothing is trimmed, and the thread reads no further.
  EXPECT_EQ(player.shared->preview.lock()->cursor->bytes, 4 * big);
  EXPECT_EQ(player.shared->preview.lock()->cursor->cache.size(), 4u);
  close_player(*player.shared);
}

}  // namespace
}  // namespace larkspool
