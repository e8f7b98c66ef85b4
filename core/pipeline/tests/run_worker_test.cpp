/*
 * Runs the worker as a child process through a shell script that plays back prepared output, and
 * checks what reaches the library. The worker's lines carry words timed from the start of the
 * audio file; they are shifted to VOD time, grouped into segments and stored as they arrive, and
 * the stretch's reached moves along. The tests read the arguments back from a file beside the
 * script. Failures and cancels come back as error texts.
 */
#include "core/pipeline/run_worker.h"

#include <gtest/gtest.h>

#include <future>

#include "core/db/open.h"
#include "core/pipeline/tests/pipeline_test_util.h"
#include "tests/support/library.h"

namespace larkspool {
namespace {

using namespace std::chrono_literals;
using testing::eventually;
using testing::read_text;
using testing::write_text;

class RunWorkerTest : public testing::LibraryTest {
protected:
  // The order of these members matters: the options copy the worker's path, and the reporter is
  // tied to the events and the progress cell above it.
  fs::path worker = testing::fake_worker(dir / "bin");
  WorkerOptions options{worker, "/m/model", {}, "parakeet-tdt-0.6b-v3-int8wo", "cpu", 1};
  testing::RecordedEvents events;
  double progress = 0;
  ProgressReporter reporter{events.sink(), *system_clock(), 1, 1, progress};
  CancelFlag cancel = new_cancel_flag();
  int64_t vod = add_listed_vod({.duration = 1000});

  void lines(const std::string& text) { write_text(worker.string() + ".lines", text); }
  std::string args() { return read_text(worker.string() + ".args"); }

