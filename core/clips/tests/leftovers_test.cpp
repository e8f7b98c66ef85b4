/*
 * Checks the record of files that could not be deleted: its JSON text, the retry that deletes what
 * still matches its record, and the removal of a clip's render with its copies. A folder placed
 * where a file is expected stands in for a file that resists deletion. Entries are taken with
 * leftover_of while the file exists, and a later retry compares the disk with them. The list and
 * its JSON file are kept in step, so an emptied list leaves no file behind. Each test that touches
 * the disk works in a TempDir of its own.
 */
#include "core/clips/leftovers.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>

#include "core/files.h"
#include "tests/support/temp_dir.h"

namespace larkspool {
namespace {
namespace fs = std::filesystem;
using testing::TempDir;

void write(const fs::path& p, std::string_view bytes) {
  fs::create_directories(p.parent_path());
  // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
  // file. Callers can therefore read its size and time, or set the time, right afterwards.
  std::ofstream(p, std::ios::binary) << bytes;
}

// Two files of equal size get the same modification time, as copies of one render have.
void same_time(const fs::path& from, const fs::path& to) { fs::last_write_time(to, fs::last_write_time(from)); }

TEST(LeftoversFile, ReadsWhatItWritesAndRefusesBrokenEntries) {
  std::vector<Leftover> list{{"/a/b.mp4", 10, FileTime{5, 7}}, {"/c", 0, std::nullopt}};
  std::string text = write_json(leftovers_json(list));
  // Compared as exact text, so the member order, the absence of spaces and the null for an unknown
  // time are all part of the format.
  EXPECT_EQ(text, R"([{"path":"/a/b.mp4","size":10,"modified":{"secs_since_epoch":5,"nanos_since_epoch":7}},)"
                  R"({"path":"/c","size":0,"modified":null}])");
  EXPECT_EQ(parse_leftovers(text), list);

  // Other members are skipped and a missing time is none.
  EXPECT_EQ(parse_leftovers(R"([{"path":"/x","size":3,"note":1}])"), (std::vector<Leftover>{{"/x", 3, std::nullopt}}));
  // In turn: no size, no path, size given twice, an object where the array belongs, and a negative
  // size. One bad entry fails the whole text instead of being skipped.
  for (std::string_view broken : {R"([{"path":"/x"}])", R"([{"size":3}])", R"([{"path":"/x","size":3,"size":4}])",
                                  R"({"path":"/x"})", R"([{"path":"/x","size":-1}])"})
    EXPECT_ANY_THROW(parse_leftovers(broken)) << broken;
  // The byte 0xFF never occurs in UTF-8, so this path has no faithful JSON form. Writing has to
  // fail, since an altered path could later name a different file.
  EXPECT_ANY_THROW(leftovers_json({{"/bad\xff", 1, std::nullopt}}));
}

TEST(LeftoversRetry, DeletesOnlyTheFileThatWasRecorded) {
  TempDir dir;
  fs::path same = dir / "same.mp4", changed = dir / "changed.mp4", gone = dir / "gone.mp4";
  fs::path resisting = dir / "resisting";  // a folder: deleting it as a file fails, even as root
  write(same, "12345");
  write(changed, "12345");
  write(gone, "1");
  fs::create_directory(resisting);
  LeftoverList list;
  list.file = dir / "leftovers.json";
  for (const auto& p : {same, changed, gone, resisting}) list.entries.push_back(*leftover_of(p));
  // Goes from 5 bytes to 20 after being recorded. The size alone tells the two apart, even on a
  // file system whose clock is too coarse to show a new modification time.
  write(changed, "another file, longer");
  fs::remove(gone);

  retry_leftover_list(list);
  EXPECT_FALSE(fs::exists(same));
  EXPECT_TRUE(fs::exists(changed));  // dropped from the list, never deleted
  // Of the four entries, same is deleted, changed and gone are dropped, and the folder stays for
  // the next try.
  ASSERT_EQ(list.entries.size(), 1u);
  EXPECT_EQ(list.entries[0].path, resisting);
  EXPECT_EQ(parse_leftovers(read_file(list.file)), list.entries);

  // Once it can go, the emptied list takes leftovers.json with it.
  fs::remove(resisting);
  write(resisting, "x");
  // The earlier entry described the folder. A new one is taken so that it matches the plain file
  // now at this path.
  list.entries = {*leftover_of(resisting)};
  retry_leftover_list(list);
  EXPECT_TRUE(list.entries.empty());
  EXPECT_FALSE(fs::exists(list.file));
}

// A list that is empty from the start does nothing, unlike one that becomes empty during the
// retry, which removes its file.
TEST(LeftoversRetry, AnEmptyListLeavesTheFileAlone) {
  TempDir dir;
  LeftoverList list;
  list.file = dir / "leftovers.json";
  write(list.file, "old text");
  retry_leftover_list(list);
  EXPECT_EQ(read_file(list.file), "old text");
}

TEST(LeftoversAdd, ResistingFileIsListedOnceAndForgottenBeforeANewWrite) {
  TempDir dir;
  Leftovers list;
  // What lock() returns lives until the end of the statement, so it is released before the calls
  // below are given the same list.
  list.lock()->file = dir / "leftovers.json";
  fs::path resisting = dir / "resisting";
  fs::create_directory(resisting);
  remove_or_keep_leftover(resisting, list);
  // The second failure for the same path must not add a second entry.
  remove_or_keep_leftover(resisting, list);
  EXPECT_EQ(list.lock()->entries.size(), 1u);
  // A file that is already absent counts as deleted and is not listed.
  remove_or_keep_leftover(dir / "never-there", list);
  EXPECT_EQ(list.lock()->entries.size(), 1u);
  // Has to happen before a new file is written to that path, or a later retry could take the new
  // file for the old one. Removing the last entry removes the JSON file as well.
  forget_leftover(resisting, list);
  EXPECT_TRUE(list.lock()->entries.empty());
  EXPECT_FALSE(fs::exists(dir / "leftovers.json"));
}

TEST(ClipFiles, CopiesOfTheRenderGoWithItAndTheEmptyFolderToo) {
  TempDir dir;
  Leftovers list;
  fs::path folder = dir / "clips" / "7";
  fs::path render = dir / "clips" / "7-2.mp4";
  write(render, "render");
  write(folder / "My clip.mp4", "render");
  // Copies are recognised by size and modification time. Both files hold 6 bytes, and this gives
  // them the same time too; other.mp4 has 10 bytes and is left alone.
  same_time(render, folder / "My clip.mp4");
  write(folder / "other.mp4", "other size");

  delete_clip_files(dir.path(), 7, render, false, list);
  EXPECT_FALSE(fs::exists(render));
  EXPECT_FALSE(fs::exists(folder / "My clip.mp4"));
  EXPECT_TRUE(fs::exists(folder / "other.mp4"));  // so the folder stays too

  fs::remove(folder / "other.mp4");
  // With no render there is nothing to compare copies with, but the folder, now empty, is still
  // removed.
  delete_clip_files(dir.path(), 7, std::nullopt, false, list);
  EXPECT_FALSE(fs::exists(folder));
}

TEST(ClipFiles, AHandedOutRenderKeepsItsCopiesAndAFileOutsideTheClipsFolderStays) {
  TempDir dir;
  Leftovers list;
  fs::path render = dir / "clips" / "7-2.mp4", copy = dir / "clips" / "7" / "copy.mp4";
  write(render, "render");
  write(copy, "render");
  same_time(render, copy);
  // Passing true marks the render as handed out: the file itself still goes, while a copy that
  // matches it in size and time stays.
  delete_clip_files(dir.path(), 7, render, true, list);
  EXPECT_FALSE(fs::exists(render));
  EXPECT_TRUE(fs::exists(copy));

  fs::path outside = dir / "videos" / "kept.mp4";
  write(outside, "kept");
  // The path lies outside the clips folder, so it is left in place although it is passed as the
  // render.
  delete_clip_files(dir.path(), 8, outside, false, list);
  EXPECT_TRUE(fs::exists(outside));
}

}  // namespace
}  // namespace larkspool
