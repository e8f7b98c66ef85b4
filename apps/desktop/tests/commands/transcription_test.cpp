/*
 * Drives the transcription commands against a library database and checks what they leave behind.
 * A test puts stretch rows into chosen states, calls a command to queue, cancel, pause, resume,
 * retry, redo or read, then compares the rows, the number of "vod" events and whether the threads
 * were woken. No audio is transcribed here: a stretch in work is just a row, and add_run gives it
 * a run whose stop reason and cancel flag the command can reach. The distinction between rows with
 * and without such a run decides who may change them.
 */
#include <cmath>
#include <fstream>
#include <limits>

#include <gtest/gtest.h>

#include "apps/desktop/commands/transcription/transcription.h"
#include "apps/desktop/tests/app_state_fixture.h"
#include "core/paths/paths.h"

using namespace larkspool::desktop;
using larkspool::Json;
using larkspool::StopReason;
using larkspool::testing::error_of;
namespace fs = std::filesystem;

namespace {

// The VOD is 3600 seconds long, the bound the range checks and the retry plans below are worked
// out against.
struct Transcription : larkspool::desktop::testing::AppStateTest {
  larkspool::EventSink sink = events.sink();
  int64_t vod = add_listed_vod({.duration = 3600.0});

  // A default argument can't name the member vod, so an absent "on" stands for it.
  Json queue(double start, std::optional<double> end = std::nullopt, std::optional<int64_t> on = std::nullopt) {
    return queue_stretch(*state, sink, on.value_or(vod), start, end);
  }
  // id|start|end|status|progress|reached|error of the VOD's stretches by start.
  std::string stretches() {
    // A null reads as ~ and each row ends in a newline. The id isn't part of the text; it settles
    // the order of stretches with the same start.
    return rows("SELECT start, end, status, progress, reached, error FROM stretches WHERE vod_id = " +
                std::to_string(vod) + " ORDER BY start, id");
  }
  void touch(const fs::path& p) {
    fs::create_directories(p.parent_path());
    std::ofstream(p) << "audio";
  }
};

}  // namespace

TEST_F(Transcription, AStretchIsQueuedAnnouncedAndTheThreadsWoken) {
  Json s = queue(0);
  // Comparing the written text also fixes the order of the keys and that times are written as 0.0,
  // not 0. A null end means up to the end of the VOD.
  EXPECT_EQ(
      larkspool::write_json(s),
      R"({"id":)" + std::to_string(s["id"].get<int64_t>()) + R"(,"vod_id":)" + std::to_string(vod) +
          R"(,"start":0.0,"end":null,"status":"queued","progress":0.0,"reached":null,"error":null,"model":null})");
  EXPECT_EQ(vod_events(), 1u);
  EXPECT_EQ(events.named("vod")[0]["id"], vod);
  EXPECT_TRUE(both_woken());
}

TEST_F(Transcription, AnActiveStretchStandsForItsRangeOthersDoNot) {
  for (const char* status : {"queued", "downloading", "ready", "transcribing", "done", "paused", "error"}) {
    // Each round starts empty, so the UPDATE below needs no WHERE: it meets just the first
    // stretch.
    lib.exec("DELETE FROM stretches");
    int64_t first = queue(10, 20)["id"];
    lib.prepare("UPDATE stretches SET status = ?1").bind_all(std::string(status)).run();
    int64_t second = queue(10, 20)["id"];
    bool active = std::string(status) == "queued" || std::string(status) == "downloading" ||
                  std::string(status) == "ready" || std::string(status) == "transcribing";
    // While the first stretch is still to be worked on, asking for the same range gives back its
    // id and adds no row. After done, paused or error the same request makes a second row.
    EXPECT_EQ(first == second, active) << status;
    EXPECT_EQ(one("SELECT count(*) FROM stretches"), active ? 1 : 2) << status;
  }
}

