#pragma once
// An application with an AppState over a test library (no threads behind it) and a way to
// dispatch a command by name and wait for its one answer.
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

struct Answered {
  int status = 0;
  std::string body;
  larkspool::Json json() const { return larkspool::Json::parse(body); }
};

struct StateFixture : ::testing::Test, larkspool::testing::TestLibrary {
  larkspool::shell::AppHandle app = test_app();
  std::shared_ptr<AppState> state = std::make_shared<AppState>(
      folders, larkspool::open_library(folders), larkspool::open_reading_connection(folders),
      larkspool::open_reading_connection(folders),
      larkspool::TranscriptionThreads{std::make_shared<larkspool::WorkerRuns>(), {}});

  StateFixture() { app.manage(state); }

  Answered call(const std::string& name, larkspool::Json args = larkspool::Json::object()) {
    auto r = std::make_shared<larkspool::shell::testing::Recorded>();
    {
      auto req = larkspool::shell::testing::recorded_request(name, r, std::move(args));
      EXPECT_TRUE(dispatch_command(app, req)) << name;
    }
    EXPECT_TRUE(r->wait()) << name;
    std::lock_guard held(r->mutex);
    return {r->status, r->body};
  }
};

}  // namespace larkspool_lib::testing
