/*
 * Checks how paths are built from ids, how names are read back into ids, and which files the
 * walkers find or remove. The builders, name readers and is_within are tested on text alone, while
 * the walkers, the link check and folder creation work in a temporary folder. The row builders
 * read a small table made for the test. Names made on one side have to be understood on the other,
 * so a change to a name's form usually touches several of these tests.
 */
#include <cmath>
#include <fstream>

#include <gtest/gtest.h>

#include "core/db/open.h"
#include "core/error.h"
#include "core/paths/paths.h"
#include "tests/support/temp_dir.h"

using namespace larkspool;
using larkspool::testing::TempDir;

namespace {
// Makes the parent folders as needed; a file that already exists is overwritten with `size` bytes.
void touch(const fs::path& p, size_t size = 0) {
  fs::create_directories(p.parent_path());
  std::ofstream(p) << std::string(size, 'x');
}
}  // namespace

TEST(LibraryPaths, CleanExtKeepsShortAlphanumericExtensionsLowerCased) {
  struct Case {
    const char* in;
    std::optional<std::string> out;
  } cases[] = {
      {"MP4", "mp4"},
      {"m4a", "m4a"},
      {"abcdefghij", "abcdefghij"},
      {"abcdefghijk", std::nullopt},
      {"", std::nullopt},
      {"m p4", std::nullopt},
      {"tar.gz", std::nullopt},
      {"../x", std::nullopt},
      {"\xc3\xa9", std::nullopt},
  };
  // The cast picks the overload: a bare const char* converts equally well to the parameter of all
  // three, and the call would be ambiguous.
  for (auto& c : cases) EXPECT_EQ(clean_ext(std::string_view(c.in)), c.out) << c.in;
}

TEST(LibraryPaths, BuildersNameFilesFromIds) {
  fs::path s = "/lib";
  EXPECT_EQ(work_file_path(s, 12, "m4a"), "/lib/work/12.m4a");
  // This path stops at the stretch number; the files that remove_stretch_audio deletes carry more
  // after it, such as "12.s1.m4a".
  EXPECT_EQ(stretch_audio_path(s, 12, 3), "/lib/work/12.s3");
  // Make 0 is left out of the name, so a clip's first form is "7.mp4" and make 3 is "7-3.mp4".
  EXPECT_EQ(clip_render_path(s, 7, 0, "mp4"), "/lib/clips/7.mp4");
  EXPECT_EQ(clip_render_path(s, 7, 3, "mp4"), "/lib/clips/7-3.mp4");
  EXPECT_EQ(received_file_path(s, -4, "mkv"), "/lib/media/received/-4.mkv");
  // The stamp is wider than 64 bits: ten times UINT64_MAX has 21 digits and must be printed whole.
  EXPECT_EQ(probe_json_path(s, (unsigned __int128)UINT64_MAX * 10), "/lib/work/probe-184467440737095516150.json");
  EXPECT_EQ(storyboard_path(s, 5, "").filename(), "5-cbf29ce484222325.sb");
  // A recorded thumbnail name never leads out of the thumbs folder.
  EXPECT_EQ(thumb_path(s, "../../etc/passwd"), "/lib/thumbs/passwd");
  EXPECT_EQ(thumb_path(s, "12.png"), "/lib/thumbs/12.png");
}

