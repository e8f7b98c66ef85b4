// Shared state behind a lock whose holder failed.
#include "core/guarded.h"

#include <gtest/gtest.h>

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

}  // namespace
}  // namespace larkspool
