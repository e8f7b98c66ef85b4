// What a clip change leaves behind for the clip's render, on a real library; the lane's
// thread is not run, so its queue and running job are what the test set.
#include "apps/desktop/commands/clips/clip_aftermath.h"

#include <gtest/gtest.h>

#include <functional>

#include "apps/desktop/commands/clips/mark_commands.h"
#include "apps/desktop/jobs/lanes.h"
#include "apps/desktop/tests/clips_fixture.h"

namespace larkspool::desktop::testing {
namespace {
namespace fs = std::filesystem;

using Aftermath = ClipsTest;

// The cases run one after another on a single library, so rows and events of earlier cases are
// still there. That is why the checks compare a snapshot taken after the setup, or look at the
// newest event, and never expect an empty table or event list.
TEST_F(Aftermath, OnlyABarClipWhoseFileNoLongerShowsItIsCutAgain) {
  struct Case {
    const char* what;
    std::function<Doc()> setup;
    bool reset;  // back to waiting, announced and queued
  };
  int64_t bystander = 0;  // a bar clip with a missing file that no case names
  const std::vector<Case> cases = {
      {"a VOD", [&] { return vod_doc(); }, false},
      {"an edit on no bar",
       [&] {
         // This clip has a failed render, the state that gets a bar clip reset in the last case.
         // With the status alike, being on no bar is what has to keep it from being cut again.
         int64_t e = edit_clip(1, 2);
         make_ready(e);
         lib.prepare("UPDATE renders SET status = 'error' WHERE clip_id = ?1").bind_all(e).run();
         return Doc{Doc::Kind::edit, e};
       },
       false},
      {"a clip that is gone",
       [] {
         return Doc{Doc::Kind::edit, 98765};
       },
       false},
      {"ready, current, its file there",
       [&] {
         int64_t c = bar_clip(1, 2);
         make_ready(c);
         return Doc{Doc::Kind::edit, c};
       },
       false},
      {"ready, its file deleted",
       [&] {
         int64_t c = bar_clip(1, 2);
         // The row still says ready and its recipe and encoding are untouched, so the missing file
         // is the one thing that can tell the render is unusable.
         fs::remove(make_ready(c));
         return Doc{Doc::Kind::edit, c};
       },
       true},
      {"ready, its path a folder",
       [&] {
         int64_t c = bar_clip(1, 2);
         fs::path f = make_ready(c);
         fs::remove(f);
         // Something does exist at the path now, so a bare test for existence would take the
         // render as good. The case holds only if a folder does not count as the clip's file.
         fs::create_directory(f);
         return Doc{Doc::Kind::edit, c};
       },
       true},
      {"ready, made from another recipe",
       [&] {
         int64_t c = bar_clip(1, 2);
         make_ready(c);
         // Here the file stays on disk and only the row is changed, so the mismatch has to be
         // found by comparing made_of with what the clip would be made from today.
         lib.prepare("UPDATE renders SET made_of = 'old' WHERE clip_id = ?1").bind_all(c).run();
         return Doc{Doc::Kind::edit, c};
       },
       true},
      {"ready, in another encoding",
       [&] {
         int64_t c = bar_clip(1, 2);
         make_ready(c);
         lib.prepare("UPDATE renders SET encoding = '{\"codec\":\"h265\",\"quality\":\"standard\"}' WHERE clip_id = ?1")
             .bind_all(c)
             .run();
         return Doc{Doc::Kind::edit, c};
       },
       true},
      {"failed",
       [&] {
         int64_t c = bar_clip(1, 2);
         lib.prepare("UPDATE renders SET status = 'error', error = 'boom' WHERE clip_id = ?1").bind_all(c).run();
         return Doc{Doc::Kind::edit, c};
       },
       true},
  };
  // The bystander is in the same state as the case whose file was deleted. If after_clip_change
  // swept the whole bar instead of the one clip it is given, this row would turn to waiting and
  // the check after the loop would fail.
  bystander = bar_clip(5, 6);
  fs::remove(make_ready(bystander));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Emptied before the setup, so that a case expecting a reset can demand a queue holding
    // exactly its own clip.
    state->jobs->clips.lock()->queue.clear();
    Doc doc = c.setup();
    std::string renders = rows("SELECT * FROM renders ORDER BY clip_id");
    size_t sent = events.all().size();
    larkspool::run_unpoisoned(state->write_library, [&](larkspool::Library& l) { after_clip_change(*state, l, doc); });
    if (!c.reset) {
      EXPECT_EQ(rows("SELECT * FROM renders ORDER BY clip_id"), renders);
      EXPECT_EQ(events.all().size(), sent);
      EXPECT_TRUE(queue().empty());
      continue;
    }
    EXPECT_EQ(status(doc.id), "waiting");
    // The coalesce turns NULL into a dash, so the check shows that the old message, such as 'boom'
    // in the failed case, is cleared along with the status.
    EXPECT_EQ(text_of("SELECT coalesce(error, '-') FROM renders WHERE clip_id = ?1", doc.id), "-");
    EXPECT_EQ(queue(), std::vector<int64_t>{doc.id});
    auto clips = events.named("clip");
    // Fatal on purpose: back() on an empty vector is undefined, so the test must stop here when no
    // event came.
    ASSERT_FALSE(clips.empty());
    EXPECT_EQ(clips.back()["id"], doc.id);
    EXPECT_EQ(clips.back()["status"], "waiting");
  }
  EXPECT_EQ(status(bystander), "ready");
}

// A mark command is expected to run the same follow-up as a direct call of after_clip_change. The
// missing file makes the follow-up visible: the status moves from ready to waiting only if it ran.
TEST_F(Aftermath, MarkChangesOfABarClipPutItsRenderBackRefusedOnesDoNot) {
  struct Case {
    const char* what;
    std::function<void(int64_t clip, int64_t mark)> change;
    bool reset;
  };
  const std::vector<Case> cases = {
      {"add_edit_mark", [&](int64_t c, int64_t) { cmd_add_edit_mark(*state, c, 0.25, "chapter", "Two"); }, true},
      {"set_mark_text", [&](int64_t, int64_t m) { cmd_set_mark_text(*state, m, "Renamed"); }, true},
      {"move_mark", [&](int64_t, int64_t m) { cmd_move_mark(*state, m, 0.75); }, true},
      {"delete_mark", [&](int64_t, int64_t m) { cmd_delete_mark(*state, m); }, true},
      {"cancel_mark", [&](int64_t, int64_t m) { cmd_cancel_mark(*state, m); }, true},
      {"move_mark refused", [&](int64_t, int64_t m) { EXPECT_ANY_THROW(cmd_move_mark(*state, m, 5)); }, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    int64_t clip = bar_clip(1, 2);
    JsonText placed = cmd_add_edit_mark(*state, clip, 0.5, "cut", std::nullopt);
    int64_t mark = larkspool::parse_json(placed.text).root["id"].get<int64_t>();
    // This comes after the mark is placed, because placing it is itself a mark change that would
    // put the render back. Ready with no file must be the state right before the change under
    // test.
    fs::remove(make_ready(clip));
    state->jobs->clips.lock()->queue.clear();
    c.change(clip, mark);
    EXPECT_EQ(status(clip), c.reset ? "waiting" : "ready");
    EXPECT_EQ(queue(), c.reset ? std::vector<int64_t>{clip} : std::vector<int64_t>{});
  }
}

TEST_F(Aftermath, ARunningCutOfTheClipStopsAndIsQueuedAgainAQueuedOneKeepsItsPlace) {
  int64_t running = bar_clip(1, 2), queued = bar_clip(3, 4), other = bar_clip(5, 6);
  for (int64_t c : {other, queued}) enqueue_job(state->jobs->clips, c);
  // The running clip is not in the queue, as a job the lane has taken would be. The returned flag
  // is the one the lane's job would watch to know that it should stop.
  auto flag = run_as_lane(running);
  larkspool::run_unpoisoned(state->write_library, [&](larkspool::Library& l) {
    after_clip_change(*state, l, Doc{Doc::Kind::edit, queued});
    EXPECT_FALSE(larkspool::is_set(flag));
    // The clip was second in the queue and still is, with no second entry. Its change must not
    // touch the flag either, since another clip is being cut.
    EXPECT_EQ(queue(), (std::vector<int64_t>{other, queued}));
    after_clip_change(*state, l, Doc{Doc::Kind::edit, running});
  });
  EXPECT_TRUE(larkspool::is_set(flag));
  // The clip whose cut was stopped was in no queue, so it joins at the back, behind the two that
  // were waiting before it.
  EXPECT_EQ(queue(), (std::vector<int64_t>{other, queued, running}));
}

// The numbers 5 and 7 are bare job keys with no clip behind them: stop_running_job looks at the
// lane alone and needs no library row.
TEST_F(Aftermath, StopRunningJobRaisesOnlyTheRunningJobsFlag) {
  enqueue_job(state->jobs->clips, 7);
  auto flag = run_as_lane(5);
  stop_running_job(state->jobs->clips, 7);  // queued, not running
  EXPECT_FALSE(larkspool::is_set(flag));
  EXPECT_EQ(queue(), std::vector<int64_t>{7});
  stop_running_job(state->jobs->clips, 5);
  EXPECT_TRUE(larkspool::is_set(flag));
  EXPECT_EQ(queue(), std::vector<int64_t>{7});  // nothing taken out or added
}

}  // namespace
}  // namespace larkspool::desktop::testing