TEST(LibraryPaths, RenderTextsAreTheTextsOfTheRenderPaths) {
  // The cases are those where joining text and joining paths could part ways: a folder that
  // already ends in a separator, bytes that aren't UTF-8, and ids at the ends of their range,
  // where INT64_MIN has no positive counterpart.
  struct Case {
    const char* folder;
    int64_t clip, make;
    const char* ext;
  } cases[] = {
      {"/lib", 7, 0, "mp4"},
      {"/lib", 7, 3, "mp4"},
      {"/lib/", 123456789012, 99, "wav"},
      {"relative", 1, 0, "m4a"},
      {"/a b/\xc3\xa9", 5, 2, "mkv"},
      {"/bad/\xc3/\xff", 5, 0, "mov"},
      {"/x", INT64_MAX, INT64_MIN, "abcdefghij"},
      {"/x", -4, -1, "mp4"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(ClipRenderTexts(c.folder).render(c.clip, c.make, c.ext),
              path_text(clip_render_path(c.folder, c.clip, c.make, c.ext)))
        << c.folder << " " << c.clip << " " << c.make;
}

TEST(LibraryPaths, IsWithinComparesWholeComponents) {
  // A folder isn't within itself, and "/lib/mediax" isn't within "/lib/media" although its text
  // begins the same way. "." and doubled separators make no difference, but a path that climbs out
  // with ".." is refused, and so is a relative folder.
  struct Case {
    const char* path;
    const char* folder;
    bool within;
  } cases[] = {
      {"/lib/media/x", "/lib/media", true},    {"/lib/./media/x", "/lib/media", true},
      {"/lib//media/x/", "/lib/media/", true}, {"/lib/media", "/lib/media", false},
      {"/lib/mediax/y", "/lib/media", false},  {"/lib/media/../etc", "/lib/media", false},
      {"lib/media/x", "lib/media", false},     {"/anything", "", true},
      {"/lib/media/x", "lib/media", false},
  };
  for (auto& c : cases) EXPECT_EQ(is_within(c.path, c.folder), c.within) << c.path << " in " << c.folder;
}

TEST(LibraryPaths, IsLibraryFileRefusesLinksLeadingOut) {
  TempDir t;
  touch(t / "outside" / "secret");
  fs::create_directories(t / "lib");
  // By its text alone "lib/link/secret" lies within "lib", and is_within would accept it; the link
  // has to be resolved on disk to see that the file is elsewhere.
  fs::create_symlink(t / "outside", t / "lib" / "link");
  touch(t / "lib" / "inside");
  EXPECT_TRUE(is_library_file(t / "lib" / "inside", t / "lib"));
  EXPECT_FALSE(is_library_file(t / "lib" / "link" / "secret", t / "lib"));
}

TEST(LibraryPaths, CheckInsideLibraryReadsMakeAndExtension) {
  fs::path base = "/lib";
  auto ok = check_inside_library(base, 7, "/lib/clips/7.mp4");
  EXPECT_EQ(ok.ext, "mp4");
  EXPECT_EQ(ok.make, 0);
  ok = check_inside_library(base, 7, "/lib/clips/7-3.mp4");
  EXPECT_EQ(ok.make, 3);
  // The path is compared as written, so "/lib/clips/../clips/7.mp4" is refused although it leads
  // to the right file. What follows "7-" must be a number, and the expected path in a message is
  // built with the file's own extension.
  struct Case {
    const char* file;
    const char* message;
  } bad[] = {
      {"/lib/clips/7-x.mp4", "/lib/clips/7-x.mp4 isn't a make of clip 7: invalid digit found in string"},
      {"/lib/clips/7", "/lib/clips/7 has no extension"},
      {"/lib/clips/8.mp4", "/lib/clips/8.mp4 isn't where the library keeps it (/lib/clips/7.mp4)"},
      {"/lib/clips/../clips/7.mp4", "/lib/clips/../clips/7.mp4 isn't where the library keeps it (/lib/clips/7.mp4)"},
      {"/tmp/7.mp4", "/tmp/7.mp4 isn't where the library keeps it (/lib/clips/7.mp4)"},
  };
  for (auto& c : bad) {
    try {
      check_inside_library(base, 7, c.file);
      // Reached only when nothing was thrown; without it, an accepted path would pass unnoticed.
      ADD_FAILURE() << c.file;
    } catch (const Error& e) {
      EXPECT_EQ(e.message(), c.message);
    }
  }
}

TEST(LibraryPaths, NameReaders) {
  // At most one "-number" may follow the id, and the extension must be in lower case and come
  // last.
  struct Thumb {
    const char* name;
    std::optional<std::string_view> mime;
  } thumbs[] = {
      {"12.png", "image/png"},      {"12-3.webp", "image/webp"}, {"12-3-4.png", std::nullopt}, {"12.PNG", std::nullopt},
      {"12.png.tmp", std::nullopt}, {"a.png", std::nullopt},     {"-1.png", std::nullopt},     {"12", std::nullopt},
  };
  for (auto& c : thumbs) EXPECT_EQ(thumb_mime_type(c.name), c.mime) << c.name;

  // The id is the number in the last brackets, directly before the extension and after some title,
  // or else the whole stem. Without an extension there is no id.
  struct Media {
    const char* name;
    std::optional<int64_t> id;
  } media[] = {
      {"Stream [12].mp4", 12}, {"A [1] B [2].mkv", 2}, {"A [12]x.mkv", std::nullopt}, {"[12].mp4", std::nullopt},
      {"12.mp4", 12},          {"12", std::nullopt},   {".12", std::nullopt},
  };
  for (auto& c : media) EXPECT_EQ(media_name_vod_id(c.name), c.id) << c.name;

  // One leading "+" is read as part of the number, two are not. "-4-x.sb" has nothing before its
  // first "-", and 9223372036854775808 is one more than an int64_t holds.
  struct Board {
    const char* name;
    std::optional<int64_t> id;
  } boards[] = {
      {"12-3.sb", 12},
      {"+7-x.sb", 7},
      {"-4-x.sb", std::nullopt},
      {"12.sb", std::nullopt},
      {"12-x.sbx", std::nullopt},
      {"x-12.sb", std::nullopt},
      {"++7-x.sb", std::nullopt},
      {"9223372036854775808-x.sb", std::nullopt},
      {"7-70.sb", 7},
  };
  for (auto& c : boards) EXPECT_EQ(storyboard_vod_id(c.name), c.id) << c.name;

  auto f = parse_footage_name("/x/footage/12-1500-90000.mkv");
  // An ASSERT, because the lines below read through the optional.
  ASSERT_TRUE(f);
  EXPECT_EQ(f->vod, 12);
  EXPECT_DOUBLE_EQ(f->start, 1.5);
  EXPECT_DOUBLE_EQ(f->end, 90.0);
  EXPECT_FALSE(parse_footage_name("12-1500.mkv"));
  EXPECT_FALSE(parse_footage_name("12-a-3.mkv"));
  EXPECT_EQ(footage_key(12, 1.5, 90.0), "12-1500-90000");
  // 0.0005 s is 0.5 ms and becomes 1, while 2000.4 ms becomes 2000.
  EXPECT_EQ(footage_key(3, 0.0005, 2.0004), "3-1-2000");  // halves away from zero
  EXPECT_EQ(footage_key(-4, std::nan(""), 1e300), "-4-0-9223372036854775807");

  // Encoding goes byte by byte, so the two-byte character gives two escapes; "/" is escaped as
  // well, and "~" stays.
  EXPECT_EQ(percent_encode("a b/\xc3\xa9~"), "a%20b%2F%C3%A9~");
  EXPECT_TRUE(is_youtube_id("dQw4w9WgXcQ"));
  // Also 11 characters long, so it is the "!" that refuses it.
  EXPECT_FALSE(is_youtube_id("dQw4w9WgXc!"));
}

TEST(LibraryPaths, WalkersRemoveOnlyTheirVodsFiles) {
  TempDir t;
  fs::path s = t.path();
  touch(s / "work" / "12.s1.m4a");
  touch(s / "work" / "12.s1-part2.m4a");
  // Begins with "12.s1" like the two above, so a plain prefix match would delete stretch 10 along
  // with stretch 1.
  touch(s / "work" / "12.s10.m4a");
  remove_stretch_audio(s, 12, 1);
  EXPECT_FALSE(fs::exists(s / "work" / "12.s1.m4a"));
  EXPECT_FALSE(fs::exists(s / "work" / "12.s1-part2.m4a"));
  EXPECT_TRUE(fs::exists(s / "work" / "12.s10.m4a"));

  touch(s / "media" / "3.mp4");
  touch(s / "media" / "Old title [4].mkv");
  touch(s / "media" / "notes.txt");
  // VOD 4 isn't in the list, so the file whose name gives that id goes; "notes.txt" gives no id
  // and is left alone.
  tidy_media_folder(s, {3});
  EXPECT_TRUE(fs::exists(s / "media" / "3.mp4"));
  EXPECT_FALSE(fs::exists(s / "media" / "Old title [4].mkv"));
  EXPECT_TRUE(fs::exists(s / "media" / "notes.txt"));

  touch(s / "thumbs" / "3.jpg");
  touch(s / "thumbs" / "3-2.png");
  touch(s / "thumbs" / "33.png");
  remove_vod_thumbs(s / "thumbs", 3);
  EXPECT_FALSE(fs::exists(s / "thumbs" / "3.jpg"));
  EXPECT_FALSE(fs::exists(s / "thumbs" / "3-2.png"));
  EXPECT_TRUE(fs::exists(s / "thumbs" / "33.png"));

  touch(s / "media" / "9.mp4.part", 10);
  touch(s / "work" / "9.m4a.part", 10);
  // Both files hold 10 bytes, and on a tie the one in "work" is chosen.
  EXPECT_EQ(largest_part_file(s, 9), s / "work" / "9.m4a.part");

  touch(s / "footage" / "9-0-1000.mkv");
  // A section still being written: ".part" before the extension keeps it out of the list.
  touch(s / "footage" / "9-1000-2000.part.mkv");
  touch(s / "footage" / "8-0-1000.mkv");
  auto files = vod_footage_files(s / "footage", 9);
  ASSERT_EQ(files.size(), 1u);
  EXPECT_EQ(files[0].path.filename(), "9-0-1000.mkv");
  // The other files left in "media" are empty, so the 10 bytes are those of "9.mp4.part".
  EXPECT_EQ(folder_size(s / "media"), 10u);
}

TEST(LibraryPaths, CutShortDownloadsAreFoundForEveryVodAtOnce) {
  TempDir dir;
  const fs::path s = dir.path();
  // A name counts when it begins with an id and ends in ".part": "-3.a.part" gives -3, while
  // "x7.part" and "20.part.mkv" give nothing.
  for (const char* name : {"media/9.mp4.part", "media/12.part", "media/012.x.part", "media/7.mp4", "media/x7.part",
                           "media/-3.a.part", "media/20.part.mkv", "work/8.m4a.part", "work/4.m4a"})
    touch(s / name);
  touch(s / "elsewhere" / "5.mp4.part");
  // Neither a link to a part file nor a folder with such a name counts, so 5 and 6 are not
  // expected.
  fs::create_symlink(s / "elsewhere" / "5.mp4.part", s / "media" / "5.mp4.part");
  fs::create_directories(s / "work" / "6.part");
  const std::unordered_set<int64_t> expected = {9, 12, -3, 8};
  EXPECT_EQ(vods_with_part_files(s), expected);
  // The search for one VOD must agree with the search for all, also for ids that have no file
  // whatever.
  for (int64_t vod : {9, 12, -3, 8, 5, 6, 7, 4, 20, 0, 1})
    EXPECT_EQ(largest_part_file(s, vod).has_value(), expected.contains(vod)) << vod;
  EXPECT_TRUE(vods_with_part_files(s / "missing").empty());
}

TEST(LibraryPaths, RowBuildersUseOnlyCleanExtensions) {
  TempDir t;
  Library lib = open_database_file(t / "x.sqlite", {t / "d", t / "s", std::nullopt});
  lib.exec(
      "CREATE TABLE vods (id INTEGER PRIMARY KEY, audio_ext TEXT, source_path TEXT, received_ext TEXT, video_ext TEXT);"
      "INSERT INTO vods VALUES (1, 'M4A', NULL, NULL, NULL);"
      "INSERT INTO vods VALUES (2, 'a b', '/home/u/v.mkv', 'MKV', 'mp4');"
      "INSERT INTO vods VALUES (3, 'abcdefghijk', NULL, NULL, 'MP4');"
      "INSERT INTO vods VALUES (4, NULL, NULL, '../x', NULL);");
  // No media files are laid out, so the paths below come from the rows alone.
  std::string s = (t / "s").string();
  EXPECT_EQ(vod_audio_path(lib, 1), s + "/work/1.m4a");
  // "a b" isn't a usable extension, so the audio file is passed over, and the received file comes
  // before the video.
  EXPECT_EQ(vod_audio_path(lib, 2), s + "/media/received/2.mkv");
  // The audio extension has 11 characters, one too many, and nothing was received, which leaves
  // the video.
  EXPECT_EQ(vod_audio_path(lib, 3), s + "/media/3.mp4");
  EXPECT_EQ(vod_video_path(lib, 3), s + "/media/3.mp4");
  // "../x" gives no path at all, so a recorded extension can't lead out of the folder.
  EXPECT_EQ(vod_source_file(lib, 4), std::nullopt);
  // An id without a row gives none and not an error.
  EXPECT_EQ(vod_audio_path(lib, 99), std::nullopt);
}

TEST(LibraryPaths, CreateLibraryFoldersMakesThemPrivate) {
  TempDir t;
  LibraryFolders f{t / "data", t / "storage", std::nullopt};
  create_library_folders(f);
  for (const char* sub : {"bin", "models", "work", "thumbs"}) EXPECT_TRUE(fs::is_directory(f.storage / sub));
  // The mask leaves out the set-id and sticky bits, which a new folder may take from its parent;
  // the rest must be exactly 0700.
  EXPECT_EQ(fs::status(f.data).permissions() & fs::perms::all, fs::perms::owner_all);
  EXPECT_EQ(fs::status(f.storage).permissions() & fs::perms::all, fs::perms::owner_all);
}
