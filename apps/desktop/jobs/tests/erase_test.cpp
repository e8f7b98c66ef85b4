/*
 * Runs `erase_vod`, `delete_vod_data` and the erase lane on a real library with files on disk.
 * Tests set up rows through `lib`, while the erase works through `library`, a connection of its
 * own that `scope` ties to the jobs and the clock. `BatchClock` turns the pause between batches
 * into a hook, where a test can note the progress, put the VOD to use or raise the cancel flag at
 * a known point. The last test adds the lane's thread and the job list's thread, which have to be
 * stopped in the right order.
 */
#include "apps/desktop/lanes/erase.h"

#include <chrono>
#include <fstream>
#include <thread>

#include <gtest/gtest.h>

#include "apps/desktop/jobs/job_list.h"
#include "core/db/open.h"
#include "core/rows/vod_rows.h"
#include "tests/support/library.h"
#include "tests/support/recorded_events.h"

namespace larkspool::desktop {
namespace {
using namespace std::chrono_literals;
using larkspool::Library;
using larkspool::testing::stderr_of;
namespace fs = std::filesystem;

// A manual clock that lets the test act at each pause between batches.
class BatchClock : public larkspool::Clock {
public:
  Mono now() const override { return inner_.now(); }
  Wall wall_now() const override { return inner_.wall_now(); }
  // The pause between batches is known by its length; a sleep of another length just moves the
  // clock on. The hook runs first and on the erasing thread, so it sees what the last batch left.
  void sleep_for(std::chrono::nanoseconds d) const override {
    if (d == erase_batch_pause && between_batches) between_batches();
    inner_.advance(d);
  }
  std::function<void()> between_batches;

private:
  larkspool::ManualClock inner_;
};

class EraseTest : public larkspool::testing::LibraryTest {
protected:
  Jobs jobs;
  larkspool::Guarded<Library> library{larkspool::open_library(folders)};
  BatchClock clock;
  EraseScope scope{library, jobs, clock};
  std::vector<double> progress;  // slot 1 at each pause between batches

  EraseTest() {
    // `value()` throws on an empty slot, so the erase must have reported before its first pause.
    // It also must not hold the slot's lock while it sleeps, as this takes that lock.
    clock.between_batches = [this] { progress.push_back(jobs.slots[erase_slot].lock()->value().progress); };
  }

  // One transaction for all rows: thousands of separate commits would make the tests slow.
  void fill(int64_t vod, int chat, int segments) {
    larkspool::in_transaction(lib, [&](Library&) {
      for (int i = 0; i < chat; ++i) add_chat(vod, i, "viewer", "hello");
      for (int i = 0; i < segments; ++i) add_segment(vod, i, i + 1, "words");
    });
  }
  // A table's name can't be a bound parameter, so it is put into the SQL text; callers pass
  // literals.
  int64_t rows(const char* table, int64_t vod) {
    return one(std::string("SELECT count(*) FROM ") + table + " WHERE vod_id = ?1", vod);
  }
  bool vod_row(int64_t vod) { return one("SELECT count(*) FROM vods WHERE id = ?1", vod) == 1; }

