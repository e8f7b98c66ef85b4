/*
 * Checks that holds on clips' files are counted per id in `clip_drags`, and that resetting a hold
 * takes back just its own counts.
 */
#include "apps/desktop/jobs/clip_holds.h"

#include <gtest/gtest.h>

namespace larkspool::desktop {
namespace {

std::map<int64_t, int> held(Jobs& jobs) { return *jobs.clip_drags.lock(); }

TEST(ClipFileHolds, OverlappingHoldsKeepAnIdUntilTheLastGoes) {
  auto jobs = std::make_shared<Jobs>();
  auto first = hold_clip_files(jobs, {4, 4, 9});
  auto second = hold_clip_files(jobs, {4});
  // Id 4 stands at 3: two from the first list, which names it twice, and one from the second.
  EXPECT_EQ(held(*jobs), (std::map<int64_t, int>{{4, 3}, {9, 1}}));
  first.reset();
  EXPECT_EQ(held(*jobs), (std::map<int64_t, int>{{4, 1}}));
  second.reset();
  EXPECT_TRUE(held(*jobs).empty());
}

}  // namespace
}  // namespace larkspool::desktop
