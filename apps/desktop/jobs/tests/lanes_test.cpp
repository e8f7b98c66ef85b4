/*
 * Checks the lanes' queue operations, their thread and the stopping of a storyboard job. `Rig`
 * runs a real lane whose body holds the blocker, id 99, so that a test can fill the queue behind
 * it and see what one operation does to the queue, the hook count and the running job's cancel
 * flag. The usual order is `block`, `queue`, the operation, then the checks; the rig's destructor
 * lets the blocker go and joins the thread. The storyboard tests use a manual clock, so the
 * twenty-second limit is reached by moving the clock.
 */
#include "apps/desktop/jobs/lanes.h"

#include <chrono>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "apps/desktop/jobs/jobs.h"
#include "core/clock.h"
#include "tests/support/library.h"

namespace larkspool::desktop {
namespace {
using namespace std::chrono_literals;
using larkspool::testing::stderr_of;

// Polls until `p` holds. The 30 seconds only bound a test that fails; one that passes goes on
// within about a millisecond of `p` turning true.
template <class Pred>
bool eventually(Pred&& p) {
  auto until = std::chrono::steady_clock::now() + 30s;
  while (!p()) {
    if (std::chrono::steady_clock::now() > until) return false;
    std::this_thread::sleep_for(1ms);
  }
  return true;
}

// A lane with its thread, a counting hook, and a body that holds every job of id `blocker`
// until released (or, with `obey_cancel`, until its flag rises).
template <class Item>
struct Rig {
  JobLane<Item> lane;
  std::atomic<int> hooks{0};
  std::mutex m;
  std::vector<Item> ran;
  std::atomic<bool> release{false};
  std::atomic<bool> obey_cancel{false};
  std::function<int64_t(const Item&)> key;
  std::thread thread;