  // The run on a connection of its own, so the test can watch the library meanwhile.
  int64_t run(int64_t stretch, double offset = 0) {
    Library mine = open_library(folders);
    // The reporter was built before any stretch existed, so it gets the real ids here.
    reporter.vod_id = vod;
    reporter.stretch_id = stretch;
    StretchRun r{stretch, 1000.0, "/usr/bin/ffmpeg", {dir / "audio.m4a", offset}, cancel, &reporter};
    return run_worker(mine, r, options, *system_clock());
  }
  std::string run_error(int64_t stretch, double offset = 0) {
    return testing::error_of([&] { run(stretch, offset); });
  }
};

TEST_F(RunWorkerTest, AResumedRangeStartsWhereItReached) {
  // The audio file starts at 600, so reached 750.25 becomes a start of 150.250 and the end of 900
  // becomes 300.000. The first progress is 150.25 of 300 seconds, a little over a half. The script
  // prints nothing and exits with 0, which still moves reached to the end; the status stays at
  // transcribing, as finishing is left to others.
  int64_t s = add_stretch(vod, 600, 900, "ready", "parakeet-tdt-0.6b-v3-int8wo", 750.25);
  EXPECT_EQ(run(s, 600), 0);
  EXPECT_EQ(args(),
            "--model\n/m/model\n--provider\ncpu\n--batch\n1\n--exit-on-stdin-close\n--ffmpeg\n/usr/bin/ffmpeg\n"
            "--start\n150.250\n--end\n300.000\n" +
                (dir / "audio.m4a").string() + "\n");
  EXPECT_EQ(text_of("SELECT status || ' ' || reached FROM stretches WHERE id = ?1", s), "transcribing 900.0");
  std::vector<Json> sent = events.named("vod-progress");
  ASSERT_FALSE(sent.empty());
  EXPECT_EQ(write_json(sent[0]),
            "[" + std::to_string(vod) + "," + std::to_string(s) + ",\"transcribing\",0.5008333333333334]");
}

TEST_F(RunWorkerTest, WordsAreShiftedGroupedAndStoredLineByLine) {
  int64_t s = add_stretch(vod, 600, 900, "ready");
  add_line(vod, 601, 602, "old words");
  // The first line has no words or end and the last has no words but spaces around it; both are
  // accepted.
  lines(
      "{\"ready\":true}\n"
      "{\"end\":30.0,\"words\":[{\"end\":1.5,\"start\":1.0,\"text\":\"One\"},{\"end\":2.0,\"start\":1.6,\"text\":"
      "\"two\"},"
      "{\"end\":2.5,\"start\":2.1,\"text\":\"three.\"},{\"end\":3.0,\"start\":2.6,\"text\":\"four\"}]}\n"
      "  {\"end\":60.0}  \n");
  // The result matches the one old segment that was replaced, not the two that were stored.
  EXPECT_EQ(run(s, 600), 1);
  // With the offset of 600, the words from 1.0 to 2.5 become 601.0 to 602.5. The full stop closes
  // that segment, so "four" starts one of its own.
  EXPECT_EQ(dump("SELECT start, end, text FROM segments ORDER BY start"),
            "601.0|602.5|One two three.|\n602.6|603.0|four|\n");
  // The last line reached only 660; the clean exit takes it to the end of the stretch.
  EXPECT_EQ(text_of("SELECT reached FROM stretches WHERE id = ?1", s), "900.0");
}

TEST_F(RunWorkerTest, AnEmptyLineClearsItsRangeThenAFailureEndsTheRun) {
  int64_t s = add_stretch(vod, 600, 900, "ready");
  add_line(vod, 610, 611, "inside");
  add_line(vod, 640, 641, "beyond");
  // Silence up to 30 s still counts as transcribed: 600 to 630 is cleared and reached moves to
  // 630, while the segment at 640 stays. The failure afterwards undoes none of it.
  lines("{\"end\":30.0,\"words\":[]}\n");
  write_text(worker.string() + ".stderr", "noise\nerror: --model is required\n");
  write_text(worker.string() + ".status", "1");
  EXPECT_EQ(run_error(s, 600), "noise\nerror: --model is required");
  EXPECT_EQ(dump("SELECT text FROM segments"), "beyond|\n");
  EXPECT_EQ(text_of("SELECT reached FROM stretches WHERE id = ?1", s), "630.0");
}

TEST_F(RunWorkerTest, FailuresOfTheWorkerAreItsMessages) {
  int64_t s = add_stretch(vod, 0, std::nullopt, "ready");
  write_text(worker.string() + ".status", "3");
  EXPECT_EQ(run_error(s), "worker exited with exit status: 3");

  fs::remove(worker.string() + ".status");
  write_text(worker.string() + ".lines", "plain text\n");
  // The script would now sleep for a minute after its bad line, so ending within 30 s shows the
  // worker was killed.
  write_text(worker.string() + ".hang", "");
  Clock::Mono began = system_clock()->now();
  // Searching backwards from position 0 can only match at the very beginning, so this tests the
  // prefix and leaves the system's wording open.
  EXPECT_EQ(run_error(s).rfind("unreadable worker output: ", 0), 0u);
  EXPECT_LT(system_clock()->now() - began, 30s);  // killed, not waited for

  // Overwriting the script keeps its execute permission.
  write_text(worker, "#!/bin/sh\nkill -9 $$\n");
  EXPECT_EQ(run_error(s), "worker exited with signal: 9 (SIGKILL)");

  options.worker = dir / "nowhere" / "larkspool-worker";
  EXPECT_EQ(run_error(s).rfind("start " + (dir / "nowhere" / "larkspool-worker").string() + ": ", 0), 0u);
  // The worker's path is still the missing one, so this also shows that the stretch is looked up
  // before the program is started.
  EXPECT_EQ(run_error(999), "That request is gone.");
}

TEST_F(RunWorkerTest, ACancelStoresThePendingWordsAsOneSegment) {
  int64_t s = add_stretch(vod, 0, std::nullopt, "ready");
  lines(
      "{\"end\":20.0,\"words\":[{\"end\":11,\"start\":10,\"text\":\"no\"},{\"end\":12,\"start\":11,\"text\":\"end\"},"
      "{\"end\":13,\"start\":12,\"text\":\"yet\"}]}\n");
  write_text(worker.string() + ".hang", "");
  auto result = std::async(std::launch::async, [&] { return run_error(s); });
  // The line ends at 20, but its words don't finish a sentence and are held back. Reached stops at
  // 10.0, where the first held word starts, so a run cut off here would hear them again.
  ASSERT_TRUE(eventually([&] { return text_of("SELECT reached FROM stretches WHERE id = ?1", s) == "10.0"; }));
  EXPECT_EQ(one("SELECT count(*) FROM segments"), 0);
  raise_flag(cancel);
  ASSERT_EQ(result.wait_for(30s), std::future_status::ready);  // the worker would sleep a minute
  EXPECT_EQ(result.get(), "canceled");
  EXPECT_EQ(dump("SELECT start, end, text FROM segments"), "10.0|13.0|no end yet|\n");
  // Once the held words are stored, reached can move to the end of their line.
  EXPECT_EQ(text_of("SELECT reached FROM stretches WHERE id = ?1", s), "20.0");
}

}  // namespace
}  // namespace larkspool
