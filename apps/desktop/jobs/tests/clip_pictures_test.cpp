/*
 * Runs `make_clip_pictures` on a real library and a small video made by ffmpeg, then looks at the
 * files left on disk. The fixture gives a clip a piece, a render row marked ready and the video
 * that row stands for. The tests then upset one condition at a time: the file the job names, the
 * content of that file, or the cancel flag. Both the picture and the temporary next to it are
 * looked at.
 */
#include "apps/desktop/lanes/clip_pictures.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

#include "core/db/open.h"
#include "core/files.h"
#include "core/paths/paths.h"
#include "tests/support/library.h"

namespace larkspool::desktop {
namespace {
namespace fs = std::filesystem;
using larkspool::Guarded;
using larkspool::Library;

struct ClipPictures : ::testing::Test, larkspool::testing::TestLibrary {
  Guarded<Library> shared{larkspool::open_library(folders)};
  int64_t vod = add_listed_vod();

  // A bar clip whose render is ready in clips/{id}.mp4, a real one-second video.
  int64_t ready_clip() {
    int64_t clip = add_bar_clip(whole_clip(vod));
    lib.prepare("INSERT INTO items (clip_id, position, kind, vod_id, start, end) VALUES (?1, 0, 'piece', ?2, 0, 100)")
        .bind_all(clip, vod)
        .run();
    lib.prepare("INSERT INTO renders (clip_id, status, file_ext, make) VALUES (?1, 'ready', 'mp4', 0)")
        .bind_all(clip)
        .run();
    fs::path file = rendered(clip);
    fs::create_directories(file.parent_path());
    // Needs ffmpeg where the shell can find it. One second at 5 frames a second makes five small
    // frames; the single quotes keep a path with spaces in one piece.
    std::string cmd =
        "ffmpeg -v error -y -f lavfi -i testsrc=duration=1:size=64x48:rate=5 -pix_fmt yuv420p '" + file.string() + "'";
    EXPECT_EQ(std::system(cmd.c_str()), 0);
    return clip;
  }
  fs::path rendered(int64_t clip) { return larkspool::clip_file_path(folders.storage, clip, "mp4"); }
  fs::path picture(int64_t clip) { return larkspool::clip_thumb_path(folders.storage, clip); }
  // The temporary's name is the picture's with its extension replaced, so both lie in the same
  // folder.
  fs::path again(int64_t clip) { return fs::path(picture(clip)).replace_extension("again.png"); }
};

TEST_F(ClipPictures, APictureIsPlacedOnlyWhileTheClipStillHasThatFileReady) {
  int64_t a = ready_clip(), b = ready_clip();
  fs::create_directories(picture(b).parent_path());
  std::ofstream(picture(b)) << "old picture";
  // b's job names a file b no longer has.
  make_clip_pictures(shared, {{a, rendered(a)}, {b, rendered(a)}}, larkspool::new_cancel_flag(),
                     *larkspool::system_clock());
  ASSERT_TRUE(fs::exists(picture(a)));
  EXPECT_GT(fs::file_size(picture(a)), 8u);
  EXPECT_FALSE(fs::exists(again(a)));
  EXPECT_EQ(larkspool::read_file(picture(b)), "old picture");
  EXPECT_FALSE(fs::exists(again(b)));
}

TEST_F(ClipPictures, AFileThatIsNoVideoLeavesTheOldPictureAndNoTemporary) {
  int64_t a = ready_clip();
  // The row still says the render is ready, so what fails here is reading the video and not the
  // check of the clip's file.
  std::ofstream(rendered(a), std::ios::trunc) << "not a video";
  fs::create_directories(picture(a).parent_path());
  std::ofstream(picture(a)) << "old picture";
  make_clip_pictures(shared, {{a, rendered(a)}}, larkspool::new_cancel_flag(), *larkspool::system_clock());
  EXPECT_EQ(larkspool::read_file(picture(a)), "old picture");
  EXPECT_FALSE(fs::exists(again(a)));
}

TEST_F(ClipPictures, ARaisedFlagMakesNothing) {
  int64_t a = ready_clip();
  auto flag = larkspool::new_cancel_flag();
  // Raised before the call, so even the first clip is not begun.
  larkspool::raise_flag(flag);
  make_clip_pictures(shared, {{a, rendered(a)}}, flag, *larkspool::system_clock());
  EXPECT_FALSE(fs::exists(picture(a)));
}

}  // namespace
}  // namespace larkspool::desktop