TEST_F(Transcription, RangesAreCheckedInOrderAndARefusalChangesNothing) {
  int64_t unknown_length = add_listed_vod({.duration = std::nullopt});
  // This VOD has a row but isn't listed, and it is answered like one that doesn't exist.
  int64_t unlisted = add_vod();
  double nan = std::nan("");
  struct Case {
    double start;
    std::optional<double> end;
    int64_t on;
    std::string answer;  // "" when accepted
  };
  // The order of the checks shows where two faults meet: -1 on VOD 999 is "gone" before it is
  // "empty", and 5000 to 4000 is "empty" before it is "past the end". A start equal to the
  // duration is already too late, while 3599.999 passes. NaN compares false with everything, so a
  // check that merely looks for start < 0 would let it in. Without a known duration nothing is
  // past the end.
  std::vector<Case> cases = {
      {3600, std::nullopt, vod, "That stretch is past the end of the VOD."},
      {3599.999, std::nullopt, vod, ""},
      {50, 50.0, vod, "That stretch is empty."},
      {-1, std::nullopt, vod, "That stretch is empty."},
      {-0.0, std::nullopt, vod, ""},
      {nan, std::nullopt, vod, "That stretch is empty."},
      {100, 50.0, vod, "That stretch is empty."},
      {5000, 4000.0, vod, "That stretch is empty."},
      {10, std::numeric_limits<double>::infinity(), vod, "That stretch is empty."},
      {10, 1e9, vod, ""},  // an end past the duration is kept as it is
      {1e7, std::nullopt, unknown_length, ""},
      {0, std::nullopt, unlisted, "That VOD is gone."},
      {-1, std::nullopt, 999, "That VOD is gone."},
  };
  for (const auto& c : cases) {
    // The accepted ranges must all differ, because an equal active stretch would be handed back
    // and the count wouldn't grow.
    int64_t before = one("SELECT count(*) FROM stretches");
    std::string got = error_of([&] { queue(c.start, c.end, c.on); });
    EXPECT_EQ(got, c.answer.empty() ? "(no error)" : c.answer) << c.start;
    EXPECT_EQ(one("SELECT count(*) FROM stretches"), before + (c.answer.empty() ? 1 : 0)) << c.start;
  }
  EXPECT_EQ(text_of("SELECT end FROM stretches WHERE start = 10 AND vod_id = ?1", vod), "1000000000.0");
}

TEST_F(Transcription, CancellingAStretchNoThreadHoldsDropsItAtOnce) {
  int64_t queued = add_stretch(vod, 0, 100, "queued");
  // This stretch is open-ended and has been transcribed up to second 300, which is the part a
  // cancel has to keep.
  int64_t reached = add_stretch(vod, 0, std::nullopt, "transcribing", std::nullopt, 300.0);
  int64_t done = add_stretch(vod, 500, 600, "done");
  cancel_stretch(*state, sink, done);
  // Cancelling the finished stretch alters no row; add_stretch gave them all the progress of 0.25
  // seen here.
  EXPECT_EQ(stretches(), "0.0|100.0|queued|0.25|~|~\n0.0|~|transcribing|0.25|300.0|~\n500.0|600.0|done|0.25|~|~\n");
  cancel_stretch(*state, sink, queued);
  cancel_stretch(*state, sink, reached);
  // The queued stretch had nothing to keep and is gone. The other one ends at the 300 it had
  // reached and counts as done. The finished row at 500 reads 1.0 from now on too.
  EXPECT_EQ(stretches(), "0.0|300.0|done|1.0|~|~\n500.0|600.0|done|1.0|~|~\n");
  // One event for each of the three calls, the one on the finished stretch included.
  EXPECT_EQ(vod_events(), 3u);
  cancel_stretch(*state, sink, 12345);  // unknown: nothing, not even an event
  EXPECT_EQ(vod_events(), 3u);
}

