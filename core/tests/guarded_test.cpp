// Shared state behind a lock whose holder failed.
#include "core/guarded.h"

#include <gtest/gtest.h>

#include <optional>
#include <thread>
#include <vector>

namespace larkspool {
namespace {

// Other shared state may be half changed by a failed holder: later takers get an error
// instead of the value, and the program goes on.
TEST(Guarded, APoisonedLockAnswersAnErrorToLaterTakers) {
  Guarded<std::vector<int>> shared;
  EXPECT_THROW(([&] {
                 auto v = shared.lock();
                 v->push_back(1);
                 throw Error("half done");
               }()),
               Error);
  for (int i = 0; i < 2; ++i) {
    try {
      auto v = shared.lock();
      ADD_FAILURE() << "the value was handed out";
    } catch (const Error& e) {
      EXPECT_EQ(e.message(), core_texts::poisoned_lock);
    }
  }
  // A failure kept out of the lock poisons nothing.
  Guarded<int> other;
  EXPECT_THROW(run_unpoisoned(other, [](int&) { throw Error("write failed"); }), Error);
  EXPECT_EQ(*other.lock(), 0);
}

// A taken lock is not waited for; a free one is handed out, and a poisoned one still fails.
TEST(Guarded, TryLockTakesOnlyAFreeLock) {
  Guarded<int> shared(5);
  {
    auto held = shared.lock();
    bool got = true;
    std::thread([&] { got = shared.try_lock().has_value(); }).join();
    EXPECT_FALSE(got);
  }
  auto free = shared.try_lock();
  ASSERT_TRUE(free);
  EXPECT_EQ(**free, 5);
  free.reset();
  EXPECT_THROW(([&] {
                 auto v = shared.lock();
                 throw Error("half done");
               }()),
               Error);
  EXPECT_THROW(shared.try_lock(), Error);
}

}  // namespace
}  // namespace larkspool
