// A listing's downloads cut short: what one listing found of a still folder is taken by the
// next, and any download started or removed since is seen at once.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <thread>

#include "core/paths/paths.h"
#include "core/rows/vod_event.h"
#include "tests/support/temp_dir.h"

namespace larkspool {
namespace {

Vod waiting_vod(int64_t id) {
  Vod v;
  v.id = id;
  v.status = StretchStatus::Queued;
  return v;
}

TEST(ListingPartials, AStillLibraryIsReadAgainOnlyOnceADownloadStartsOrEnds) {
  testing::TempDir storage;
  const fs::path media = storage.path() / layout::media, work = storage.path() / layout::work;
  fs::create_directories(media);
  fs::create_directories(work);
  std::ofstream(work / "5.mp4.part") << "x";
  Guarded<std::shared_ptr<const KeptPartFiles>> kept;

  EXPECT_TRUE(ListingPartials(storage.path(), &kept).of(waiting_vod(5)));
  EXPECT_EQ(*kept.lock(), nullptr);  // changed a moment ago: not kept

  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!*kept.lock() && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    ListingPartials(storage.path(), &kept).of(waiting_vod(5));
  }
  std::shared_ptr<const KeptPartFiles> first = *kept.lock();
  ASSERT_NE(first, nullptr);
  ListingPartials again(storage.path(), &kept);
  EXPECT_TRUE(again.of(waiting_vod(5)));
  EXPECT_FALSE(again.of(waiting_vod(6)));
  EXPECT_EQ(*kept.lock(), first);  // taken, not read again

  // A download started in either folder, and one that ended.
  for (const fs::path& started : {media / "6.mkv.part", work / "7.m4a.part"}) {
    std::ofstream(started) << "x";
    ListingPartials after(storage.path(), &kept);
    EXPECT_TRUE(after.of(waiting_vod(started.filename() == "6.mkv.part" ? 6 : 7))) << started;
    EXPECT_TRUE(after.of(waiting_vod(5))) << started;
  }
  fs::remove(work / "5.mp4.part");
  EXPECT_FALSE(ListingPartials(storage.path(), &kept).of(waiting_vod(5)));
}

}  // namespace
}  // namespace larkspool
