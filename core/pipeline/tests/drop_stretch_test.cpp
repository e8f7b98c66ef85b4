/*
 * Checks what remains in the library and on disk once a stretch is dropped. The part already
 * transcribed stays as a done stretch, and the VOD's downloaded files go only when no other open
 * stretch needs them. The fixture gives a VOD its platform and its folders, and puts one-byte
 * files where downloads would lie.
 */
#include "core/pipeline/drop_stretch.h"

#include <gtest/gtest.h>

#include "core/paths/paths.h"
#include "core/pipeline/stretches.h"
#include "core/pipeline/tests/pipeline_test_util.h"
#include "tests/support/library.h"

namespace larkspool {
namespace {

using testing::write_text;

class DropStretchTest : public testing::LibraryTest {
protected:
  int64_t vod_of(const std::string& platform) {
    int64_t vod = add_listed_vod();
    lib.prepare("UPDATE vods SET platform = ?2 WHERE id = ?1").bind_all(vod, platform).run();
    for (const char* sub : {"work", "media"}) fs::create_directories(folders.storage / sub);
    return vod;
  }
  fs::path file(const std::string& sub, const std::string& name) {
    fs::path p = folders.storage / sub / name;
    write_text(p, "x");
    return p;
  }
};

TEST_F(DropStretchTest, ACutKeepsWhatWasReachedAndTheLastOneTakesTheVodsFiles) {
  for (const char* platform : {"vimeo", "twitch"}) {
    int64_t vod = vod_of(platform);
    std::string v = std::to_string(vod);
    // Reached 42 from a start of 0 with no end, so the drop closes it as a done stretch from 0 to
    // 42.
    int64_t s = add_stretch(vod, 0, std::nullopt, "transcribing", "parakeet-tdt-0.6b-v3-int8wo", 42);
    // The stretch's own unfinished download carries its id after the VOD's; the next two files
    // belong to the VOD as a whole.
    fs::path part = file("work", v + ".s" + std::to_string(s) + ".m4a.part");
    fs::path audio = file("work", v + ".m4a");
    fs::path video = file("media", v + ".mp4.part");
    lib.prepare("UPDATE vods SET audio_ext = 'm4a' WHERE id = ?1").bind(1, vod).run();
    drop_stretch(lib, folders.storage, s);
    EXPECT_EQ(dump("SELECT start, end, status FROM stretches WHERE vod_id = " + v), "0.0|42.0|done|\n") << platform;
    EXPECT_FALSE(fs::exists(part)) << platform;
    EXPECT_FALSE(fs::exists(audio)) << platform;
    EXPECT_EQ(text_of("SELECT audio_ext FROM vods WHERE id = ?1", vod), "NULL") << platform;
    // Only another site's VOD, fetched whole, was downloading its video into the media folder.
    EXPECT_EQ(fs::exists(video), std::string(platform) == "twitch") << platform;
  }
}

TEST_F(DropStretchTest, AnotherOpenStretchKeepsTheVodsFilesAndDoneOnesAreLeftAlone) {
  int64_t vod = vod_of("vimeo");
  std::string v = std::to_string(vod);
  int64_t first = add_stretch(vod, 0, std::nullopt, "paused");
  // Still open and in need of the VOD's audio, which is why the drop below leaves the file alone.
  add_stretch(vod, 100, 200, "queued");
  fs::path audio = file("work", v + ".m4a");
  drop_stretch(lib, folders.storage, first);
  EXPECT_EQ(one("SELECT count(*) FROM stretches WHERE vod_id = ?1", vod), 1);  // nothing reached: gone
  EXPECT_TRUE(fs::exists(audio));

  int64_t done = add_stretch(vod, 300, 400, "done");
  drop_stretch(lib, folders.storage, done);
  // An id that doesn't exist is ignored without an error. The two rows left are the queued stretch
  // and the done one.
  drop_stretch(lib, folders.storage, 9999);
  EXPECT_EQ(one("SELECT count(*) FROM stretches WHERE vod_id = ?1", vod), 2);
}

}  // namespace
}  // namespace larkspool
