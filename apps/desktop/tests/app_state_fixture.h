#pragma once
// A test library with an application state over it, managed by a window-less application,
// and a way to send a command through the dispatch. No background thread runs.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "apps/desktop/app_state.h"
#include "apps/desktop/dispatch.h"
#include "apps/desktop/tests/fixtures.h"
#include "core/db/open.h"
#include "shell/tests/recorded.h"
#include "tests/support/library.h"

namespace larkspool_lib::testing {

struct Answer {
  int status = 0;
  std::string body;
};

struct AppStateTest : ::testing::Test, larkspool::testing::TestLibrary {
  larkspool::shell::AppHandle app = test_app();
  std::shared_ptr<AppState> state = std::make_shared<AppState>(
      folders, larkspool::open_library(folders), larkspool::open_reading_connection(folders),
      larkspool::open_reading_connection(folders),
      larkspool::TranscriptionThreads{std::make_shared<larkspool::WorkerRuns>(), {}});

  AppStateTest() { app.manage(state); }

  // Sends the command through the dispatch and waits for its one answer.
  Answer invoke(const std::string& name, larkspool::Json args = larkspool::Json::object()) {
    auto r = std::make_shared<larkspool::shell::testing::Recorded>();
    auto req = larkspool::shell::testing::recorded_request(name, r, std::move(args));
    EXPECT_TRUE(dispatch_command(app, req)) << name;
    EXPECT_TRUE(r->wait()) << name;
    std::lock_guard held(r->mutex);
    return {r->status, r->body};
  }
};

}  // namespace larkspool_lib::testing
