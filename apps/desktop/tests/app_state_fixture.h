#pragma once
// An application state over a test library, managed by a window-less application, with no
// threads behind it: the transcription threads' wake-ups land in channels the test reads,
// their run list is the test's to fill, the commands' events go to a recorder, and commands
// can be sent through the dispatch.
#include <glib.h>
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>

#include "apps/desktop/app_state.h"
#include "apps/desktop/dispatch.h"
#include "apps/desktop/tests/fixtures.h"
#include "core/db/open.h"
#include "shell/tests/recorded.h"
#include "tests/support/library.h"
#include "tests/support/recorded_events.h"

namespace larkspool::desktop::testing {

struct Answered {
  int status = 0;
  std::string body;
  larkspool::Json json() const { return larkspool::Json::parse(body); }
};

struct AppStateTest : ::testing::Test, larkspool::testing::TestLibrary {
  larkspool::Receiver<larkspool::Wake> download_wakes, transcribe_wakes;
  std::shared_ptr<AppState> state;
  larkspool::testing::RecordedEvents events;
  larkspool::shell::AppHandle app = test_app();

  AppStateTest() {
    auto [to_download, download] = larkspool::channel<larkspool::Wake>();
    auto [to_transcribe, transcribe] = larkspool::channel<larkspool::Wake>();
    download_wakes = std::move(download);
    transcribe_wakes = std::move(transcribe);
    state = std::make_shared<AppState>(
        folders, larkspool::open_library(folders), larkspool::open_reading_connection(folders),
        larkspool::open_reading_connection(folders),
        larkspool::TranscriptionThreads{std::make_shared<larkspool::WorkerRuns>(),
                                        {std::move(to_download), std::move(to_transcribe)}});
    app.manage(state);
  }
  // Work a command left behind reaches the fakes and the recorder, which go with the test.
  ~AppStateTest() override { EXPECT_TRUE(state->background.wait_idle(std::chrono::seconds(120))); }

  // Sends the command through the dispatch and waits for its one answer.
  Answered call(const std::string& name, larkspool::Json args = larkspool::Json::object()) {
    auto r = std::make_shared<larkspool::shell::testing::Recorded>();
    auto req = larkspool::shell::testing::recorded_request(name, r, std::move(args));
    EXPECT_TRUE(dispatch_command(app, req)) << name;
    EXPECT_TRUE(r->wait()) << name;
    std::lock_guard held(r->mutex);
    return {r->status, r->body};
  }

  // The same for a request made by hand (a raw body, headers), running the work it posts to
  // the GTK thread here while it waits: for the commands that take a step there.
  Answered call_on_gtk(larkspool::shell::InvokeRequest req) {
    auto r = std::make_shared<larkspool::shell::testing::Recorded>();
    req.responder = larkspool::shell::testing::recording_responder(req.command, r);
    EXPECT_TRUE(dispatch_command(app, req)) << req.command;
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (r->count() == 0 && std::chrono::steady_clock::now() < end) {
      g_main_context_iteration(nullptr, FALSE);
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    std::lock_guard held(r->mutex);
    return {r->status, r->body};
  }

  // Whether each thread was woken since the last look.
  bool both_woken() {
    bool d = false, t = false;
    while (download_wakes.try_recv()) d = true;
    while (transcribe_wakes.try_recv()) t = true;
    return d && t;
  }
  size_t vod_events() { return events.named("vod").size(); }
  // The query's rows, values joined by '|' (NULL as "~"), one a line.
  std::string rows(const std::string& sql) {
    std::string out = dump(sql), trimmed;
    for (size_t i = 0; i < out.size(); ++i)
      if (!(out[i] == '|' && i + 1 < out.size() && out[i + 1] == '\n')) trimmed += out[i];
    return trimmed;
  }

  // A run of a transcription thread on the stretch, as the thread registers it.
  larkspool::WorkerRun add_run(int64_t stretch, int64_t vod) {
    larkspool::WorkerRun run;
    run.stretch_id = stretch;
    run.vod_id = vod;
    state->workers.worker_shared->lock()->runs.push_back(run);
    return run;
  }
};

}  // namespace larkspool::desktop::testing
