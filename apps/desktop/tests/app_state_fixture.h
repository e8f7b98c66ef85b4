#pragma once
// An application state over a test library, with no threads behind it: the transcription
// threads' wake-ups land in channels the test reads, their run list is the test's to fill,
// and the commands' events go to a recorder.
#include <memory>

#include <gtest/gtest.h>

#include "apps/desktop/app_state.h"
#include "core/db/open.h"
#include "tests/support/library.h"
#include "tests/support/recorded_events.h"

namespace larkspool_lib::testing {

struct AppStateTest : ::testing::Test, larkspool::testing::TestLibrary {
  larkspool::Receiver<larkspool::Wake> download_wakes, transcribe_wakes;
  std::shared_ptr<AppState> state;
  larkspool::testing::RecordedEvents events;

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
  }

  // Whether each thread was woken since the last look (and how often, at most once counted).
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

}  // namespace larkspool_lib::testing