TEST_F(Transcription, AStretchARunHoldsIsLeftToItsThread) {
  int64_t s = add_stretch(vod, 0, std::nullopt, "transcribing", std::nullopt, 300.0);
  larkspool::WorkerRun run = add_run(s, vod);
  // With a run attached, the command just raises the flag and leaves the reason. The row still
  // says transcribing afterwards, because its ending belongs to the thread that holds it.
  cancel_stretch(*state, sink, s);
  EXPECT_TRUE(larkspool::is_set(run.cancel));
  EXPECT_EQ(*run.control->lock(), StopReason::Cancel);
  EXPECT_EQ(text_of("SELECT status FROM stretches WHERE id = ?1", s), "transcribing");
}

TEST_F(Transcription, PausingHoldsWaitingWorkAndStopsRunsWithPause) {
  int64_t queued = add_stretch(vod, 0, 100, "queued");
  int64_t ready = add_stretch(vod, 100, 200, "ready");
  int64_t failed = add_stretch(vod, 200, 300, "error", std::nullopt, std::nullopt, "it broke");
  int64_t running = add_stretch(vod, 300, 400, "transcribing");
  int64_t downloading = add_stretch(vod, 400, 500, "downloading");  // no run: left alone
  larkspool::WorkerRun run = add_run(running, vod);
  pause_vod(*state, sink, vod);
  // Only the two waiting stretches turn to paused. The failed one keeps its error, and the running
  // one keeps its status although its run has been told to stop.
  EXPECT_EQ(stretches(),
            "0.0|100.0|paused|0.25|~|~\n100.0|200.0|paused|0.25|~|~\n200.0|300.0|error|0.25|~|it broke\n"
            "300.0|400.0|transcribing|0.25|~|~\n400.0|500.0|downloading|0.25|~|~\n");
  EXPECT_EQ(*run.control->lock(), StopReason::Pause);
  EXPECT_TRUE(larkspool::is_set(run.cancel));
  // A cancel after the pause wins; a pause after a cancel changes nothing.
  cancel_vod(*state, sink, vod);
  EXPECT_EQ(*run.control->lock(), StopReason::Cancel);
  pause_vod(*state, sink, vod);
  EXPECT_EQ(*run.control->lock(), StopReason::Cancel);
  (void)queued, (void)ready, (void)failed, (void)downloading;
}

TEST_F(Transcription, CancellingAVodStopsItsRunsAndDropsTheRest) {
  int64_t running = add_stretch(vod, 0, 100, "transcribing");
  add_stretch(vod, 100, 200, "queued");
  add_stretch(vod, 200, 300, "error", std::nullopt, 250.0);
  add_stretch(vod, 300, 400, "done");
  larkspool::WorkerRun run = add_run(running, vod);
  cancel_vod(*state, sink, vod);
  EXPECT_EQ(*run.control->lock(), StopReason::Cancel);
  // The failed stretch had reached 250, so 200 to 250 survives as done, while the queued one had
  // reached nothing and disappears. The row with a run is unchanged.
  EXPECT_EQ(stretches(), "0.0|100.0|transcribing|0.25|~|~\n200.0|250.0|done|1.0|~|~\n300.0|400.0|done|1.0|~|~\n");
  // The event is sent once for the VOD, however many of its stretches changed.
  EXPECT_EQ(vod_events(), 1u);
  cancel_vod(*state, sink, 999);  // no such VOD: no event
  pause_vod(*state, sink, 999);
  EXPECT_EQ(vod_events(), 1u);
}

TEST_F(Transcription, RetryPlansWhatNoDoneStretchCovers) {
  struct Case {
    std::vector<std::pair<double, std::optional<double>>> done;
    std::string queued;
  };
  // Gaps between done stretches are queued, but not slivers: 0.4 seconds between 100 and 100.4 is
  // ignored, 0.6 seconds up to 100.6 is not, and neither is the 0.4 missing after 3599.6 made up
  // for. A gap at the tail is queued with an open end instead of 3600, and a done stretch with an
  // open end covers everything after it.
  std::vector<Case> cases = {
      {{}, "0.0|~\n"},
      {{{0, 100}, {200, 3600}}, "100.0|200.0\n"},
      {{{0, 100}, {100.4, 3600}}, ""},
      {{{0, 100}, {100.6, 3599.6}}, "100.0|100.6\n"},
      {{{0, std::nullopt}}, ""},
      {{{50, 100}}, "0.0|50.0\n100.0|~\n"},
  };
  for (const auto& c : cases) {
    // The rows of the case before would otherwise cover or fill gaps in this one.
    lib.exec("DELETE FROM stretches");
    for (auto [a, b] : c.done) add_stretch(vod, a, b, "done");
    retry_vod(*state, sink, vod);
    EXPECT_EQ(rows("SELECT start, end FROM stretches WHERE status = 'queued' ORDER BY start"), c.queued)
        << c.done.size();
  }
}

