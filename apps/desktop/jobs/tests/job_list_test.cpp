/*
 * Checks how the job list is built from the lanes, the progress slots, the library and the
 * receives, and when it is sent. The snapshot tests put lanes and slots into a state by hand, with
 * no lane thread, and compare the list made from them. The last test runs the list's thread with a
 * builder of its own, wakes it through `jobs` and counts the events. A list has two JSON forms
 * with different key orders: `serialize_jobs` and `jobs_event_payload`.
 */
#include "apps/desktop/jobs/job_list.h"

#include <chrono>
#include <cmath>
#include <thread>

#include <gtest/gtest.h>

#include "core/db/open.h"
#include "tests/support/library.h"
#include "tests/support/recorded_events.h"

namespace larkspool::desktop {
namespace {
using larkspool::Json;
using larkspool::write_json;

// Sets a lane's running job and adds to its queue without starting a thread, so nothing takes the
// items out again. `LaneChange::none` reports no change, so the lane's hook isn't called.
template <class Item>
void set_lane(JobLane<Item>& lane, std::optional<Item> running, std::vector<Item> queued) {
  lane.change([&](LaneState<Item>& s) {
    if (running) s.current = RunningJob<Item>{*running, larkspool::new_cancel_flag()};
    for (auto& q : queued) s.queue.push_back(q);
    return LaneChange::none;
  });
}

class JobListTest : public larkspool::testing::LibraryTest {
protected:
  Jobs jobs;
  larkspool::Guarded<larkspool::Library> reader{larkspool::open_library_for_reading(folders)};
  ReceiveList receiving;
  std::vector<Job> snapshot() { return job_list_snapshot(jobs, reader, receiving); }
};

TEST_F(JobListTest, ListsClipsEditsErasesAndReceivesInOrderLeavingOutWhatIsGoneOrHidden) {
  int64_t vod = add_listed_vod({.title = "Stream one"});
  int64_t edit = whole_clip(vod);  // a clip on no bar lists as an edit
  auto bar_clip = [&](const std::string& title, bool shown) {
    int64_t c = add_bar_clip(edit);
    lib.prepare("UPDATE clips SET title = ?2, shown = ?3 WHERE id = ?1").bind_all(c, title, shown ? 1 : 0).run();
    lib.prepare("INSERT INTO items (clip_id, position, kind, vod_id, start, end) VALUES (?1, 0, 'piece', ?2, 0, 1)")
        .bind_all(c, vod)
        .run();
    lib.prepare("INSERT INTO renders (clip_id) VALUES (?1)").bind(1, c).run();
    return c;
  };
  int64_t cutting = bar_clip("Cutting", true);
  int64_t hidden = bar_clip("Hidden", false);
  // Not shown, just like the one before, but a drag's hold on its files keeps it in the list.
  int64_t dragged = bar_clip("Dragged", false);
  (*jobs.clip_drags.lock())[dragged] = 1;
  int64_t erasing = add_vod({.title = "Going"});
  int64_t waiting = add_vod({.title = "Waiting"});

  // `cutting` is both running and queued, yet is listed once, as running. 12345 has no clip and
  // `hidden` is not shown, so both drop out.
  set_lane<int64_t>(jobs.clips, cutting, {cutting, 12345, hidden, dragged, edit});
  // 777 has no VOD and drops out. The slot set below names `waiting`, which isn't the running
  // erase.
  set_lane<EraseJob>(jobs.erase, EraseJob{erasing, true}, {{waiting, false}, {777, false}});
  *jobs.slots[clip_slot].lock() = JobReport{cutting, 1.2};
  *jobs.slots[erase_slot].lock() = JobReport{waiting, 0.5};  // left from an earlier job
  // Progress is bytes over size: 5 of 20 gives 0.25, and 30 of 20 is held at 1.0. An unknown size
  // gives null, and so does a size of 0, by which nothing can be divided.
  auto receive = [](int64_t id, std::string name, uint64_t bytes, std::optional<uint64_t> size) {
    auto j = std::make_shared<ReceiveJob>();
    j->id = id;
    j->name = std::move(name);
    j->bytes = bytes;
    j->size = size;
    return j;
  };
  *receiving.lock() = {receive(5, "a.mkv", 10, std::nullopt), receive(6, "b.mkv", 30, 20), receive(7, "c.mkv", 5, 0),
                       receive(8, "d.mkv", 5, 20)};

  // The order is clips, edits, erases, receives. The clip's 1.2 is held at 1.0. `erasing` shows
  // null because the slot's report names another VOD, and `waiting` shows null although the report
  // names it, because it is queued and not running.
  EXPECT_EQ(write_json(serialize_jobs(snapshot())),
            "[{\"kind\":\"clip\",\"id\":" + std::to_string(cutting) +
                ",\"label\":\"Cutting\",\"running\":true,\"progress\":1.0},"
                "{\"kind\":\"clip\",\"id\":" +
                std::to_string(dragged) +
                ",\"label\":\"Dragged\",\"running\":false,\"progress\":null},"
                "{\"kind\":\"edit\",\"id\":" +
                std::to_string(edit) +
                ",\"label\":\"Stream one\",\"running\":false,\"progress\":null},"
                "{\"kind\":\"erase\",\"id\":" +
                std::to_string(erasing) +
                ",\"label\":\"Going\",\"running\":true,\"progress\":null},"
                "{\"kind\":\"erase\",\"id\":" +
                std::to_string(waiting) +
                ",\"label\":\"Waiting\",\"running\":false,\"progress\":null},"
                "{\"kind\":\"receive\",\"id\":5,\"label\":\"a.mkv\",\"running\":true,\"progress\":null},"
                "{\"kind\":\"receive\",\"id\":6,\"label\":\"b.mkv\",\"running\":true,\"progress\":1.0},"
                "{\"kind\":\"receive\",\"id\":7,\"label\":\"c.mkv\",\"running\":true,\"progress\":null},"
                "{\"kind\":\"receive\",\"id\":8,\"label\":\"d.mkv\",\"running\":true,\"progress\":0.25}]");

  // The drag ends: the hidden clip leaves the list.
  jobs.clip_drags.lock()->erase(dragged);
  for (const Job& j : snapshot()) EXPECT_NE(j.id, dragged);
}

TEST_F(JobListTest, ARunningJobShowsItsSlotsFigureLimitedToTheRange) {
  int64_t vod = add_vod({.title = "Going"});
  set_lane<EraseJob>(jobs.erase, EraseJob{vod, false}, {});
  struct Case {
    std::optional<JobReport> slot;
    std::optional<double> shown;
  };
  // A finite figure outside the range is moved to its nearer end. NaN and infinity count as no
  // figure, and so do a report naming another VOD and an empty slot.
  const Case cases[] = {
      {JobReport{vod}, std::nullopt},  // just started
      {JobReport{vod, 0.25}, 0.25},
      {JobReport{vod, 1.2}, 1.0},
      {JobReport{vod, -0.5}, 0.0},
      {JobReport{vod, std::nan("")}, std::nullopt},
      {JobReport{vod, INFINITY}, std::nullopt},
      {JobReport{vod + 1, 0.5}, std::nullopt},
      {std::nullopt, std::nullopt},
  };
  for (const auto& c : cases) {
    *jobs.slots[erase_slot].lock() = c.slot;
    auto list = snapshot();
    // Stops the test here if the list is empty, since `list[0]` below needs an entry.
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].progress, c.shown);
  }
}

