// Timed waits on the injected clock: a manual clock's waiter sees its deadline pass when the
// test moves the time, not when real time passes.
#include "core/clock.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace larkspool {
namespace {

using namespace std::chrono_literals;

TEST(ClockWait, AManualWaitEndsWhenTheTimeIsMovedPastItsDeadline) {
  ManualClock clock;
  std::mutex m;
  std::condition_variable cv;
  std::atomic<bool> done{false};
  std::thread waiter([&] {
    std::unique_lock l(m);
    const auto deadline = clock.now() + 10s;
    while (clock.wait_until(cv, l, deadline) != std::cv_status::timeout) {
    }
    done = true;
  });
  // Real time passes, the manual time does not: the waiter stays.
  std::this_thread::sleep_for(50ms);
  EXPECT_FALSE(done);
  clock.advance(9s);
  std::this_thread::sleep_for(20ms);
  EXPECT_FALSE(done);
  clock.advance(1s);
  waiter.join();
  EXPECT_TRUE(done);
}

TEST(ClockWait, ARealWaitAnswersAPastDeadlineAtOnceAndEndsOnAWake) {
  const Clock& c = *system_clock();
  std::mutex m;
  std::condition_variable cv;
  std::unique_lock l(m);
  EXPECT_EQ(c.wait_until(cv, l, c.now() - 1ms), std::cv_status::timeout);
  bool woken = false;
  std::thread waker([&] {
    std::lock_guard g(m);
    woken = true;
    cv.notify_all();
  });
  const auto start = c.now();
  while (!woken) c.wait_for(cv, l, 60s);
  EXPECT_LT(c.now() - start, 30s);
  l.unlock();
  waker.join();
}

}  // namespace
}  // namespace larkspool