TEST_F(Transcription, ResumeAndRetryRequeueReadyWhenTheAudioIsAtHand) {
  int64_t kept_audio = add_stretch(vod, 0, 100, "paused");
  int64_t no_audio = add_stretch(vod, 100, 200, "paused");
  int64_t failed = add_stretch(vod, 200, 300, "error", std::nullopt, std::nullopt, "it broke");
  // Both paused rows claim to have audio, but a file is written for the first one alone, so it is
  // the file on disk that decides between ready and queued.
  lib.prepare("UPDATE stretches SET audio_ext = 'm4a' WHERE id IN (?1, ?2)").bind_all(kept_audio, no_audio).run();
  touch(larkspool::stretch_audio_path(folders.storage, vod, kept_audio).string() + ".m4a");

  resume_vod(*state, sink, vod);
  EXPECT_EQ(stretches(), "0.0|100.0|ready|0.25|~|~\n100.0|200.0|queued|0.25|~|~\n200.0|300.0|error|0.25|~|it broke\n");
  EXPECT_TRUE(both_woken());
  EXPECT_EQ(vod_events(), 1u);

  resume_vod(*state, sink, vod);  // nothing paused: no change, no event, no wake
  EXPECT_EQ(vod_events(), 1u);
  // Asking in the step before also reset the wake flags, so a true here would have to come from
  // the second resume.
  EXPECT_FALSE(both_woken());

  retry_vod(*state, sink, vod);
  // The failed stretch keeps its row and id; its error is cleared and its progress starts from 0
  // again.
  EXPECT_EQ(
      text_of("SELECT status || '|' || progress || '|' || coalesce(error, '~') FROM stretches WHERE id = ?1", failed),
      "queued|0.0|~");

  // The VOD's own audio makes every requeued stretch ready.
  lib.prepare("UPDATE stretches SET status = 'error' WHERE id = ?1").bind_all(failed).run();
  lib.prepare("UPDATE vods SET audio_ext = 'wav' WHERE id = ?1").bind_all(vod).run();
  touch(larkspool::work_file_path(folders.storage, vod, "wav"));
  retry_vod(*state, sink, vod);
  EXPECT_EQ(text_of("SELECT status FROM stretches WHERE id = ?1", failed), "ready");
}

TEST_F(Transcription, OnlyFinishedVodsAreTranscribedAgain) {
  int64_t paused = add_stretch(vod, 0, 100, "paused");
  EXPECT_EQ(error_of([&] { retranscribe_vod(*state, sink, vod, false); }),
            "Only finished VODs can be transcribed again.");
  // An unknown VOD gets this sentence too, not the "gone" one that queueing gives.
  EXPECT_EQ(error_of([&] { retranscribe_vod(*state, sink, 999, false); }),
            "Only finished VODs can be transcribed again.");

  // The paused row becomes a finished one of the model that the last argument's true compares
  // with; it alone should be left as it is.
  lib.prepare("UPDATE stretches SET status = 'done', model = 'parakeet-tdt-0.6b-v3-int8wo' WHERE id = ?1")
      .bind_all(paused)
      .run();
  add_stretch(vod, 100, 200, "done", "old-model");
  add_stretch(vod, 200, 300, "done");
  add_stretch(vod, 300, 400, "error", std::nullopt, std::nullopt, "it broke");
  lib.prepare("UPDATE vods SET note = 'ran on the processor' WHERE id = ?1").bind_all(vod).run();
  retranscribe_vod(*state, sink, vod, true);
  // With true, the stretches by another model or with none recorded are queued again over their
  // own ranges. The failed stretch doesn't stand in the way and has no row left outside done.
  EXPECT_EQ(rows("SELECT start, end, status FROM stretches WHERE status <> 'done' ORDER BY start"),
            "100.0|200.0|queued\n200.0|300.0|queued\n");
  EXPECT_EQ(text_of("SELECT note FROM vods WHERE id = ?1", vod), "NULL");
  EXPECT_TRUE(both_woken());

  lib.exec("DELETE FROM stretches WHERE status <> 'done'");
  add_stretch(vod, 300, 400, "error");
  retranscribe_vod(*state, sink, vod, false);
  // With false the model doesn't matter: one open-ended stretch over the whole VOD takes the place
  // of the failed row.
  EXPECT_EQ(rows("SELECT start, end, status FROM stretches WHERE status <> 'done' ORDER BY start"), "0.0|~|queued\n");
}

