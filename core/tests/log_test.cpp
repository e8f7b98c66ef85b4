/*
 * Checks through gtest's capture of standard error that log_line keeps lines whole when threads
 * write at once, and that a LogCapture holds lines back while it lives.
 */
#include <gtest/gtest.h>

#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "core/log.h"

using namespace larkspool;

TEST(Log, LinesFromManyThreadsAtOnceArriveWhole) {
  constexpr int threads = 8, each = 2000;
  ::testing::internal::CaptureStderr();
  {
    // The threads are joined at the closing brace, so all lines are written before the output is
    // read.
    std::vector<std::jthread> writers;
    for (int t = 0; t < threads; ++t) {
      writers.emplace_back([t] {
        // Letter and length belong together, such as 47 times b for thread 1, so a mixed line
        // shows.
        std::string body(40 + t * 7, char('a' + t));
        for (int i = 0; i < each; ++i) log_line(body + " " + std::to_string(i));
      });
    }
  }
  std::istringstream out(::testing::internal::GetCapturedStderr());
  std::map<char, int> seen;
  int lines = 0;
  for (std::string line; std::getline(out, line); ++lines) {
    ASSERT_FALSE(line.empty());
    char c = line[0];
    size_t body = 40 + (c - 'a') * 7;
    ASSERT_GT(line.size(), body) << line;
    EXPECT_EQ(line.find_first_not_of(c), body) << line;
    ++seen[c];
  }
  EXPECT_EQ(lines, threads * each);
  for (int t = 0; t < threads; ++t) EXPECT_EQ(seen[char('a' + t)], each);
}

TEST(Log, ACaptureKeepsTheLinesAndWritesNone) {
  ::testing::internal::CaptureStderr();
  {
    LogCapture capture;
    log_line("chat: the server went away; asking again in 4 s");
    log_line("");
    EXPECT_EQ(capture.lines(), (std::vector<std::string>{"chat: the server went away; asking again in 4 s", ""}));
  }
  // The capture ended with its scope, so this line reaches standard error.
  log_line("after");
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "after\n");
}