  fs::path file(const fs::path& relative) {
    fs::path p = folders.storage / relative;
    fs::create_directories(p.parent_path());
    std::ofstream(p) << "x";
    return p;
  }
  // One file of each kind the erase removes, for `vod`.
  std::vector<fs::path> vod_files(int64_t vod) {
    // In these names the id is closed by a bracket, a dot or a dash. A match on the digits alone
    // would take VOD 70's files along with VOD 7's.
    std::string id = std::to_string(vod);
    return {file("work/A stream [" + id + "].m4a"),
            file("media/A stream [" + id + "].mkv"),
            file("thumbs/" + id + ".jpg"),
            file("peaks/" + id + ".peaks"),
            file("storyboards/" + id + "-00ff.sb"),
            file("footage/" + id + "-0-1000.mkv"),
            file("work/footage-" + id + ".info.json")};
  }
  static bool all_exist(const std::vector<fs::path>& files) {
    for (const auto& f : files)
      if (!fs::exists(f)) return false;
    return true;
  }
  static bool none_exist(const std::vector<fs::path>& files) {
    for (const auto& f : files)
      if (fs::exists(f)) return false;
    return true;
  }
};

TEST_F(EraseTest, EmptiesChatThenSegmentsInBatchesWithProgressThenDeletesTheRowAndFiles) {
  int64_t vod = add_vod({.id = 7});
  fill(vod, 2500, 400);
  auto files = vod_files(vod);
  auto other = vod_files(add_vod({.id = 70}));
  // With `received_ext` set, the file in media/received goes with the VOD, unlike a source file of
  // the user's own.
  lib.prepare("UPDATE vods SET received_ext = 'mkv' WHERE id = ?1").bind(1, vod).run();
  fs::path received = file("media/received/7.mkv");

  erase_vod(scope, vod, false, larkspool::new_cancel_flag());

  ASSERT_EQ(progress.size(), 5u);
  // The share of the 2900 rows that are gone, times 0.95. Chat goes in batches of 1000, so 1000,
  // 2000 and 2500 rows give 0.3276, 0.6552 and 0.8190. The first 333 segments make 2833 / 2900 *
  // 0.95 = 0.9281, and the last 67 bring it to 0.95.
  const double expected[] = {0.3276, 0.6552, 0.8190, 0.9281};
  for (size_t i = 0; i < 4; ++i) EXPECT_NEAR(progress[i], expected[i], 0.00005) << i;
  EXPECT_EQ(progress[4], 0.95);
  EXPECT_FALSE(vod_row(vod));
  EXPECT_EQ(rows("chat", vod) + rows("segments", vod), 0);
  EXPECT_TRUE(none_exist(files));
  EXPECT_FALSE(fs::exists(received));
  EXPECT_TRUE(all_exist(other));  // VOD 70's files are told apart from VOD 7's
}

TEST_F(EraseTest, KeepRowLeavesTheRowMarkedGoneWithoutTranscriptAnnotationsOrStretches) {
  int64_t vod = add_vod();
  fill(vod, 3, 3);
  add_stretch(vod, 0, 100, "done");
  lib.prepare("UPDATE vods SET video_ext = 'mkv', media_path = 'x' WHERE id = ?1").bind(1, vod).run();
  lib.prepare("INSERT INTO vod_annotations (vod_id, cast_members, activity, imported_at) VALUES (?1, '[]', '[]', 0)")
      .bind(1, vod)
      .run();

  erase_vod(scope, vod, true, larkspool::new_cancel_flag());

  // The row is marked gone, and the 'mkv' and 'x' set above are no longer in it.
  EXPECT_EQ(dump("SELECT gone, video_ext, media_path FROM vods WHERE id = " + std::to_string(vod)), "1|~|~|\n");
  for (const char* t : {"chat", "segments", "stretches", "vod_annotations"}) EXPECT_EQ(rows(t, vod), 0) << t;
  // The search index has to lose the words too, or a search would still match segments that are
  // gone.
  EXPECT_EQ(one("SELECT count(*) FROM segments_fts WHERE segments_fts MATCH 'words'"), 0);
}

TEST_F(EraseTest, AVodWithNothingInItReportsNoProgress) {
  int64_t vod = add_vod();
  erase_vod(scope, vod, false, larkspool::new_cancel_flag());
  EXPECT_TRUE(progress.empty());
  // The report outlives the job and still names this VOD. With no rows there is no share to work
  // out, so its figure stays NaN, which needs `isnan` because NaN is not equal even to itself.
  auto slot = *jobs.slots[erase_slot].lock();
  ASSERT_TRUE(slot);
  EXPECT_EQ(slot->id, vod);
  EXPECT_TRUE(std::isnan(slot->progress));
  EXPECT_FALSE(vod_row(vod));
}

TEST_F(EraseTest, APieceAddedBetweenBatchesStopsTheErase) {
  int64_t vod = add_vod();
  fill(vod, 2500, 400);
  auto files = vod_files(vod);
  // Replaces the constructor's hook. The zeros pushed here just count the pauses, so that the VOD
  // is put to use at the first one.
  clock.between_batches = [&] {
    progress.push_back(0);
    if (progress.size() == 1) list_vod(vod);
  };

  erase_vod(scope, vod, false, larkspool::new_cancel_flag());

  // The use is noticed before the second batch deletes anything: 2500 - 1000 = 1500 chat rows
  // stay, and the segments and files are untouched. The mark stays set, as the first 1000 rows are
  // lost already.
  EXPECT_EQ(progress.size(), 1u);
  EXPECT_EQ(rows("chat", vod), 1500);
  EXPECT_EQ(rows("segments", vod), 400);
  EXPECT_EQ(one("SELECT gone FROM vods WHERE id = ?1", vod), 1);
  EXPECT_TRUE(all_exist(files));
}

TEST_F(EraseTest, ACancelBetweenBatchesStopsAfterTheNextBatch) {
  int64_t vod = add_vod();
  fill(vod, 2500, 0);
  auto cancel = larkspool::new_cancel_flag();
  clock.between_batches = [&] { larkspool::raise_flag(cancel); };
  erase_vod(scope, vod, false, cancel);
  // The flag goes up in the pause after the first batch, and one more batch still runs: 2500 -
  // 1000 - 1000 = 500.
  EXPECT_EQ(rows("chat", vod), 500);
  EXPECT_TRUE(vod_row(vod));
}

TEST_F(EraseTest, AVodUsedByPiecesOrMissingIsLeftAlone) {
  int64_t used = add_listed_vod();
  fill(used, 2, 2);
  erase_vod(scope, used, false, larkspool::new_cancel_flag());
  // A VOD in use from the start is turned away before it is marked, unlike one that comes into use
  // during the erase.
  EXPECT_EQ(one("SELECT gone FROM vods WHERE id = ?1", used), 0);
  EXPECT_EQ(rows("chat", used), 2);
  erase_vod(scope, 4242, false, larkspool::new_cancel_flag());  // no such VOD: success
}

TEST_F(EraseTest, TheUsersOwnFileStaysAndAVodPiecesUseAgainKeepsItsRow) {
  // A VOD read from the user's own file, not one received: the erase leaves that file alone.
  int64_t own = add_vod();
  const fs::path users = dir / "My stream.mp4";
  std::ofstream(users) << "x";
  larkspool::set_vod_source_file(lib, own, users.string());
  erase_vod(scope, own, false, larkspool::new_cancel_flag());
  EXPECT_FALSE(vod_row(own));
  EXPECT_TRUE(fs::exists(users));

  // Pieces use the VOD again by the time its data goes: the row stays, marked gone.
  int64_t used = add_listed_vod();
  fill(used, 2, 2);
  // Calls the last step directly, since `erase_vod` would turn away a VOD in use before getting
  // here. The step has to look at the pieces again itself: deleting the row would leave the item
  // pointing at nothing.
  larkspool::run_unpoisoned(library, [&](Library& l) { delete_vod_data(jobs, l, used, false, clock); });
  EXPECT_TRUE(vod_row(used));
  EXPECT_EQ(one("SELECT gone FROM vods WHERE id = ?1", used), 1);
  EXPECT_EQ(one("SELECT count(*) FROM items WHERE vod_id = ?1", used), 1);
}

TEST_F(EraseTest, WaitsForTranscriptionRunsToStopAndGivesUpAfterTenSeconds) {
  int64_t vod = add_vod();
  int asked = 0;
  // True means that runs are still stopping, and the erase asks again after a while. On the third
  // call this one runs `when_idle` and returns false, which ends the wait.
  scope.stop_transcription = [&](int64_t v, const std::function<void()>& when_idle) {
    EXPECT_EQ(v, vod);
    if (++asked < 3) return true;
    when_idle();
    return false;
  };
  erase_vod(scope, vod, false, larkspool::new_cancel_flag());
  EXPECT_EQ(asked, 3);
  EXPECT_FALSE(vod_row(vod));

  int64_t stuck = add_vod();
  asked = 0;
  // Answers true each time and leaves `when_idle` uncalled, as if the runs never stopped.
  scope.stop_transcription = [&](int64_t, const std::function<void()>&) { return ++asked > 0; };
  auto start = clock.now();
  erase_vod(scope, stuck, false, larkspool::new_cancel_flag());
  // The time is the manual clock's, moved on by the erase's own sleeps, so the test doesn't wait
  // ten real seconds. The upper bound allows for the last sleep passing the limit by less than a
  // second.
  EXPECT_GT(clock.now() - start, erase_runs_limit);
  EXPECT_LT(clock.now() - start, erase_runs_limit + 1s);
  EXPECT_GT(asked, 1);
  EXPECT_EQ(one("SELECT gone FROM vods WHERE id = ?1", stuck), 1);
}

TEST_F(EraseTest, FilesStayWhenTheRowsChangeFails) {
  int64_t vod = add_vod();
  auto files = vod_files(vod);
  // A TEMP trigger in SQLite belongs to the connection that made it, so it has to be made through
  // `library`, the one the erase uses.
  library.lock()->exec("CREATE TEMP TRIGGER keep BEFORE DELETE ON vods BEGIN SELECT RAISE(ABORT, 'kept'); END");
  std::string err = larkspool::testing::error_of(
      [&] { larkspool::run_unpoisoned(library, [&](Library& l) { delete_vod_data(jobs, l, vod, false, clock); }); });
  EXPECT_NE(err.find("kept"), std::string::npos) << err;
  // Files may go only once the change to the rows has succeeded; otherwise a row that stayed would
  // stand for files that are lost.
  EXPECT_TRUE(all_exist(files));
  EXPECT_TRUE(vod_row(vod));
}

TEST_F(EraseTest, TheLaneErasesUnusedVodsFromStartLogsFailuresAndShowsInTheJobList) {
  int64_t listed = add_listed_vod();
  int64_t unused = add_vod();
  int64_t failing = add_vod({.title = "Stuck"});
  fill(failing, 2, 0);
  // The trigger fires for a deleted chat row, so it stops `failing`, which has two, and lets
  // `unused` through, which has none.
  library.lock()->exec("CREATE TEMP TRIGGER stuck BEFORE DELETE ON chat BEGIN SELECT RAISE(ABORT, 'chat stays'); END");
  // Once `hold` is up, an erase waits at the transcription runs until `release`.
  std::atomic<bool> hold{false}, release{false};
  scope.stop_transcription = [&](int64_t, const std::function<void()>& when_idle) {
    while (hold && !release) std::this_thread::sleep_for(1ms);
    when_idle();
    return false;
  };
  larkspool::testing::RecordedEvents events;
  // The list reads through its own connection, so building it needs no lock on `library`.
  larkspool::Guarded<Library> reader{larkspool::open_library_for_reading(folders)};
  ReceiveList receiving;
  std::thread list = start_job_list(
      jobs, [&] { return job_list_snapshot(jobs, reader, receiving); }, events.sink());
  auto last_event_is = [&](const std::string& payload) {
    return events.wait_for([&](auto& e) { return !e.empty() && larkspool::write_json(e.back().payload) == payload; });
  };

  std::thread lane;
  std::string log = stderr_of([&] {
    lane = start_erase_lane(scope, lane_row("sweep").name);
    ASSERT_TRUE(last_event_is("[]"));
  });
  EXPECT_FALSE(vod_row(unused));
  EXPECT_TRUE(vod_row(listed));
  EXPECT_EQ(rows("chat", failing), 2);
  // The one failure gives one line, ending in the trigger's message, and the lane lives on to take
  // the job queued below.
  EXPECT_EQ(log, "erasing unused VOD " + std::to_string(failing) + ": chat stays\n");

  library.lock()->exec("DROP TRIGGER stuck");
  hold = true;
  enqueue_keyed_job(jobs.erase, EraseJob{failing, false});
  // Both chat rows went in one batch, so 2 / 2 * 0.95 = 0.95 shows while the erase is held at the
  // transcription runs, which it comes to after the batches.
  EXPECT_TRUE(last_event_is("[{\"id\":" + std::to_string(failing) +
                            ",\"kind\":\"erase\",\"label\":\"Stuck\",\"progress\":0.95,\"running\":true}]"));
  release = true;
  EXPECT_TRUE(last_event_is("[]"));
  EXPECT_FALSE(vod_row(failing));

  // The lane ends first, as its jobs wake the list. Then the sender in `wake` is dropped, which
  // ends the list's thread; without that, `list.join()` would not return.
  jobs.erase.stop();
  lane.join();
  jobs.wake.lock()->reset();
  list.join();
}

}  // namespace
}  // namespace larkspool::desktop
