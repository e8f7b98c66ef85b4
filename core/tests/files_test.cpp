// Whole-file helpers that other tests do not reach.
#include "core/files.h"

#include <gtest/gtest.h>

#include "tests/support/temp_dir.h"

namespace larkspool {
namespace {

TEST(FileLock, OnlyTheFirstTakerHoldsIt) {
  testing::TempDir tmp;
  const fs::path file = tmp.path() / ".lock";
  EXPECT_TRUE(hold_file_lock_for_life(file));
  EXPECT_TRUE(fs::exists(file));
  // Another open of the same file, as a second program makes it, is refused.
  EXPECT_FALSE(hold_file_lock_for_life(file));
  EXPECT_TRUE(hold_file_lock_for_life(tmp.path() / "other.lock"));
}

}  // namespace
}  // namespace larkspool
