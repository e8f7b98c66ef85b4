// The lock order's check in test builds: a ranked lock taken while this thread holds one of a
// later rank, or a leaf, aborts naming both; in order, one rank twice, a try_lock and locks let
// go in any order pass.
#include <gtest/gtest.h>

#include <optional>
#include <thread>

#include "core/guarded.h"

namespace larkspool {
namespace {

struct Case {
  LockRank held;
  LockRank taken;
  bool dies;
};

class LockOrderDeathTest : public ::testing::TestWithParam<Case> {};

TEST_P(LockOrderDeathTest, TakesOrAborts) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const Case c = GetParam();
  Guarded<int> first{c.held}, second{c.taken};
  auto take_both = [&] {
    auto a = first.lock();
    auto b = second.lock();
  };
  if (c.dies) {
    EXPECT_DEATH(take_both(), "lock order \\(core/lock_order.h\\): .*taken while holding");
  } else {
    take_both();
  }
}

INSTANTIATE_TEST_SUITE_P(
    Ranks, LockOrderDeathTest,
    ::testing::Values(Case{LockRank::library, LockRank::readers, false}, Case{LockRank::library, LockRank::lane, false},
                      Case{LockRank::history, LockRank::history, false}, Case{LockRank::none, LockRank::library, false},
                      Case{LockRank::lane, LockRank::none, false},
                      Case{LockRank::lane, LockRank::process_registry, false},
                      Case{LockRank::readers, LockRank::library, true}, Case{LockRank::lane, LockRank::library, true},
                      Case{LockRank::run_control, LockRank::worker_runs, true},
                      Case{LockRank::screen_state, LockRank::screen_slot, true},
                      Case{LockRank::settings_writes, LockRank::layers_writes, true},
                      Case{LockRank::process_registry, LockRank::screen_slot, true}));

TEST(LockOrder, ALockLetGoNoLongerCountsWhicheverOrderTheyGo) {
  Guarded<int> library{LockRank::library}, readers{LockRank::readers}, lane{LockRank::lane};
  {
    auto l = library.lock();
    std::optional<Guarded<int>::Handle> moved;
    {
      auto n = lane.lock();
      moved.emplace(std::move(n));
    }
    auto r = readers.try_lock();  // out of order, but a try never waits
    ASSERT_TRUE(r);
  }
  // Everything was let go (the moved handle once): the library's lock is free to take first.
  auto l = library.lock();
  auto r = readers.lock();
}

TEST(LockOrderDeathTest, ATryLockStillCountsAsHeld) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  Guarded<int> library{LockRank::library}, lane{LockRank::lane};
  EXPECT_DEATH(
      {
        auto n = lane.try_lock();
        auto l = library.lock();
      },
      "the library's lock \\(rank 20\\) taken while holding a lane's lock \\(rank 50\\)");
}

TEST(LockOrder, EachThreadCountsItsOwnLocks) {
  Guarded<int> library{LockRank::library}, lane{LockRank::lane};
  auto n = lane.lock();
  std::thread([&] { auto l = library.lock(); }).join();
}

}  // namespace
}  // namespace larkspool
