#pragma once
// An application state over a test library with no threads behind it, its events recorded,
// its time on a manual clock and its site requests sent to a loopback fake.
#include <chrono>
#include <memory>

#include "apps/desktop/app_state.h"
#include "core/db/open.h"
#include "core/paths/layout.h"
#include "core/rows/settings_file.h"
#include "tests/support/https_fake.h"
#include "tests/support/library.h"
#include "tests/support/recorded_events.h"

namespace larkspool::desktop::testing {

struct VodsFixture : ::testing::Test, larkspool::testing::TestLibrary {
  larkspool::testing::HttpsFake site{{"www.youtube.com", "images.example", "kick.com", "files.example"}};
  larkspool::testing::RecordedEvents events;
  std::shared_ptr<larkspool::ManualClock> clock = std::make_shared<larkspool::ManualClock>();
  std::shared_ptr<AppState> state =
      std::make_shared<AppState>(folders, larkspool::open_library(folders), larkspool::open_reading_connection(folders),
                                 larkspool::open_reading_connection(folders),
                                 larkspool::TranscriptionThreads{std::make_shared<larkspool::WorkerRuns>(), {}});
  larkspool::Receiver<int64_t> chat_queued;

  VodsFixture() {
    state->events = events.sink();
    state->clock = clock;
    state->http = std::make_shared<larkspool::HttpClient>(site.client_config());
    auto [sender, receiver] = larkspool::channel<int64_t>();
    *state->chat_queue.lock() = std::move(sender);
    chat_queued = std::move(receiver);
    // Only the tests that serve the annotations service let the program ask it.
    larkspool::Settings quiet = larkspool::default_settings();
    quiet.ask_for_annotations = false;
    larkspool::save_settings(larkspool::settings_file(folders), quiet);
  }
  // Work a command left behind (an added VOD's picture) reaches the fake and the recorder.
  ~VodsFixture() override { EXPECT_TRUE(state->background.wait_idle(std::chrono::seconds(120))); }
};

}  // namespace larkspool::desktop::testing
