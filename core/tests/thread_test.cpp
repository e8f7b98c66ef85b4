/*
 * Starts a named thread, lets it read its own name back, and checks a short name and one that is
 * cut.
 */
#include <gtest/gtest.h>
#include <pthread.h>

#include <string>

#include "core/thread.h"

using namespace larkspool;

namespace {

// The name the started thread has for itself.
std::string name_seen_inside(std::string name) {
  std::string seen;
  // Joining before the return makes the write to the captured local finish first.
  start_thread(std::move(name), [&seen] {
    char buf[64] = {};
    pthread_getname_np(pthread_self(), buf, sizeof buf);
    seen = buf;
  }).join();
  return seen;
}

}  // namespace

TEST(Threads, StartNamedAndCutToTheKernelsFifteenBytes) {
  EXPECT_EQ(name_seen_inside("audio"), "audio");
  EXPECT_EQ(name_seen_inside("recognize-longer-name"), "recognize-longe");
}
