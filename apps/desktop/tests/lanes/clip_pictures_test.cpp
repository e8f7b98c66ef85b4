// Which clip pictures a listing finds on disk: the same answers whether each file is looked
// at or the folder is read once, as a long bar does past its first pictures, or its names
// are taken from an earlier listing's read.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <thread>

#include "apps/desktop/commands/clips/clip_listing.h"
#include "core/paths/paths.h"
#include "tests/support/temp_dir.h"

namespace larkspool::desktop {
namespace {
namespace fs = std::filesystem;

TEST(ClipPictures, ReadingTheFolderAnswersAsLookingAtEachPicture) {
  larkspool::testing::TempDir storage;
  fs::path folder = larkspool::clip_thumb_path(storage.path(), 0).parent_path();
  fs::create_directories(folder);
  // Every kind of entry, on both sides of the first looks: files, links to a file and to
  // nothing, a folder, names that are no clip's picture.
  std::map<int64_t, bool> want;
  for (int64_t clip = 1; clip <= 90; ++clip) want[clip] = false;
  for (int64_t clip : {2, 5, 31, 40, 41, 77, 90}) {
    std::ofstream(larkspool::clip_thumb_path(storage.path(), clip)) << "png";
    want[clip] = true;
  }
  for (int64_t clip : {3, 50}) {
    fs::create_symlink(larkspool::clip_thumb_path(storage.path(), 2), larkspool::clip_thumb_path(storage.path(), clip));
    want[clip] = true;
  }
  for (int64_t clip : {4, 60}) fs::create_symlink("/nonexistent", larkspool::clip_thumb_path(storage.path(), clip));
  fs::create_directory(larkspool::clip_thumb_path(storage.path(), 70));
  want[70] = true;
  for (const char* stray : {"080.png", "81.png.part", "82.jpg", "+83.png", "84"}) std::ofstream(folder / stray) << "x";

  const ClipPicturesOnDisk pictures(storage.path());
  for (int round = 0; round < 2; ++round)
    for (const auto& [clip, found] : want)
      EXPECT_EQ(pictures.has(clip), found) << "clip " << clip << ", round " << round;
  // A listing that expects that many pictures has the folder read at the first look.
  const ClipPicturesOnDisk at_once(storage.path(), int64_t(want.size()));
  for (const auto& [clip, found] : want) EXPECT_EQ(at_once.has(clip), found) << "clip " << clip << ", read at once";

  larkspool::testing::TempDir empty;
  const ClipPicturesOnDisk none(empty.path());  // no folder yet: no picture
  for (int64_t clip = 1; clip <= 40; ++clip) EXPECT_EQ(none.has(clip), false);
}

// A listing keeps its read of a folder that has been still a while; the next one takes the
// names from it until an entry is added or removed.
TEST(ClipPictures, AStillFolderIsReadAgainOnlyOnceItChanges) {
  larkspool::testing::TempDir storage;
  fs::create_directories(larkspool::clip_thumb_path(storage.path(), 0).parent_path());
  for (int64_t clip : {1, 3}) std::ofstream(larkspool::clip_thumb_path(storage.path(), clip)) << "png";
  larkspool::Guarded<std::shared_ptr<const PictureFolderNames>> kept;
  auto listing = [&] { return std::make_unique<ClipPicturesOnDisk>(storage.path(), 100, &kept); };
  {
    auto just_changed = listing();
    EXPECT_EQ(just_changed->has(1), true);
  }
  EXPECT_EQ(*kept.lock(), nullptr);  // changed a moment ago: not kept

  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!*kept.lock() && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    listing()->has(1);
  }
  std::shared_ptr<const PictureFolderNames> first = *kept.lock();
  ASSERT_NE(first, nullptr);
  {
    auto again = listing();
    for (auto [clip, found] : {std::pair{1, true}, std::pair{2, false}, std::pair{3, true}})
      EXPECT_EQ(again->has(clip), found) << "clip " << clip;
    EXPECT_EQ(*kept.lock(), first);  // taken, not read again
  }

  std::ofstream(larkspool::clip_thumb_path(storage.path(), 2)) << "png";
  fs::remove(larkspool::clip_thumb_path(storage.path(), 3));
  auto changed = listing();
  for (auto [clip, found] : {std::pair{1, true}, std::pair{2, true}, std::pair{3, false}})
    EXPECT_EQ(changed->has(clip), found) << "clip " << clip << ", after the change";
}

}  // namespace
}  // namespace larkspool::desktop
