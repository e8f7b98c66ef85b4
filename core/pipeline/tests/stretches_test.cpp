/*
 * Checks the life of a stretch in the library: adding, claiming, snapping to segments, storing
 * words, finishing, cutting and recovering. Most tests put rows in directly through the fixture,
 * call one function and compare a dump of the tables. The central rule is that the done stretches
 * of a VOD don't overlap, and that touching ones of one model are joined. Storing is all or
 * nothing, so reached agrees with the segments kept.
 */
#include "core/pipeline/stretches.h"

#include <gtest/gtest.h>

#include "core/paths/paths.h"
#include "tests/support/library.h"

namespace larkspool {
namespace {

using testing::error_of;
using testing::LibraryTest;
using testing::TestLibrary;

constexpr const char* done_rows = "SELECT start, end, model FROM stretches WHERE status = 'done' ORDER BY start";

TEST_F(LibraryTest, AddingAnOpenRangeAgainReusesItButNotAStoppedOne) {
  int64_t vod = add_listed_vod();
  for (const char* status : {"queued", "downloading", "ready", "transcribing"}) {
    int64_t first = add_stretch(vod, 10, 20, status);
    // The qualified name is the function under test; the bare one is the fixture's helper, which
    // inserts a row with any status and returns its id.
    EXPECT_EQ(larkspool::add_stretch(lib, vod, 10, 20).id, first) << status;
    // Emptied after each status, so a row left from an earlier one can't be the match.
    lib.exec("DELETE FROM stretches");
  }
  for (const char* status : {"paused", "error", "done"}) {
    int64_t first = add_stretch(vod, 10, 20, status);
    Stretch s = larkspool::add_stretch(lib, vod, 10, 20);
    EXPECT_NE(s.id, first) << status;
    EXPECT_EQ(s.status, StretchStatus::Queued);
    EXPECT_EQ(s.progress, 0);
    lib.exec("DELETE FROM stretches");
  }
  // A range without an end matches only one without an end.
  int64_t open_ended = larkspool::add_stretch(lib, vod, 10, std::nullopt).id;
  EXPECT_NE(larkspool::add_stretch(lib, vod, 10, 20).id, open_ended);
  EXPECT_EQ(larkspool::add_stretch(lib, vod, 10, std::nullopt).id, open_ended);
}

TEST_F(LibraryTest, TheNextStretchIsTheOldestOfAListedVodWithMediaWhenAsked) {
  int64_t unlisted = add_vod();
  int64_t online = add_listed_vod();
  int64_t local = add_listed_vod();
  lib.prepare("UPDATE vods SET source_path = '/videos/a.mp4' WHERE id = ?1").bind(1, local).run();
  // The oldest of all, yet it is passed over because its VOD isn't listed.
  add_stretch(unlisted, 0, 10, "queued");
  int64_t first = add_stretch(online, 0, 10, "queued");
  int64_t second = add_stretch(local, 0, 10, "queued");

  auto any = next_stretch(lib, StretchStatus::Queued, false);
  ASSERT_TRUE(any);
  EXPECT_EQ(any->stretch.id, first);
  EXPECT_EQ(any->vod.id, online);
  auto with_media = next_stretch(lib, StretchStatus::Queued, true);
  ASSERT_TRUE(with_media);
  // The older stretch is skipped here, as its VOD has no file to read from.
  EXPECT_EQ(with_media->stretch.id, second);
  EXPECT_FALSE(next_stretch(lib, StretchStatus::Ready, false));
  // The count takes in the unlisted VOD's stretch too, unlike the claim.
  EXPECT_EQ(count_stretches_in(lib, StretchStatus::Queued), 3);
}

TEST_F(LibraryTest, SnappingWidensToStraddlingSegmentsOnly) {
  int64_t vod = add_listed_vod();
  add_segment(vod, 95, 105, "a");
  add_segment(vod, 198, 203, "b");
  // 100 falls inside the segment from 95 to 105 and 200 inside the one from 198 to 203, so each
  // bound moves outwards to the segment's edge. The result is returned and also stored.
  Stretch s = snap_stretch_to_segments(lib, add_stretch(vod, 100, 200, "queued"));
  EXPECT_EQ(s.start, 95);
  EXPECT_EQ(s.end, 203);
  EXPECT_EQ(text_of("SELECT start || ',' || end FROM stretches WHERE id = ?1", s.id), "95.0,203.0");

  lib.exec("DELETE FROM segments");
  // A segment that begins right at the bound isn't cut by it, so the start stays.
  add_segment(vod, 100, 110, "on the edge");
  EXPECT_EQ(snap_stretch_to_segments(lib, add_stretch(vod, 100, std::nullopt, "queued")).start, 100);
  add_segment(vod, 290, 310, "c");
  Stretch resumed = snap_stretch_to_segments(lib, add_stretch(vod, 300, 400, "queued", std::nullopt, 350));
  // 300 lies inside the segment from 290 to 310, but this stretch has already reached 350, so its
  // start is left where it was.
  EXPECT_EQ(resumed.start, 300);
  EXPECT_EQ(error_of([&] { snap_stretch_to_segments(lib, 999); }), "That request is gone.");
}

TEST_F(LibraryTest, StoringReplacesTheRangeAndMovesReached) {
  int64_t vod = add_listed_vod();
  int64_t s = add_stretch(vod, 0, 100, "transcribing");
  add_segment(vod, 5, 10, "old");
  add_segment(vod, 99, 120, "starts inside");
  add_segment(vod, 100, 120, "after the range");
  std::vector<Segment> fresh = {{5, 7, "new words", {{"new", 5, 6}, {"words", 6, 7}}}};
  // A segment belongs to the range by its start, with the end left out: the one from 99 to 120
  // goes and the one at 100 stays. The result counts the 2 removed, not the 1 added.
  EXPECT_EQ(store_stretch_segments(lib, vod, s, {0, 100}, fresh, 7), 2);
  // The dump shows a null as ~, here for the speaker.
  EXPECT_EQ(
      dump("SELECT start, text, words, speaker FROM segments ORDER BY start"),
      "5.0|new words|[{\"text\":\"new\",\"start\":5.0,\"end\":6.0},{\"text\":\"words\",\"start\":6.0,\"end\":7.0}]|~|\n"
      "100.0|after the range|[]|~|\n");
  EXPECT_EQ(text_of("SELECT reached FROM stretches WHERE id = ?1", s), "7.0");
  // The full-text index has to follow the table, so the new words can be found by searching.
  EXPECT_EQ(one("SELECT count(*) FROM segments_fts WHERE segments_fts MATCH 'words'"), 1);

  // Without an end everything from the start on goes, beyond the stretch too.
  EXPECT_EQ(store_stretch_segments(lib, vod, s, {6, std::nullopt}, {}, 50), 1);
  EXPECT_EQ(one("SELECT count(*) FROM segments"), 1);

  // One that starts right on the range's start is replaced, not kept beside the new words.
  std::vector<Segment> again = {{5, 7, "again", {}}};
  EXPECT_EQ(store_stretch_segments(lib, vod, s, {5, 100}, again, 7), 1);
  EXPECT_EQ(dump("SELECT start, text FROM segments"), "5.0|again|\n");
}

TEST_F(LibraryTest, AFailedStoreLeavesTheOldSegmentsAndReached) {
  int64_t vod = add_listed_vod();
  int64_t s = add_stretch(vod, 0, 100, "transcribing", std::nullopt, 3);
  add_segment(vod, 5, 10, "old");
  // Lets the first insert through and refuses the second, so the store fails halfway, after it has
  // already changed rows. The trigger is temporary and belongs to this connection alone.
  lib.exec(
      "CREATE TEMP TRIGGER refuse BEFORE INSERT ON segments WHEN NEW.text = 'boom' "
      "BEGIN SELECT RAISE(ABORT, 'refused'); END;");
  std::vector<Segment> batch = {{4, 5, "fine", {}}, {6, 7, "boom", {}}};
  EXPECT_EQ(error_of([&] { store_stretch_segments(lib, vod, s, {0, 100}, batch, 90); }), "refused");
  EXPECT_EQ(dump("SELECT text FROM segments"), "old|\n");
  EXPECT_EQ(text_of("SELECT reached FROM stretches WHERE id = ?1", s), "3.0");
  // A transaction left open would make the next one on this connection fail.
  EXPECT_FALSE(lib.in_transaction());
}

// One row of the merge table below; the model is a plain pointer so that the cases can be written
// with short literals and nullptr.
struct Done {
  double start;
  std::optional<double> end;
  const char* model;  // null: none
  std::optional<std::string> model_text() const { return model ? std::optional<std::string>(model) : std::nullopt; }
};

TEST(FinishStretch, MergesTheDoneStretchesOfItsVod) {
  struct Case {
    const char* name;
    std::vector<Done> done;  // in id order
    Done finished;
    std::string rows;
  };
  // Ranges are laid over one another in id order, with the finished one on top. In the open-ended
  // case 10 to 20 is trimmed to 15, and 40 to 50 vanishes under the new range. Where B from 20 to
  // 30 lies over A from 0 to 50, A is split into two rows. Differences below 1e-6 count as
  // nothing: a gap of 0.0000005 closes and a remainder of that length is dropped, while a gap of
  // 0.00001 stays.
  const std::vector<Case> cases = {
      {"the finished one wins", {{30, 90, "B"}}, {0, 60, "A"}, "0.0|60.0|A|\n60.0|90.0|B|\n"},
      {"touching ranges of one model join", {{30, 60, "A"}}, {0, 30, "A"}, "0.0|60.0|A|\n"},
      {"a gap within 1e-6 closes", {{0, 30, "A"}}, {30.0000005, 60, "A"}, "0.0|60.0|A|\n"},
      {"a wider gap stays", {{0, 30, "A"}}, {30.00001, 60, "A"}, "0.0|30.0|A|\n30.00001|60.0|A|\n"},
      {"other models stay apart", {{0, 30, "A"}}, {30, 60, nullptr}, "0.0|30.0|A|\n30.0|60.0|~|\n"},
      {"no model joins no model", {{0, 30, nullptr}}, {30, 60, nullptr}, "0.0|60.0|~|\n"},
      {"an open end covers what follows",
       {{10, 20, "A"}, {40, 50, "B"}},
       {15, std::nullopt, "C"},
       "10.0|15.0|A|\n15.0|~|C|\n"},
      {"a later done one wins over an earlier",
       {{0, 50, "A"}, {20, 30, "B"}},
       {80, 90, "A"},
       "0.0|20.0|A|\n20.0|30.0|B|\n30.0|50.0|A|\n80.0|90.0|A|\n"},
      {"slivers go", {{0, 30, "A"}}, {0, 29.9999995, "B"}, "0.0|29.9999995|B|\n"},
  };
  for (const Case& c : cases) {
    TestLibrary t;
    int64_t vod = t.add_listed_vod();
    for (const Done& d : c.done) t.add_stretch(vod, d.start, d.end, "done", d.model_text());
    // Added last, so it has the highest id as well.
    int64_t id = t.add_stretch(vod, c.finished.start, c.finished.end, "transcribing", c.finished.model_text());
    finish_stretch(t.lib, id);
    EXPECT_EQ(t.dump(done_rows), c.rows) << c.name;
    // Rows made by splitting or joining must look finished too: full progress and no audio file of
    // their own.
    EXPECT_EQ(t.one("SELECT count(*) FROM stretches WHERE status != 'done' OR progress != 1 OR audio IS NOT NULL"), 0)
        << c.name;
  }
}

TEST_F(LibraryTest, FinishingLeavesOpenStretchesAloneAndDoneIdsFollowStarts) {
  int64_t vod = add_listed_vod();
  int64_t other = add_listed_vod();
  add_stretch(vod, 50, 60, "done", "A");
  int64_t queued = add_stretch(vod, 0, 100, "queued");
  add_stretch(other, 0, 10, "done", "A");
  int64_t id = add_stretch(vod, 0, 10, "transcribing", "A");
  finish_stretch(lib, id);
  // Listed by id, the range from 0 to 10 comes before the one from 50 to 60, though it was added
  // later. Finishing therefore gives done stretches new places, and an id of one shouldn't be held
  // across the call.
  EXPECT_EQ(dump("SELECT start, status FROM stretches WHERE vod_id = " + std::to_string(vod) + " ORDER BY id"),
            "0.0|queued|\n0.0|done|\n50.0|done|\n");
  EXPECT_EQ(load_stretch(lib, queued)->status, StretchStatus::Queued);
  EXPECT_EQ(one("SELECT count(*) FROM stretches WHERE vod_id = ?1", other), 1);
  finish_stretch(lib, 9999);  // gone: nothing
}

TEST_F(LibraryTest, CuttingKeepsWhatWasReachedOrDeletes) {
  int64_t vod = add_listed_vod();
  add_stretch(vod, 42.5, 50, "done", "A");
  // Reached equals the start, so there is nothing to keep and the row is deleted.
  int64_t nothing = add_stretch(vod, 10, 100, "paused", "A", 10);
  cut_stretch(lib, nothing);
  EXPECT_FALSE(load_stretch(lib, nothing));
  int64_t some = add_stretch(vod, 10, 100, "paused", "A", 42.5);
  cut_stretch(lib, some);
  // The cut leaves 10 to 42.5, which touches the done stretch from 42.5 to 50 of the same model,
  // so both become one row. Cutting merges just as finishing does.
  EXPECT_EQ(dump(done_rows), "10.0|50.0|A|\n");
}

TEST_F(LibraryTest, StretchAudioMustLieWhereTheLibraryKeepsIt) {
  int64_t vod = add_listed_vod();
  int64_t s = add_stretch(vod, 0, 10, "downloading");
  std::filesystem::path good = stretch_audio_path(folders.storage, vod, s);
  good += ".m4a";
  set_stretch_audio(lib, s, good);
  EXPECT_EQ(text_of("SELECT audio_ext FROM stretches WHERE id = ?1", s), "m4a");
  EXPECT_EQ(load_stretch(lib, s)->audio, good);

  // The right file name in the wrong folder is still refused.
  std::filesystem::path elsewhere = folders.data / good.filename();
  EXPECT_EQ(error_of([&] { set_stretch_audio(lib, s, elsewhere); }),
            path_text(elsewhere) + " isn't where the library keeps it (" + path_text(good) + ")");
  std::filesystem::path bare = stretch_audio_path(folders.storage, vod, s);
  EXPECT_EQ(error_of([&] { set_stretch_audio(lib, s, bare.parent_path() / "noext"); }),
            path_text(bare.parent_path() / "noext") + " has no extension");
  // Neither refused call has changed the stored path.
  EXPECT_EQ(text_of("SELECT audio FROM stretches WHERE id = ?1", s), path_text(good));
  set_stretch_audio(lib, s, std::nullopt);
  EXPECT_EQ(text_of("SELECT audio_ext FROM stretches WHERE id = ?1", s), "NULL");
  // Clearing needs an existing stretch as well; an unknown id is an error here, unlike in
  // finishing.
  EXPECT_EQ(error_of([&] { set_stretch_audio(lib, 999, std::nullopt); }), "Query returned no rows");
}

TEST_F(LibraryTest, InterruptedWorkStartsOver) {
  int64_t vod = add_listed_vod();
  add_stretch(vod, 0, 1, "downloading");
  add_stretch(vod, 1, 2, "transcribing");
  add_stretch(vod, 2, 3, "paused");
  reset_interrupted_stretches(lib);
  // A download goes back to queued and a transcription only back to ready, so its audio isn't
  // fetched again. A paused stretch stays paused.
  EXPECT_EQ(dump("SELECT status FROM stretches ORDER BY id"), "queued|\nready|\npaused|\n");
}

}  // namespace
}  // namespace larkspool
