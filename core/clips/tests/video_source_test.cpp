/*
 * Checks where a VOD's video is looked for: its own file answers alone, otherwise a list of pieces
 * made of rendered clips and footage files, and an unknown VOD is gone. The test lays down
 * one-byte files and library rows by hand, so paths, names and times matter here, not what the
 * files hold.
 */
#include "core/clips/video_source.h"

#include <fstream>

#include <gtest/gtest.h>

#include "core/flicks.h"
#include "core/paths/paths.h"
#include "tests/support/library.h"

namespace larkspool {
namespace {

namespace fs = std::filesystem;
using testing::TestLibrary;

void touch(const fs::path& p) {
  fs::create_directories(p.parent_path());
  std::ofstream(p) << "x";
}

TEST(VideoSource, OwnFileThenPieces) {
  TestLibrary t;
  fs::path footage = t.folders.storage / "footage";
  EXPECT_TRUE(std::holds_alternative<VideoGone>(vod_video_file(t.lib, footage, 999)));

  int64_t kept = t.add_vod();
  touch(media_file_path(t.folders.storage, kept, "mp4"));
  // The recorded extension is in capitals and the file's is not, yet the path comes back in small
  // letters.
  t.lib.prepare("UPDATE vods SET video_ext = 'MP4' WHERE id = ?1").bind(1, kept).run();
  auto one = vod_video_file(t.lib, footage, kept);
  ASSERT_TRUE(std::holds_alternative<fs::path>(one));
  EXPECT_EQ(std::get<fs::path>(one), media_file_path(t.folders.storage, kept, "mp4"));

  // A recorded source that was deleted does not fall back to the kept video.
  t.lib.prepare("UPDATE vods SET source_path = ?2 WHERE id = ?1")
      .bind(1, kept)
      .bind(2, (t.dir / "gone.mkv").string())
      .run();
  auto pieces = vod_video_file(t.lib, footage, kept);
  ASSERT_TRUE(std::holds_alternative<std::vector<VideoPiece>>(pieces));

  int64_t vod = t.add_vod();
  int64_t whole = t.list_vod(vod, 0);
  int64_t clip = t.add_bar_clip(whole);
  // Items are stored in flicks; the pieces below answer in seconds.
  t.lib.prepare("INSERT INTO items (clip_id, position, kind, vod_id, start, end) VALUES (?1, 0, 'piece', ?2, ?3, ?4)")
      .bind_all(clip, vod, flicks_from_seconds(5), flicks_from_seconds(8))
      .run();
  t.lib.prepare("INSERT INTO renders (clip_id, status, file_ext) VALUES (?1, 'ready', 'mp4')").bind(1, clip).run();
  fs::path rendered = clip_render_path(t.folders.storage, clip, 0, "mp4");
  touch(rendered);
  std::string v = std::to_string(vod);
  touch(footage / (v + "-0-60000.mkv"));
  touch(footage / (v + "-30000-90000.mkv"));
  // Three pieces come back below, so a file still marked part is left out.
  touch(footage / (v + "-90000-120000.part.mkv"));

  auto got = vod_video_file(t.lib, footage, vod);
  ASSERT_TRUE(std::holds_alternative<std::vector<VideoPiece>>(got));
  auto list = std::get<std::vector<VideoPiece>>(got);
  ASSERT_EQ(list.size(), 3u);
  EXPECT_EQ(list[0].path, rendered);
  EXPECT_EQ(list[0].start, 5.0);
  EXPECT_EQ(list[0].end, 8.0);
  EXPECT_FALSE(list[0].key);
  // The test counts on no order among the footage files, only on the render being first, so it
  // sorts the rest.
  std::sort(list.begin() + 1, list.end(), [](auto& a, auto& b) { return a.file_start < b.file_start; });
  EXPECT_EQ(list[1].start, 0.0);
  EXPECT_EQ(list[1].key, v + "-0-60000");
  // The file begins at 30 but is used from 40, while the one that begins at 0 is used from 0.
  EXPECT_EQ(list[2].start, 40.0);
  EXPECT_EQ(list[2].end, 90.0);
  EXPECT_EQ(list[2].file_start, 30.0);
  EXPECT_EQ(list[2].key, v + "-30000-90000");
}

}  // namespace
}  // namespace larkspool