  // The thread starts in the body, once all the fields exist. Its lambdas keep `this`, so a rig
  // must stay where it was made.
  explicit Rig(std::function<int64_t(const Item&)> k) : key(std::move(k)) {
    thread = lane.start(
        "test-lane", [this] { ++hooks; },
        [this](const Item& item, const larkspool::CancelFlag& c) {
          while (key(item) == blocker && !release && !(obey_cancel && larkspool::is_set(c)))
            std::this_thread::sleep_for(1ms);
          // Noted before the throw, so a job that fails is in `ran` as well.
          std::lock_guard l(m);
          ran.push_back(item);
          if (key(item) == thrower) throw larkspool::Error("boom");
        });
  }
  ~Rig() {
    // The blocker has to be let go first: its body may be waiting for `release` alone, and the
    // join would then hang.
    release = true;
    lane.stop();
    thread.join();
  }
  // Starts the blocker and waits until it runs; the queue then stays as the test leaves it.
  void block(Item blocker_item) {
    push_job(lane, blocker_item);
    ASSERT_TRUE(
        eventually([&] { return lane.inspect([](const LaneState<Item>& s) { return s.current.has_value(); }); }));
    // Waits for both calls before setting the count to 0, so that a late one isn't counted against
    // the test's own operation.
    ASSERT_TRUE(eventually([&] { return hooks >= 2; }));  // the push and the start
    hooks = 0;
  }
  // Items queued behind the running blocker, without the hook counting them.
  void queue(std::vector<Item> items) {
    lane.change([&](LaneState<Item>& s) {
      for (auto& i : items) s.queue.push_back(i);
      return LaneChange::none;
    });
  }
  std::vector<int64_t> queued() { return lane_keys(lane, key).queued; }
  // Needs a running job, as `current` is read without a check; call it after `block`.
  bool running_flag_up() {
    return lane.inspect([](const LaneState<Item>& s) { return larkspool::is_set(s.current->cancel); });
  }
  // Raises the flag directly, without a lane operation, so the queue and the hook count stay as
  // they are.
  void raise_running_flag() {
    auto s = lane.lock();
    larkspool::raise_flag(s->current->cancel);
  }
  static constexpr int64_t blocker = 99;
  static constexpr int64_t thrower = 66;
};

int64_t plain(const int64_t& id) { return id; }

// `queue` waits behind the running 99, `expect` is the queue after `op`, and `hooks` counts the
// calls that `op` alone causes.
struct IdCase {
  const char* name;
  std::vector<int64_t> queue;
  bool running_cancelled;
  std::function<void(IdLane&)> op;
  std::vector<int64_t> expect;
  int hooks;
};

TEST(JobLane, QueueOperationsChangeTheQueueAndCallTheHookAsTheyShould) {
  // `enqueue_job` skips a queued id but takes the running one, which then runs once more;
  // `push_job` queues without looking. `urge` moves or adds an id at the front, and leaves the
  // running one alone unless its flag is up, since a cancelled run doesn't count as doing the
  // work. `urge_queued` moves a queued id and adds none. A call that changes nothing leaves the
  // hook uncalled.
  const std::vector<IdCase> cases = {
      {"enqueue a new id", {1, 2}, false, [](IdLane& l) { enqueue_job(l, 3); }, {1, 2, 3}, 1},
      {"enqueue a queued id", {1, 2}, false, [](IdLane& l) { enqueue_job(l, 2); }, {1, 2}, 0},
      {"enqueue the running id", {1, 2}, false, [](IdLane& l) { enqueue_job(l, 99); }, {1, 2, 99}, 1},
      {"push a queued id", {1, 2}, false, [](IdLane& l) { push_job(l, int64_t(2)); }, {1, 2, 2}, 1},
      {"urge the third", {1, 2, 3, 4}, false, [](IdLane& l) { urge(l, 3); }, {3, 1, 2, 4}, 1},
      {"urge the running id", {1, 2}, false, [](IdLane& l) { urge(l, 99); }, {1, 2}, 0},
      {"urge the running, cancelled id", {1, 2}, true, [](IdLane& l) { urge(l, 99); }, {99, 1, 2}, 1},
      {"urge an id not there", {1, 2}, false, [](IdLane& l) { urge(l, 5); }, {5, 1, 2}, 1},
      {"urge 3, 2, 1",
       {7, 8},
       false,
       [](IdLane& l) {
         // Each goes to the very front, so the last one urged comes first: {3, 7, 8}, then {2, 3,
         // 7, 8}, then {1, 2, 3, 7, 8}.
         urge(l, 3);
         urge(l, 2);
         urge(l, 1);
       },
       {1, 2, 3, 7, 8},
       3},
      {"urge the queued third",
       {1, 2, 3, 4},
       false,
       [](IdLane& l) { EXPECT_TRUE(urge_queued(l, 3)); },
       {3, 1, 2, 4},
       1},
      {"urge only queued: the running id",
       {1, 2},
       false,
       [](IdLane& l) { EXPECT_FALSE(urge_queued(l, 99)); },
       {1, 2},
       0},
      {"urge only queued: the running, cancelled id",
       {1, 2},
       true,
       [](IdLane& l) { EXPECT_FALSE(urge_queued(l, 99)); },
       {1, 2},
       0},
      {"urge only queued: an id not there",
       {1, 2},
       false,
       [](IdLane& l) { EXPECT_FALSE(urge_queued(l, 5)); },
       {1, 2},
       0},
      {"cancel a storyboard queued twice", {2, 1, 2}, false, [](IdLane& l) { cancel_storyboard(l, 2); }, {1}, 1},
      {"cancel a storyboard not there", {1}, false, [](IdLane& l) { cancel_storyboard(l, 2); }, {1}, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Rig<int64_t> rig(plain);
    rig.block(Rig<int64_t>::blocker);
    rig.queue(c.queue);
    if (c.running_cancelled) rig.raise_running_flag();
    c.op(rig.lane);
    EXPECT_EQ(rig.queued(), c.expect);
    EXPECT_EQ(rig.hooks.load(), c.hooks);
    // None of these operations may raise the running job's flag; it is up only where the case
    // raised it.
    EXPECT_EQ(rig.running_flag_up(), c.running_cancelled);
  }
}

TEST(JobLane, RemovingAQueuedJobTakesItOutAndOnlyARunningOneIsCancelled) {
  Rig<int64_t> rig(plain);
  rig.block(Rig<int64_t>::blocker);
  rig.queue({2, 1, 2});
  // Takes out both copies of 2 in one change, so the hook is called once.
  EXPECT_TRUE(remove_queued_job(rig.lane, 2));
  EXPECT_EQ(rig.queued(), (std::vector<int64_t>{1}));
  EXPECT_EQ(rig.hooks.load(), 1);
  EXPECT_FALSE(rig.running_flag_up());

  EXPECT_FALSE(remove_queued_job(rig.lane, 5));
  EXPECT_FALSE(rig.running_flag_up());
  // False means that nothing left the queue, not that nothing happened: the running job's flag
  // goes up.
  EXPECT_FALSE(remove_queued_job(rig.lane, 99));  // the running job
  EXPECT_TRUE(rig.running_flag_up());
  EXPECT_EQ(rig.queued(), (std::vector<int64_t>{1}));
  EXPECT_EQ(rig.hooks.load(), 1);
}

TEST(JobLane, KeyedItemsCompareOnlyTheirVod) {
  struct Case {
    const char* name;
    bool running_cancelled;
    EraseJob add;
    std::vector<int64_t> expect;
    int hooks;
  };
  // Unlike `enqueue_job`, this skips the running VOD too, unless that run is cancelled. The jobs'
  // second field plays no part: {1, true} is not added while {1, false} is queued.
  const std::vector<Case> cases = {
      {"a new VOD", false, {3, true}, {1, 3}, 1},
      {"a queued VOD with the other flag", false, {1, true}, {1}, 0},
      {"the running VOD", false, {99, false}, {1}, 0},
      {"the running VOD, cancelled", true, {99, false}, {1, 99}, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Rig<EraseJob> rig([](const EraseJob& e) { return e.vod; });
    rig.block({Rig<EraseJob>::blocker, false});
    rig.queue({{1, false}});
    if (c.running_cancelled) rig.raise_running_flag();
    enqueue_keyed_job(rig.lane, c.add);
    EXPECT_EQ(rig.queued(), c.expect);
    EXPECT_EQ(rig.hooks.load(), c.hooks);
  }
}

TEST(JobLane, RunsJobsInOrderCallingTheHookAtEachStartAndEndAndLivesThroughFailures) {
  Rig<int64_t> rig(plain);
  std::string log = stderr_of([&] {
    for (int64_t id : {1, 66, 3}) push_job(rig.lane, id);
    // Three pushes, and a start and an end for each of three jobs: 3 + 2 * 3 = 9. The ninth call
    // is the last job's end, so the checks below see a lane at rest.
    ASSERT_TRUE(eventually([&] { return rig.hooks == 3 + 2 * 3; }));
  });
  std::lock_guard l(rig.m);
  EXPECT_EQ(rig.ran, (std::vector<int64_t>{1, 66, 3}));
  EXPECT_EQ(log, "test-lane: boom\n");
  // Cleared after the last job, so a lane at rest has no running job.
  EXPECT_FALSE(rig.lane.inspect([](const LaneState<int64_t>& s) { return s.current.has_value(); }));
}

TEST(JobLane, StartsOnceAndAnnouncesNothingBeforeItsHookIsSet) {
  IdLane lane;
  push_job(lane, int64_t(1));  // no hook yet: nothing to call
  std::atomic<int> ran{0};
  std::thread t = lane.start(
      "test-lane", [] {}, [&](const int64_t&, const larkspool::CancelFlag&) { ++ran; });
  // A second start gives back a thread that isn't joinable. A joinable one would end the program
  // here, as nothing joins this temporary.
  EXPECT_FALSE(lane.start(
                       "again", [] {}, [](const int64_t&, const larkspool::CancelFlag&) {})
                   .joinable());
  ASSERT_TRUE(eventually([&] { return ran == 1; }));
  lane.stop();
  t.join();
}

TEST(StopStoryboard, ReturnsAtOnceForAVodNeitherQueuedNorRunning) {
  Rig<int64_t> rig(plain);
  rig.block(Rig<int64_t>::blocker);
  rig.queue({1, 2, 1});
  larkspool::ManualClock clock;
  // 99 is still running, but VOD 1 is only queued. Both its copies go in one change, and there is
  // no run of it to wait for.
  std::string log = stderr_of([&] { stop_storyboard_and_wait(rig.lane, 1, clock); });
  EXPECT_EQ(log, "");
  EXPECT_EQ(rig.queued(), std::vector<int64_t>{2});
  EXPECT_EQ(rig.hooks.load(), 1);
  EXPECT_FALSE(rig.running_flag_up());
}

TEST(StopStoryboard, RaisesTheRunningJobsFlagAndWaitsForItsEnd) {
  Rig<int64_t> rig(plain);
  // Lets the blocker end when its flag rises. Without it the job would hold on until `release`,
  // and nothing moves this clock to the limit.
  rig.obey_cancel = true;
  rig.block(Rig<int64_t>::blocker);
  larkspool::ManualClock clock;
  std::string log = stderr_of([&] { stop_storyboard_and_wait(rig.lane, Rig<int64_t>::blocker, clock); });
  EXPECT_EQ(log, "");
  // The call returns when the job has ended, not merely when its flag is up.
  EXPECT_FALSE(rig.lane.inspect([](const LaneState<int64_t>& s) { return s.current.has_value(); }));
}

TEST(StopStoryboard, GivesUpAfterTwentySecondsOfTheClock) {
  Rig<int64_t> rig(plain);
  rig.block(Rig<int64_t>::blocker);
  larkspool::ManualClock clock;
  std::atomic<bool> done{false};
  std::string log = stderr_of([&] {
    // The wait needs a thread of its own, because this one moves the clock.
    std::thread waiter([&] {
      stop_storyboard_and_wait(rig.lane, Rig<int64_t>::blocker, clock);
      done = true;
    });
    // Nothing ends before the clock passes the limit.
    std::this_thread::sleep_for(200ms);
    EXPECT_FALSE(done);
    clock.advance(19s);
    std::this_thread::sleep_for(200ms);
    EXPECT_FALSE(done);
    // From 19 seconds, one step of 2 passes the limit of 20. The steps go on in case the waiter
    // took its starting time late, after the clock had moved.
    while (!done) {
      clock.advance(2s);
      std::this_thread::sleep_for(5ms);
    }
    waiter.join();
  });
  EXPECT_EQ(log, "VOD 99: its storyboard still reads its files\n");
  // Giving up doesn't take the cancel back: the flag stays up for the job still running.
  EXPECT_TRUE(rig.running_flag_up());
}

}  // namespace
}  // namespace larkspool::desktop
