/*
 * Checks how running workers are told to stop. A request stores its reason under a lock and raises
 * the run's cancel flag, and a stored cancel outranks a pause. Runs are picked out by stretch or
 * by VOD, with the result telling whether one was found.
 */
#include "core/pipeline/run_control.h"

#include <gtest/gtest.h>

namespace larkspool {
namespace {

TEST(RunControl, ACancelIsNeverTurnedBackIntoAPause) {
  struct Case {
    std::vector<StopReason> asked;
    StopReason kept;
  };
  const Case cases[] = {
      {{StopReason::Pause}, StopReason::Pause},
      {{StopReason::Cancel, StopReason::Pause}, StopReason::Cancel},
      {{StopReason::Pause, StopReason::Cancel}, StopReason::Cancel},
  };
  for (const Case& c : cases) {
    WorkerRun run;
    for (StopReason r : c.asked) interrupt_worker(run.cancel, *run.control, r);
    EXPECT_EQ(*run.control->lock(), c.kept);
    EXPECT_TRUE(is_set(run.cancel));
  }
}

TEST(RunControl, TheFlagGoesUpEvenWhenTheReasonWasStored) {
  WorkerRun run;
  *run.control->lock() = StopReason::Pause;
  // The lock taken above is a temporary that ends with its statement, so the control is free again
  // for this call.
  interrupt_worker(run.cancel, *run.control, StopReason::Pause);
  EXPECT_TRUE(is_set(run.cancel));
}

TEST(RunControl, RunsAreFoundByStretchOrByVod) {
  WorkerRunsState state;
  state.runs.resize(2);
  state.runs[0].stretch_id = 1;
  state.runs[0].vod_id = 10;
  state.runs[1].stretch_id = 2;
  state.runs[1].vod_id = 20;
  EXPECT_FALSE(interrupt_stretch_runs(state, 3, StopReason::Cancel));
  EXPECT_TRUE(interrupt_stretch_runs(state, 2, StopReason::Cancel));
  // Only the matching run is touched. The pause by VOD below likewise leaves the second run's
  // cancel in place.
  EXPECT_FALSE(is_set(state.runs[0].cancel));
  EXPECT_TRUE(interrupt_vod_runs(state, 10, StopReason::Pause));
  EXPECT_EQ(*state.runs[0].control->lock(), StopReason::Pause);
  EXPECT_EQ(*state.runs[1].control->lock(), StopReason::Cancel);
}

}  // namespace
}  // namespace larkspool
