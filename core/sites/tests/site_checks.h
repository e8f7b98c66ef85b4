#pragma once
// Checks the site readers' tests share: a cancel ends a yt-dlp run that has gone silent,
// taking its whole group with it.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include "core/cancel.h"
#include "core/error.h"
#include "core/files.h"
#include "core/process/group_state.h"
#include "core/process/tests/child_test_util.h"
#include "core/thread.h"
#include "tests/support/errors.h"
#include "tests/support/fake_ytdlp.h"

namespace larkspool::testing {

// Scripts the fake to write its pid and hang, raises `cancel` once it runs, and expects `run`
// to end with Canceled, long before the fake would, its group gone.
template <class Run>
void expect_cancel_ends_a_silent_run(const FakeYtDlp& fake, const CancelFlag& cancel, Run&& run) {
  using namespace std::chrono_literals;
  fake.run(Json::array({{{"pid", "pid"}}, {{"hang", true}}}));
  std::thread canceller = start_thread("canceller", [&] {
    eventually([&] { return std::filesystem::exists(fake.dir() / "pid"); });
    raise_flag(cancel);
  });
  auto started = std::chrono::steady_clock::now();
  Error e = thrown_by(run);
  EXPECT_TRUE(is_canceled(e)) << e.message();
  canceller.join();
  EXPECT_LT(std::chrono::steady_clock::now() - started, 30s);  // the fake hangs for ever
  EXPECT_TRUE(process_group_gone(std::stoi(read_file(fake.dir() / "pid"))));
}

}  // namespace larkspool::testing
