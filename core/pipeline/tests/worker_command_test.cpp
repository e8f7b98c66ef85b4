/*
 * Checks the command line and environment built for a worker: times relative to the audio file,
 * and the library search path.
 */
#include "core/pipeline/worker_command.h"

#include <gtest/gtest.h>

#include "tests/support/scoped_env.h"

namespace larkspool {
namespace {

const WorkerOptions cpu{"/opt/l/larkspool-worker", "/m/model", {}, "id", "cpu", 1};

std::string argv_of(const Command& c) {
  std::string out;
  for (const auto& a : c.args) out += a + " ";
  return out;
}

TEST(WorkerCommand, TimesAreSecondsOfTheFileWithThreeDecimals) {
  struct Case {
    // `offset` is the VOD time at which the audio file begins; `from` and `end` are VOD times too.
    // Resuming at 750.25 in a file that begins at 600 gives 150.250, and the end 900 gives
    // 300.000.
    double offset, from;
    std::optional<double> end;
    std::string times;
  };
  const Case cases[] = {
      {0, 0, std::nullopt, "--start 0.000 "},                // a whole VOD
      {600, 600, 900, "--start 0.000 --end 300.000 "},       // its own range file
      {600, 750.25, 900, "--start 150.250 --end 300.000 "},  // resumed there
      {0, 1200.5, std::nullopt, "--start 1200.500 "},        // no end, though the VOD's is known
  };
  for (const Case& c : cases) {
    Command cmd = worker_command(cpu, "/usr/bin/ffmpeg", {"/w/a.m4a", c.offset}, c.from, c.end);
    EXPECT_EQ(argv_of(cmd),
              "--model /m/model --provider cpu --batch 1 --exit-on-stdin-close --ffmpeg "
              "/usr/bin/ffmpeg " +
                  c.times + "/w/a.m4a ");
    EXPECT_EQ(cmd.program, "/opt/l/larkspool-worker");
    EXPECT_EQ(cmd.stdin_mode, Stdio::Pipe);
  }
}

TEST(WorkerCommand, LibrariesGoFirstInTheLoaderPath) {
  // The empty entry between the two colons must vanish, since the loader reads it as the current
  // folder.
  testing::ScopedEnv env("LD_LIBRARY_PATH", "/usr/lib::/opt/x");
  WorkerOptions gpu = cpu;
  gpu.libraries = {"A", "B"};
  gpu.provider = "cuda";
  gpu.batch = 8;
  Command cmd = worker_command(gpu, "/f", {"/a", 0}, 0, std::nullopt);
  ASSERT_EQ(cmd.env.size(), 1u);
  EXPECT_EQ(cmd.env[0].first, "LD_LIBRARY_PATH");
  EXPECT_EQ(cmd.env[0].second, "A:B:/usr/lib:/opt/x");
  EXPECT_NE(argv_of(cmd).find("--provider cuda --batch 8 "), std::string::npos);
  // Without extra libraries the variable isn't set at all, so the worker inherits the caller's.
  EXPECT_TRUE(worker_command(cpu, "/f", {"/a", 0}, 0, std::nullopt).env.empty());

  EXPECT_EQ(join_library_path({"A"}, std::nullopt), "A");
  try {
    // A colon can't be escaped in this list, so such a folder is refused instead of being split
    // into two.
    join_library_path({"/odd:folder/lib"}, std::nullopt);
    FAIL();
  } catch (const Error& e) {
    EXPECT_EQ(e.message(), "path segment contains separator `:`");
  }
}

}  // namespace
}  // namespace larkspool
