/*
 * Checks the arithmetic that turns a processor count into recognition workers and threads, and the
 * step before it, where affinity, online count and quota become that count. Plain values go in, so
 * the results don't depend on the machine.
 */
#include <gtest/gtest.h>

#include "worker/sizing.h"

using namespace larkspool::worker;

TEST(WorkerSizing, RecognitionThreadsFollowTheUsableProcessors) {
  struct Case {
    bool cuda;
    std::optional<unsigned> n;
    unsigned workers, threads;
  };
  // The processor rows fit this rule: take two off, keep at least one, and give up to seven to a
  // single worker; from eight on, workers get four threads each, up to six workers. So 16 leaves
  // 14, which is 3 workers of 4. With cuda the count has no effect.
  const std::vector<Case> cases = {
      {false, 1, 1, 1},
      {false, 2, 1, 1},
      {false, 3, 1, 1},
      {false, 4, 1, 2},
      {false, 9, 1, 7},
      {false, 10, 2, 4},
      {false, 16, 3, 4},
      {false, 25, 5, 4},
      {false, 26, 6, 4},
      {false, 64, 6, 4},
      {false, std::nullopt, 1, 2},
      {true, 64, 1, 2},
      {true, 1, 1, 2},
  };
  for (const Case& c : cases) {
    RecognizerSizing s = size_recognition(c.cuda, c.n, 8);
    EXPECT_EQ(s.workers, c.workers) << c.n.value_or(0) << (c.cuda ? " cuda" : "");
    EXPECT_EQ(s.threads, c.threads) << c.n.value_or(0) << (c.cuda ? " cuda" : "");
    EXPECT_EQ(s.batch, 8u);
  }
}

TEST(WorkerSizing, ProcessorsAreCappedByTheQuota) {
  // 9 in the affinity mask, a quota of 4: u = 2, one thread of 2.
  auto n = combine_processor_counts(9, 16, quota_from_cpu_max("400000 100000\n"));
  ASSERT_TRUE(n);
  EXPECT_EQ(*n, 4u);
  RecognizerSizing s = size_recognition(false, n, 1);
  EXPECT_EQ(s.workers, 1u);
  EXPECT_EQ(s.threads, 2u);

  EXPECT_EQ(quota_from_cpu_max("max 100000"), std::nullopt);
  EXPECT_EQ(quota_from_cpu_max("50000 100000"), 1u);   // at least one
  EXPECT_EQ(quota_from_cpu_max("250000 100000"), 2u);  // rounded down
  EXPECT_EQ(quota_from_cfs(-1, 100000), std::nullopt);
  // The online count matters only without a usable mask, and a quota alone gives no count.
  EXPECT_EQ(combine_processor_counts(std::nullopt, 6, std::nullopt), 6u);  // mask unreadable
  EXPECT_EQ(combine_processor_counts(0, 6, 2u), 2u);                       // empty mask
  EXPECT_EQ(combine_processor_counts(std::nullopt, std::nullopt, 2u), std::nullopt);
}
