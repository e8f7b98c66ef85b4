// Hand-out names of clips and edits, and placing a rendered file under such a name.
#include <fcntl.h>
#include <sys/stat.h>

#include <cstdlib>
#include <iterator>

#include "core/clips/handouts.h"
#include "core/clips/tests/clip_store.h"
#include "core/clips/write.h"
#include "core/files.h"
#include "core/paths/paths.h"

namespace larkspool::clip_tests {
namespace {
namespace fs = std::filesystem;

// One VOD has a publish date, for names that begin with one. The other two have an m4a extension,
// for names of clips that are sound only.
class HandoutNames : public ClipStore {
protected:
  int64_t vod = 0, sound = 0, sound2 = 0;
  void SetUp() override {
    ClipStore::SetUp();
    vod = add_vod("Big play");
    lib.prepare("UPDATE vods SET published = '2024-05-01T18:00:00Z' WHERE id = ?1").bind_all(vod).run();
    sound = add_vod("Talk");
    sound2 = add_vod("Talk 2");
    lib.prepare("UPDATE vods SET video_ext = 'm4a' WHERE id IN (?1, ?2)").bind_all(sound, sound2).run();
  }
  // Passing the VOD's whole clip is what matters for the name: the one-piece edit below is made
  // without it and goes by its title.
  int64_t clip_of(int64_t v, double s, double e) {
    int64_t c = insert_clip(lib, "My clip", whole_clip(v), clock);
    insert_root_piece(lib, c, v, flicks_from_seconds(s), flicks_from_seconds(e), "", {});
    return c;
  }
  // Only updates, so the clip needs its renders row already; insert_clip has to have made it.
  void render(int64_t clip, const std::string& status, const std::string& ext) {
    lib.prepare("UPDATE renders SET status = ?2, file_ext = ?3, make = 1 WHERE clip_id = ?1")
        .bind_all(clip, status, ext)
        .run();
  }
};

TEST_F(HandoutNames, PlainClipsByDateTitleAndTimesOthersByTitle) {
  int64_t plain = clip_of(vod, 10, 20.5);
  // Same piece as the plain clip. The extension of its ready render is used in place of the usual
  // mp4.
  int64_t ready_mov = clip_of(vod, 10, 20.5);
  render(ready_mov, "ready", "mov");
  // One struck range is enough to lose the date and times, even for a clip made from the whole
  // clip.
  int64_t struck = insert_clip(lib, "Struck", whole_clip(vod), clock);
  insert_root_piece(lib, struck, vod, 0, 30 * F, "", {{5 * F, 6 * F}});
  int64_t grouped = insert_clip(lib, "Grouped", std::nullopt, clock);
  insert_group(lib, grouped, GroupToInsert{"g", {{std::nullopt, vod, 0, 5 * F, std::nullopt, "", {}}}, {}},
               std::nullopt, clock);
  // Both pieces come from sound VODs, so the name ends in m4a, or wav for the intermediate file.
  // In the mixed edit below, a single piece with a picture turns that into mp4.
  int64_t talks = insert_clip(lib, "Two talks", std::nullopt, clock);
  insert_root_piece(lib, talks, sound, 0, F, "", {});
  insert_root_piece(lib, talks, sound2, 0, F, "", {});
  int64_t mixed = insert_clip(lib, "Mixed", std::nullopt, clock);
  insert_root_piece(lib, mixed, sound, 0, F, "", {});
  insert_root_piece(lib, mixed, vod, 0, F, "", {});
  // An empty title falls back to "Clip", as does the id 9999, which has no clip.
  int64_t untitled = insert_clip(lib, "", std::nullopt, clock);
  insert_root_piece(lib, untitled, sound, 0, F, "", {});
  int64_t one_piece_edit = insert_clip(lib, "Best of May", std::nullopt, clock);
  insert_root_piece(lib, one_piece_edit, vod, 0, F, "", {});
  struct Case {
    int64_t clip;
    bool intermediate;
    std::string name;
  } cases[] = {
      {plain, false, "2024-05-01 Big play 00h00m10.000s-00h00m20.500s.mp4"},
      {plain, true, "2024-05-01 Big play 00h00m10.000s-00h00m20.500s.mov"},
      {ready_mov, false, "2024-05-01 Big play 00h00m10.000s-00h00m20.500s.mov"},
      {struck, false, "Struck.mp4"},
      {grouped, false, "Grouped.mp4"},
      {talks, false, "Two talks.m4a"},
      {talks, true, "Two talks.wav"},
      {mixed, false, "Mixed.mp4"},
      {untitled, true, "Clip.wav"},
      {one_piece_edit, false, "Best of May.mp4"},
      {9999, false, "Clip.mp4"},
      {9999, true, "Clip.mov"},
  };
  for (const Case& c : cases) EXPECT_EQ(clip_handout_name(lib, c.intermediate, c.clip), c.name) << c.clip;
}

// The id needs no row in the library, because placing a file works from the storage folder, the id
// and the paths alone.
class HandoutFiles : public ClipStore {
protected:
  int64_t clip = 42;
  fs::path folder() { return clip_folder(folders.storage, clip); }
  // Puts the render directly in the clips folder, outside the clip's own folder where the
  // hand-outs go.
  fs::path render_file(const std::string& name, const std::string& bytes) {
    fs::path p = clips_folder(folders.storage) / name;
    fs::create_directories(p.parent_path());
    write_file_atomic(p, bytes);
    return p;
  }
  // Two paths with the same inode are one file under two names, which tells a hard link from a
  // copy.
  static ino_t inode(const fs::path& p) {
    struct stat st {};
    EXPECT_EQ(::stat(p.c_str(), &st), 0) << p;
    return st.st_ino;
  }
  // Leaves the access time alone. The 5 ns give the time a fraction below the second, which a copy
  // has to carry too if it is to be found again.
  static void set_mtime(const fs::path& p, long seconds) {
    struct timespec times[2] = {{0, UTIME_OMIT}, {seconds, 5}};
    ASSERT_EQ(::utimensat(AT_FDCWD, p.c_str(), times, 0), 0);
  }
};

TEST_F(HandoutFiles, ALinkIsReusedUntilTheFileChangesThenTheNextNumberIsTaken) {
  fs::path file = render_file("42-1.mp4", "first");
  fs::path first = place_handout(folders.storage, clip, file, "Big play.mp4", false);
  EXPECT_EQ(first, folder() / "Big play.mp4");
  EXPECT_EQ(inode(first), inode(file));
  // Asking again for the unchanged render answers the same path and takes no "(2)".
  EXPECT_EQ(place_handout(folders.storage, clip, file, "Big play.mp4", false), first);

  fs::path remade = render_file("42-2.mp4", "second, longer");
  fs::path second = handout_file_name(folders.storage, clip, remade, "Big play.mp4");
  EXPECT_EQ(second, folder() / "Big play (2).mp4");
  EXPECT_EQ(inode(second), inode(remade));
  EXPECT_EQ(read_file(first), "first");  // the earlier hand-out stays
  // Has the same 14 bytes in length as the render before, so size can't tell them apart. The time
  // set on the next line does, and the name moves on to "(3)".
  fs::path same_size = render_file("42-3.mp4", "SECOND, LONGER");
  set_mtime(same_size, 1000);
  EXPECT_EQ(handout_file_name(folders.storage, clip, same_size, "Big play.mp4"), folder() / "Big play (3).mp4");
}

// The render on another file system than the library: no link can be made there.
TEST_F(HandoutFiles, WithoutALinkTheCopyGoesThroughAHiddenNameOrTheRenderItselfIsAnswered) {
  // A hard link can't cross file systems, and on Linux /dev/shm is normally a file system of its
  // own in memory.
  char tmpl[] = "/dev/shm/handout-XXXXXX";
  ASSERT_NE(::mkdtemp(tmpl), nullptr);
  fs::path elsewhere(tmpl);
  fs::path file = elsewhere / "render.mp4";
  write_file_atomic(file, "bytes");
  // A time long past: a copy that got the present time instead would not match the render later.
  set_mtime(file, 1234);
  struct stat a {
  }, b{};
  ASSERT_EQ(::stat(elsewhere.c_str(), &a), 0);
  // The storage folder has to exist before stat can tell which device it is on.
  fs::create_directories(folders.storage);
  ASSERT_EQ(::stat(folders.storage.c_str(), &b), 0);
  if (a.st_dev == b.st_dev) {
    // GTEST_SKIP returns from the test, so the cleanup at its end would not be reached.
    fs::remove_all(elsewhere);
    GTEST_SKIP() << "/dev/shm is on the library's file system here";
  }

  // With false as the last argument a failed link is an error. handout_file_name, called further
  // down, goes on to make a copy instead.
  EXPECT_NE(error_of([&] { place_handout(folders.storage, clip, file, "Talk.mp4", false); }), "(no error)");
  EXPECT_FALSE(fs::exists(folder()));  // the empty folder went again
  // A link planted at the temporary's name is not written through.
  fs::create_directories(folder());
  write_file_atomic(elsewhere / "outside", "untouched");
  fs::create_symlink(elsewhere / "outside", folder() / ".Talk.mp4.part");
  std::string log = testing::stderr_of(
      [&] { EXPECT_EQ(handout_file_name(folders.storage, clip, file, "Talk.mp4"), folder() / "Talk.mp4"); });
  // Falling back to a copy is a normal outcome and prints nothing.
  EXPECT_EQ(log, "");
  fs::path copy = folder() / "Talk.mp4";
  EXPECT_EQ(read_file(copy), "bytes");
  EXPECT_NE(inode(copy), inode(file));
  EXPECT_FALSE(fs::exists(folder() / ".Talk.mp4.part"));
  EXPECT_EQ(read_file(elsewhere / "outside"), "untouched");
  // Carrying the render's time, the copy is found again rather than made twice.
  EXPECT_EQ(handout_file_name(folders.storage, clip, file, "Talk.mp4"), copy);
  // One entry in the folder means that neither a second copy nor a temporary was left.
  EXPECT_EQ(std::distance(fs::directory_iterator(folder()), fs::directory_iterator()), 1);
  fs::remove_all(elsewhere);
}

TEST_F(HandoutFiles, AFolderThatCannotBeMadeAnswersTheRenderAndSaysSo) {
  fs::path file = render_file("42-1.mp4", "x");
  // A plain file at the folder's path makes creating the folder fail. It comes after render_file,
  // which creates the clips folder that holds it.
  write_file_atomic(folder(), "a file where the folder goes");
  std::string log =
      testing::stderr_of([&] { EXPECT_EQ(handout_file_name(folders.storage, clip, file, "A.mp4"), file); });
  EXPECT_TRUE(log.starts_with("clip 42: handing out its file as A.mp4: ")) << log;
}

TEST_F(HandoutFiles, HandingOutRecordsOneInsideTheFolderTwoForTheRenderItself) {
  int64_t v = add_vod("V");
  int64_t c = insert_clip(lib, "C", whole_clip(v), clock);
  auto mark = [&] { return one("SELECT handed_out FROM renders WHERE clip_id = ?1", c); };
  // No file exists at this path or the next one: the mark follows from whether the path lies in
  // the clip's folder.
  note_handed_out(lib, folders.storage, c, clip_folder(folders.storage, c) / "C.mp4");
  EXPECT_EQ(mark(), 1);
  note_handed_out(lib, folders.storage, c, clips_folder(folders.storage) / "C-1.mp4");
  EXPECT_EQ(mark(), 2);
  note_handed_out(lib, folders.storage, c, clip_folder(folders.storage, c) / "C.mp4");
  EXPECT_EQ(mark(), 2);  // never lowered
}

}  // namespace
}  // namespace larkspool::clip_tests
