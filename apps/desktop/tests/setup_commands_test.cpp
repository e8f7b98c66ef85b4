/*
 * Calls the setup commands by name on the fixture's application state and checks the JSON or text
 * they answer. The tests store the setup job's state byte themselves, 1 for a running setup and 2
 * for an update or repair of the tools, and then read back both the answer and the byte.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "apps/desktop/commands/setup/setup_commands.h"
#include "apps/desktop/tests/app_state_fixture.h"
#include "core/files.h"
#include "tests/support/scoped_env.h"

using namespace larkspool_lib;
using larkspool::Json;
namespace fs = std::filesystem;
using larkspool_lib::testing::AppStateTest;

namespace {

void program(const fs::path& p) {
  fs::create_directories(p.parent_path());
  larkspool::write_file_atomic(p, "#!/bin/sh\n");
  ::chmod(p.c_str(), 0755);
}

TEST_F(AppStateTest, SetupStatusTellsFoundFromManaged) {
  fs::path path_dir = dir / "path";
  // PATH holds this one folder, so tools installed on the machine that runs the test can't decide
  // the answer.
  larkspool::testing::ScopedEnv path("PATH", path_dir.string());
  program(path_dir / "ffmpeg");
  program(path_dir / "yt-dlp");
  program(path_dir / "node");
  fs::create_directories(folders.storage / "bin" / "ffmpeg");  // a folder is no program
  Json s = call("setup_status").json();
  EXPECT_EQ(s.dump(), R"({"yt_dlp":true,"yt_dlp_managed":false,"ffmpeg":true,"ffmpeg_managed":false,"model":false,)"
                      R"("js_runtime":true,"js_runtime_managed":false,"can_install_tools":true,"model_bytes":949807475,)"
                      R"("running":false})");
  // An update or repair counts as running too, not just a setup.
  state->setup_job.state->store(2);
  EXPECT_EQ(call("setup_status").json()["running"], true);
}

TEST_F(AppStateTest, BusyToolsRefuseTheOtherJobsAndTheyLeaveTheByteAsTheyFoundIt) {
  state->setup_job.state->store(2);
  auto a = call("run_setup");
  EXPECT_EQ(a.body, "Larkspool is updating or repairing its tools. Try again in a moment.");
  EXPECT_EQ(state->setup_job.state->load(), 2);
  state->setup_job.state->store(1);
  // A second run_setup during a setup is no error, while update_yt_dlp is refused.
  EXPECT_EQ(call("run_setup").body, "null");
  EXPECT_EQ(call("update_yt_dlp").body, "Setup is still downloading. Try again when it's done.");
  EXPECT_EQ(state->setup_job.state->load(), 1);
  EXPECT_EQ(call("cancel_setup").body, "null");
  EXPECT_TRUE(state->setup_job.cancel->load());
  state->setup_job.state->store(0);
}

}  // namespace
