/*
 * Checks the events that tell listeners about progress and about a changed VOD. A reporter holds
 * back repeats of one status that come too soon, yet writes each value to the shared cell. A clock
 * moved by hand makes the gap exact, without any waiting. The VOD event is checked against a real
 * test library and a partial file on disk.
 */
#include "core/pipeline/progress.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "core/pipeline/pipeline_env.h"
#include "tests/support/library.h"
#include "tests/support/recorded_events.h"

namespace larkspool {
namespace {

using namespace std::chrono_literals;

TEST(VodProgress, RepeatsOfOneStatusWithinTheGapAreDroppedButKept) {
  ManualClock clock;
  testing::RecordedEvents events;
  double cell = 0;
  ProgressReporter r(events.sink(), clock, 7, 3, cell);

  emit_vod_progress(r, StretchStatus::Queued, 0.1);  // the reporter starts at queued
  EXPECT_EQ(cell, 0.1);
  // Another status goes out at once, however short the time since the last event; so does the Done
  // below, 10 ms after a dropped one.
  emit_vod_progress(r, StretchStatus::Transcribing, 0.2);
  clock.advance(100ms);
  emit_vod_progress(r, StretchStatus::Transcribing, 0.3);
  EXPECT_EQ(cell, 0.3);
  clock.advance(10ms);
  emit_vod_progress(r, StretchStatus::Done, 1);
  clock.advance(249ms);
  emit_vod_progress(r, StretchStatus::Done, 1);
  // Now 250 ms have passed since the first Done was sent. The repeat dropped at 249 ms didn't
  // start the gap again, or this one would be dropped too.
  clock.advance(1ms);
  emit_vod_progress(r, StretchStatus::Done, 1);

  std::vector<Json> sent = events.named("vod-progress");
  ASSERT_EQ(sent.size(), 3u);
  EXPECT_EQ(write_json(sent[0]), "[7,3,\"transcribing\",0.2]");
  EXPECT_EQ(write_json(sent[1]), "[7,3,\"done\",1.0]");
  EXPECT_EQ(write_json(sent[2]), "[7,3,\"done\",1.0]");
}

TEST(VodProgress, QueuedIsSentOnceTheGapHasPassed) {
  ManualClock clock;
  testing::RecordedEvents events;
  double cell = 0;
  ProgressReporter r(events.sink(), clock, 1, 2, cell);
  // The gap counts from the making of the reporter, so a first Queued has to wait it out like any
  // repeat.
  clock.advance(250ms);
  emit_vod_progress(r, StretchStatus::Queued, 0);
  EXPECT_EQ(events.named("vod-progress").size(), 1u);
}

// The record the pipeline sends is the whole one: a download of the VOD's file that was cut
// short still shows while its transcription wants that file.
TEST(VodEvent, SaysWhenADownloadOfTheVodsFileWasCutShort) {
  testing::TestLibrary t;
  const int64_t vod = t.add_listed_vod();
  t.add_stretch(vod, 0, std::nullopt, "error");
  std::filesystem::create_directories(t.folders.storage / "work");
  // The stream is a temporary, so the file is written and closed before the event looks for it.
  std::ofstream(t.folders.storage / "work" / (std::to_string(vod) + ".mp4.part")) << "x";
  testing::RecordedEvents events;
  PipelineEnv env;
  env.events = events.sink();
  emit_vod(env, t.lib, vod);
  emit_vod(env, t.lib, vod + 1000);  // gone: nothing
  std::vector<Json> sent = events.named("vod");
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0]["id"], vod);
  EXPECT_EQ(sent[0]["partial"], true);
}

}  // namespace
}  // namespace larkspool