// This form starts with `id`, where `serialize_jobs` starts with `kind`; the texts are compared
// whole, so the order counts.
TEST(JobsEvent, KeysAreInAlphabeticalOrder) {
  std::vector<Job> list = {{JobKind::erase, 3, "V", true, 0.5}};
  EXPECT_EQ(write_json(jobs_event_payload(list)),
            "[{\"id\":3,\"kind\":\"erase\",\"label\":\"V\",\"progress\":0.5,\"running\":true}]");
}

TEST(JobListThread, SendsTheFirstListEvenEmptyThenOnlyChanges) {
  Jobs jobs;
  larkspool::testing::RecordedEvents events;
  // Guarded because the test changes it while the list's thread reads it.
  larkspool::Guarded<std::vector<Job>> shown;
  std::atomic<int> builds{0};
  std::thread thread = start_job_list(
      jobs,
      [&] {
        ++builds;
        return *shown.lock();
      },
      events.sink());
  // Polls by the real clock, as the builds happen on another thread. The 30 seconds matter only
  // when a build doesn't come.
  auto builds_reach = [&](int n) {
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (builds < n && std::chrono::steady_clock::now() < until)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return builds >= n;
  };

  notify_jobs_changed(jobs);
  ASSERT_TRUE(events.wait_for([](auto& e) { return e.size() == 1; }));
  ASSERT_TRUE(builds_reach(1));
  notify_jobs_changed(jobs);  // nothing changed
  // Waits until the second wake has led to a build before changing the list; otherwise the thread
  // might not compare an unchanged list at all.
  ASSERT_TRUE(builds_reach(2));
  *shown.lock() = {{JobKind::receive, 4, "f", true, std::nullopt}};
  job_progress(jobs, clip_slot, 1, 0.5);  // wakes the list too
  ASSERT_TRUE(events.wait_for([](auto& e) { return e.size() == 2; }));

  jobs.wake.lock()->reset();  // the last sender goes: the thread ends
  thread.join();
  // Read after the join, so no further event can come: three wakes, but two events, as the second
  // list equalled the first.
  auto all = events.all();
  ASSERT_EQ(all.size(), 2u);
  EXPECT_EQ(all[0].name, "jobs");
  EXPECT_EQ(write_json(all[0].payload), "[]");
  EXPECT_EQ(write_json(all[1].payload),
            "[{\"id\":4,\"kind\":\"receive\",\"label\":\"f\",\"progress\":null,\"running\":true}]");
}

}  // namespace
}  // namespace larkspool::desktop
