// Opening a file with the desktop's default program: a program of our own is made the default
// for MP4 videos in this test's own XDG folders, and must be started with the file.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>

#include "core/clock.h"
#include "core/files.h"
#include "shell/app.h"
#include "tests/support/scoped_env.h"
#include "tests/support/temp_dir.h"

namespace {
namespace fs = std::filesystem;
using namespace std::chrono_literals;

TEST(Opener, StartsTheDefaultProgramForTheFilesType) {
  larkspool::testing::TempDir dir;
  const fs::path opened = dir / "opened", program = dir / "opener.sh";
  larkspool::write_file_atomic(program, "#!/bin/sh\nprintf '%s' \"$1\" > " + opened.string() + ".new && mv " +
                                            opened.string() + ".new " + opened.string() + "\n");
  fs::permissions(program, fs::perms(0755));
  fs::create_directories(dir / "data/applications");
  larkspool::write_file_atomic(
      dir / "data/applications/larkspool-test-opener.desktop",
      "[Desktop Entry]\nType=Application\nName=Test opener\nExec=" + program.string() + " %f\nMimeType=video/mp4;\n");
  fs::create_directories(dir / "config");
  larkspool::write_file_atomic(dir / "config/mimeapps.list",
                               "[Default Applications]\nvideo/mp4=larkspool-test-opener.desktop\n");
  larkspool::testing::ScopedEnv data("XDG_DATA_HOME", (dir / "data").string());
  larkspool::testing::ScopedEnv config("XDG_CONFIG_HOME", (dir / "config").string());

  const fs::path video = dir / "a clip.mp4";
  larkspool::write_file_atomic(video, "not really a video");
  larkspool::shell::AppHandle().open_with_default_program(video);
  ASSERT_TRUE(larkspool::poll_until(*larkspool::system_clock(), 60s, 10ms, [&] { return fs::exists(opened); }));
  EXPECT_EQ(larkspool::read_file(opened), video.string());
}

}  // namespace
