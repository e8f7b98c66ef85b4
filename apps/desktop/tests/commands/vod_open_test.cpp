// Which file of a VOD open_file and show_file hand to the desktop, and their refusals through
// the command bridge (the desktop itself is not asked here).
#include <gtest/gtest.h>

#include "apps/desktop/commands/vods/vods.h"
#include "apps/desktop/tests/app_state_fixture.h"
#include "core/files.h"
#include "core/paths/paths.h"

namespace larkspool::desktop {
namespace {
namespace fs = std::filesystem;
using testing::Answered;

struct VodFiles : testing::AppStateTest {
  int64_t vod = add_vod();
  void set(const std::string& column, const std::string& value) {
    lib.prepare("UPDATE vods SET " + column + " = ?2 WHERE id = ?1").bind_all(vod, value).run();
  }
  fs::path file(const fs::path& path, size_t size = 1) {
    fs::create_directories(path.parent_path());
    larkspool::write_file_atomic(path, std::string(size, 'x'));
    return path;
  }
  std::string refused(const std::string& name, int64_t id) {
    Answered a = call(name, {{"id", id}});
    EXPECT_EQ(a.status, 400) << name << " answered " << a.body;
    return a.body;
  }
};

TEST_F(VodFiles, OpenFileTakesTheRecordsOwnVideoOrAudioFile) {
  const std::string not_local = "That VOD isn't a file on this computer.",
                    not_media = "Only video and audio files can be opened.";
  EXPECT_EQ(refused("open_file", vod), not_local);
  EXPECT_EQ(refused("open_file", 999), not_local);
  set("video_ext", "mp4");  // a downloaded video is no file of the user's
  EXPECT_EQ(refused("open_file", vod), not_local);

  set("source_path", "/videos/notes.txt");
  EXPECT_EQ(refused("open_file", vod), not_media);
  set("source_path", "/videos/talk.mkv");
  EXPECT_EQ(file_to_open(*state, vod), "/videos/talk.mkv");
  set("received_ext", "m4a");  // the received file stands for the VOD's file
  EXPECT_EQ(file_to_open(*state, vod), larkspool::received_file_path(folders.storage, vod, "m4a"));
}

TEST_F(VodFiles, ShowFileTakesTheMediaFileElseTheLargestPartialDownload) {
  const std::string no_file = "That VOD has no file on this computer.";
  EXPECT_EQ(refused("show_file", vod), no_file);
  EXPECT_EQ(refused("show_file", 999), no_file);
  file(folders.storage / "media" / (std::to_string(vod) + "1.mp4.part"), 50);  // another VOD's
  EXPECT_EQ(refused("show_file", vod), no_file);

  const std::string id = std::to_string(vod);
  file(folders.storage / "work" / (id + ".m4a.part"), 10);
  fs::path big = file(folders.storage / "media" / (id + ".f137.mp4.part"), 20);
  EXPECT_EQ(file_to_show(*state, vod), big);
  // A file not there yet is shown all the same: the library's word counts.
  set("video_ext", "mp4");
  EXPECT_EQ(file_to_show(*state, vod), larkspool::media_file_path(folders.storage, vod, "mp4"));
  set("source_path", "/videos/talk.mkv");
  EXPECT_EQ(file_to_show(*state, vod), "/videos/talk.mkv");
  set("received_ext", "mp4");
  EXPECT_EQ(file_to_show(*state, vod), larkspool::received_file_path(folders.storage, vod, "mp4"));
}

}  // namespace
}  // namespace larkspool::desktop
