#include "apps/desktop/runtime.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <stdexcept>
#include <string>

using larkspool::desktop::TaskRuntime;
using larkspool::desktop::ThreadPool;

namespace {
// A pool is never shut down, as the program's own are: its threads wait on it to the end.
ThreadPool& lasting_pool(size_t threads) { return *new ThreadPool("test", threads); }
}  // namespace

TEST(ThreadPool, WorkHandedInAfterTheLastOneWasHandedOverFindsItsThreadFree) {
  ThreadPool& pool = lasting_pool(64);
  for (int i = 0; i < 500; ++i) {
    std::promise<void> over;
    std::atomic<bool> ran = false;
    pool.submit([&] { ran = true; }, [&] { over.set_value(); });
    over.get_future().get();
    ASSERT_TRUE(ran);
  }
  // The caller woke by each handover finds the thread counted idle again.
  EXPECT_EQ(pool.threads(), 1u);
}

TEST(ThreadPool, WaitingWorkStartsAnotherThreadWhileOneIsBusy) {
  ThreadPool& pool = lasting_pool(4);
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  std::promise<void> second_ran;
  pool.submit([released] { released.wait(); });
  pool.submit([&] { second_ran.set_value(); });
  // The second is done while the first still holds its thread.
  EXPECT_EQ(second_ran.get_future().wait_for(std::chrono::seconds(60)), std::future_status::ready);
  EXPECT_EQ(pool.threads(), 2u);
  release.set_value();
}

TEST(TaskRuntime, BlockingGivesBackTheValueOrTheErrorAndReusesItsThread) {
  auto& runtime = TaskRuntime::get();
  EXPECT_EQ(runtime.blocking([] { return std::string("answer"); }), "answer");
  const size_t threads = runtime.blocking_pool().threads();
  int calls = 0;
  for (int i = 0; i < 200; ++i) runtime.blocking([&] { ++calls; });
  EXPECT_EQ(calls, 200);
  EXPECT_EQ(runtime.blocking_pool().threads(), threads);
  EXPECT_THROW(runtime.blocking([]() -> int { throw std::runtime_error("no"); }), std::runtime_error);
  // A value that can't be made empty comes back as it was made.
  struct Unmade {
    explicit Unmade(int v) : v(v) {}
    int v;
  };
  EXPECT_EQ(runtime.blocking([] { return Unmade(7); }).v, 7);
}
