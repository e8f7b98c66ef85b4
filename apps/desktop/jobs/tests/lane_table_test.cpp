#include <gtest/gtest.h>

#include <set>

#include "apps/desktop/jobs/lane_table.h"

namespace larkspool::desktop {
namespace {

// Every row names its own thread, within the kernel's 15 bytes (core/thread.h); the slots
// the job list reads are below job_list_slots, each taken once.
TEST(LaneTable, NamesAreDistinctThreadNamesAndSlotsAreEachTakenOnce) {
  std::set<std::string_view> names;
  std::set<size_t> slots;
  for (const LaneRow& row : lane_table) {
    EXPECT_TRUE(names.insert(row.name).second) << row.name;
    EXPECT_LE(row.name.size(), 15u) << row.name;
    EXPECT_NE(row.start, nullptr) << row.name;
    if (row.slot) {
      EXPECT_LT(*row.slot, job_list_slots) << row.name;
      EXPECT_TRUE(slots.insert(*row.slot).second) << row.name;
    }
  }
}

}  // namespace
}  // namespace larkspool::desktop
