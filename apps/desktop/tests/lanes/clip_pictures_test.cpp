// Which clip pictures a listing finds on disk: the same answers whether each file is looked
// at or the folder is read once, as a long bar does past its first pictures.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>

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

}  // namespace
}  // namespace larkspool::desktop
