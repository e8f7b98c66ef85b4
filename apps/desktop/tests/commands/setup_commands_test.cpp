/*
 * Checks what the setup commands report about the tools, how jobs that share those tools refuse
 * one another, and when the application may update itself. The first tests set the setup job's
 * state byte by hand, so no download has to run for a job to look busy. The last test builds a
 * bare application for each case and sends it a recorded request, with the marker file and the
 * environment as the only differences.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <optional>

#include "apps/desktop/commands/setup/setup_commands.h"
#include "apps/desktop/dispatch.h"
#include "apps/desktop/tests/app_state_fixture.h"
#include "core/files.h"
#include "shell/package_kind.h"
#include "shell/tests/recorded.h"
#include "tests/support/scoped_env.h"
#include "tests/support/temp_dir.h"

using namespace larkspool::desktop;
using larkspool::Json;
namespace fs = std::filesystem;
using larkspool::desktop::testing::AppStateTest;

namespace {

// The executable bit matters as much as the file: the status is meant to find programs, not just
// names.
void program(const fs::path& p) {
  fs::create_directories(p.parent_path());
  larkspool::write_file_atomic(p, "#!/bin/sh\n");
  ::chmod(p.c_str(), 0755);
}

TEST_F(AppStateTest, SetupStatusTellsFoundFromManaged) {
  fs::path path_dir = dir / "path";
  // PATH holds this one folder, so tools installed on the machine running the test can't change
  // the answer.
  larkspool::testing::ScopedEnv path("PATH", path_dir.string());
  program(path_dir / "ffmpeg");
  program(path_dir / "yt-dlp");
  program(path_dir / "node");
  fs::create_directories(folders.storage / "bin" / "ffmpeg");  // a folder is no program
  Json s = call("setup_status").json();
  // All three tools are found through PATH, so each is present but not managed. The folder named
  // ffmpeg in the storage doesn't turn ffmpeg_managed to true.
  EXPECT_EQ(s.dump(),
            R"({"yt_dlp":true,"yt_dlp_managed":false,"ffmpeg":true,"ffmpeg_managed":false,"model":false,)"
            R"("js_runtime":true,"js_runtime_managed":false,"can_install_tools":true,"model_bytes":949807475,)"
            R"("running":false})");
  state->setup_job.state->store(2);
  EXPECT_EQ(call("setup_status").json()["running"], true);
}

TEST_F(AppStateTest, BusyToolsRefuseTheOtherJobsAndTheyLeaveTheByteAsTheyFoundIt) {
  state->setup_job.state->store(2);
  auto a = call("run_setup");
  EXPECT_EQ(a.body, "Larkspool is updating or repairing its tools. Try again in a moment.");
  // A refused job must not reset the byte: the 2 belongs to the job still at work, and clearing it
  // would let another one start beside it.
  EXPECT_EQ(state->setup_job.state->load(), 2);
  state->setup_job.state->store(1);
  // With the byte at 1 setup itself is running, so asking for it again answers null and isn't
  // refused, while updating yt-dlp is.
  EXPECT_EQ(call("run_setup").body, "null");
  EXPECT_EQ(call("update_yt_dlp").body, "Setup is still downloading. Try again when it's done.");
  EXPECT_EQ(state->setup_job.state->load(), 1);
  EXPECT_EQ(call("cancel_setup").body, "null");
  EXPECT_TRUE(state->setup_job.cancel->load());
  // No real job stands behind the byte, so nothing but the test puts it back to 0.
  state->setup_job.state->store(0);
}

// Asked of an application whose program lies in `program_folder` (empty: this test's own, in
// the build folder), it needs no application state.
std::string self_updatable(const fs::path& program_folder) {
  larkspool::shell::Context c;
  c.identifier = "app.test";
  c.program_folder = program_folder;
  auto app = larkspool::shell::Builder().build(std::move(c));
  // Shared between this function and the request, so the record stays alive for whichever of them
  // lets go last.
  auto r = std::make_shared<larkspool::shell::testing::Recorded>();
  auto req = larkspool::shell::testing::recorded_request("self_updatable", r);
  EXPECT_TRUE(dispatch_command(app, req));
  EXPECT_TRUE(r->wait());
  // The answer may be written on another thread, so it is read under the recorder's own mutex.
  std::lock_guard held(r->mutex);
  return std::to_string(r->status) + " " + r->body;
}

TEST(SelfUpdatable, OnlyAPackageMayUpdateItselfUnlessTheCheckIsOff) {
  struct Case {
    const char* what;
    std::optional<std::string> marker;  // none: no marker file
    bool in_temp_folder;                // else the build folder
    // None leaves the variable unset, which differs from set but empty: an empty
    // LARKSPOOL_NO_UPDATE_CHECK already turns the check off. So does "0", since the value isn't
    // read as a yes or no, and it wins even over an AppImage.
    std::optional<std::string> no_update_check, appimage;
    const char* answer;
  } cases[] = {
      {"the build folder", std::nullopt, false, std::nullopt, std::nullopt, "200 false"},
      {"a folder without a marker", std::nullopt, true, std::nullopt, std::nullopt, "200 false"},
      {"a deb marker", "deb\n", true, std::nullopt, std::nullopt, "200 true"},
      {"the check turned off by an empty value", "deb\n", true, "", std::nullopt, "200 false"},
      {"the check turned off by a word", std::nullopt, true, "0", "/tmp/Larkspool.AppImage", "200 false"},
      {"a marker of unknown kind", "zip\n", true, std::nullopt, std::nullopt, "200 false"},
      {"an AppImage", std::nullopt, false, std::nullopt, "/tmp/Larkspool.AppImage", "200 true"},
  };
  for (const auto& c : cases) {
    larkspool::testing::TempDir dir;
    // Stays empty for the build folder. Each case with a marker also asks for the temporary
    // folder, so no marker is written outside it.
    fs::path program;
    if (c.in_temp_folder) {
      program = dir / "lib" / "larkspool";
      fs::create_directories(program);
    }
    if (c.marker) {
      fs::path marker = larkspool::shell::package_marker(program);
      fs::create_directories(marker.parent_path());
      larkspool::write_file_atomic(marker, *c.marker);
    }
    // Both variables are dealt with in each case, including those that want them unset, so the
    // environment the test was started from doesn't decide the answer.
    larkspool::testing::ScopedEnv off("LARKSPOOL_NO_UPDATE_CHECK", c.no_update_check);
    larkspool::testing::ScopedEnv image("APPIMAGE", c.appimage);
    EXPECT_EQ(self_updatable(program), c.answer) << c.what;
  }
}

}  // namespace