TEST_F(Transcription, CurrentTranscriptsAreNotRedoneButTheVodIsAnnounced) {
  add_stretch(vod, 0, std::nullopt, "done", "parakeet-tdt-0.6b-v3-int8wo");
  retranscribe_vod(*state, sink, vod, true);
  EXPECT_EQ(one("SELECT count(*) FROM stretches WHERE status <> 'done'"), 0);
  EXPECT_EQ(vod_events(), 1u);
  // Unlike a resume with nothing paused, this call wakes the threads and sends its event even
  // though no stretch was queued.
  EXPECT_TRUE(both_woken());
}

TEST_F(Transcription, ReadsAnswerStretchesLinesAndCaptions) {
  add_stretch(vod, 100, 200, "done");
  add_stretch(vod, 0, 50, "paused");
  add_stretch(vod, 0, 10, "error");
  Json listed = cmd_transcript_stretches(*state, vod);
  ASSERT_EQ(listed.size(), 3u);
  // Two stretches start at 0, and the one added first is listed first.
  EXPECT_EQ(listed[0]["status"], "paused");
  EXPECT_EQ(listed[1]["status"], "error");
  EXPECT_EQ(listed[2]["status"], "done");

  add_segment(vod, 59.5, 61, "before");
  add_segment(vod, 60, 62, "first", "[]", "Ann");
  add_segment(vod, 119.9, 121, "last");
  add_segment(vod, 120, 122, "after");
  // A line belongs to the window by its start, from 60 inclusive to 120 exclusive. The line from
  // 59.5 to 61 reaches in but is left out, and the one starting at 119.9 is in although it ends at
  // 121. The speaker key is left out when there is none.
  EXPECT_EQ(larkspool::write_json(cmd_transcript(*state, vod, 60.0, 120.0)),
            R"([{"start":60.0,"end":62.0,"text":"first","speaker":"Ann"},{"start":119.9,"end":121.0,"text":"last"}])");
  // All four lines come back, even the one at 120: an end without a start sets no window.
  EXPECT_EQ(cmd_transcript(*state, vod, std::nullopt, 120.0).size(), 4u);
  EXPECT_EQ(cmd_transcript(*state, 999, std::nullopt, std::nullopt), Json::array());

  lib.exec("DELETE FROM segments");
  add_timed_segment(vod, 0, 3, "Well, yes. Then", {{"Well,", 0, 0.5}, {"yes.", 0.6, 1.0}, {"Then", 2.5, 3.0}});
  // A caption ends with its sentence and stays 0.6 seconds after its last word: 1.0 becomes 1.6
  // and 3.0 becomes 3.6, which is past the segment's own end at 3.
  EXPECT_EQ(larkspool::write_json(cmd_captions(*state, vod)),
            R"([{"start":0.0,"end":1.6,"text":"Well, yes."},{"start":2.5,"end":3.6,"text":"Then"}])");
  EXPECT_EQ(cmd_captions(*state, 999), Json::array());
}
