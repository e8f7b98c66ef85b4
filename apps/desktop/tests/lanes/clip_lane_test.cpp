// The clip lane on a real library with the real ffmpeg (and stand-ins where ffmpeg must
// fail or hang), and the job commands that act on its queue.
#include "apps/desktop/lanes/clip_lane.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

#include "apps/desktop/commands/edits/job_commands.h"
#include "apps/desktop/events/clip_events.h"
#include "apps/desktop/jobs/lane_table.h"
#include "apps/desktop/tests/app_state_fixture.h"
#include "core/clips/leftovers.h"
#include "core/clips/recipe.h"
#include "core/files.h"
#include "core/flicks.h"
#include "core/media/file_run.h"
#include "core/media/probe.h"
#include "core/paths/layout.h"
#include "core/paths/paths.h"
#include "core/process/registry.h"
#include "core/process/tools.h"
#include "core/text.h"
#include "core/thread.h"

namespace larkspool::desktop::testing {
namespace {
namespace fs = std::filesystem;
using namespace std::chrono_literals;

fs::path system_ffmpeg() { return *larkspool::find_on_path("ffmpeg"); }

struct ClipLane : AppStateTest {
  int64_t vod = add_listed_vod({.duration = 20.0});
  int64_t owner = whole_clip(vod);
  std::thread lane;

  ClipLane() {
    state->events = events.sink();
    // The leftovers list is shared by the whole process, so entries from an earlier test are
    // dropped.
    larkspool::leftovers().lock()->entries.clear();
  }
  ~ClipLane() override {
    // The queue must be stopped before the join, or the join would wait on a lane that still waits
    // for work. Tests that never started the lane have nothing to join.
    state->jobs->clips.stop();
    if (lane.joinable()) lane.join();
  }

  void start_lane() { lane = start_clip_lane(*state, lane_row("clips").name); }

  // A 20 s video with sound as the VOD's own file.
  void give_video() {
    fs::path file = dir / "vod.mp4";
    std::string cmd = system_ffmpeg().string() +
                      " -v error -y -f lavfi -i testsrc=size=160x120:rate=25:duration=20 -f lavfi -i sine=duration=20"
                      " -c:v libx264 -pix_fmt yuv420p -c:a aac -shortest '" +
                      file.string() + "'";
    // A failed ASSERT here leaves only this helper, and the test that called it carries on without
    // a video.
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    lib.prepare("UPDATE vods SET source_path = ?2 WHERE id = ?1").bind_all(vod, file.string()).run();
  }

  // A clip on the VOD's bar playing [start, end) seconds, its render waiting.
  int64_t waiting_clip(double start, double end) {
    // Writes the rows directly and queues nothing: the lane finds the clip when it starts, or the
    // test pushes the job itself.
    int64_t clip = add_bar_clip(owner);
    lib.prepare("INSERT INTO items (clip_id, position, kind, vod_id, start, end) VALUES (?1, 0, 'piece', ?2, ?3, ?4)")
        .bind_all(clip, vod, larkspool::flicks_from_seconds(start), larkspool::flicks_from_seconds(end))
        .run();
    lib.prepare("INSERT INTO renders (clip_id, status) VALUES (?1, 'waiting')").bind_all(clip).run();
    return clip;
  }

  std::string status(int64_t clip) { return text_of("SELECT status FROM renders WHERE clip_id = ?1", clip); }
  std::string error(int64_t clip) {
    return text_of("SELECT coalesce(error, '') FROM renders WHERE clip_id = ?1", clip);
  }
  // Waits for the clip's render to leave waiting and cutting.
  bool settles(int64_t clip) {
    // Both "ready" and "error" count as settled, so callers check the status afterwards. It
    // returns at once if the row still shows an earlier result, so a second cut needs the row set
    // back to waiting first.
    return larkspool::poll_until(*larkspool::system_clock(), 120s, 20ms, [&] {
      std::string s = status(clip);
      return s != "waiting" && s != "cutting";
    });
  }
  // Nothing queued and nothing running.
  bool lane_idle() {
    return larkspool::poll_until(*larkspool::system_clock(), 120s, 20ms, [&] {
      // Both conditions are needed, since a job being cut has already left the queue.
      return state->jobs->clips.inspect([](const auto& s) { return s.queue.empty() && !s.current.has_value(); });
    });
  }
  // A stand-in ffmpeg in the tools folder: answers -encoders with `encoders`, and runs `cut`
  // for anything else.
  fs::path tool_ffmpeg(const std::string& encoders, const std::string& cut) {
    fs::path bin = larkspool::tools_folder(folders);
    fs::create_directories(bin);
    fs::path p = bin / "ffmpeg";
    std::string listing = "Encoders:\n ------\n";
    // Names are matched as substrings of `encoders`, so "libx264 aac" lists exactly those two. A
    // name outside these five is never listed.
    for (std::string_view e : {"libx264", "aac", "dnxhd", "prores_ks", "pcm_s16le"})
      if (encoders.find(e) != std::string::npos) listing += " V....D " + std::string(e) + " x\n";
    // The script looks through all its arguments for -encoders and exits after the listing, so
    // `cut` sees only the other runs and can mark, hang or fail without upsetting the encoder
    // check.
    std::ofstream(p) << "#!/bin/sh\nfor a in \"$@\"; do [ \"$a\" = -encoders ] && { printf '" << listing
                     << "'; exit 0; }; done\n"
                     << cut;
    fs::permissions(p, fs::perms(0755));
    return p;
  }
};

TEST_F(ClipLane, AQueuedClipEndsReadyWithItsFileAndPicture) {
  give_video();
  int64_t clip = waiting_clip(10, 12.5);
  start_lane();  // queues what waits
  ASSERT_TRUE(settles(clip));
  EXPECT_EQ(status(clip), "ready") << error(clip);
  fs::path file = text_of("SELECT file_path FROM renders WHERE clip_id = ?1", clip);
  larkspool::MediaProbe p = larkspool::probe_media(system_ffmpeg(), file);
  ASSERT_TRUE(p.duration);
  // The clip runs from 10 to 12.5, so 2.5 s. At 25 frames a second one frame is 0.04 s, so the
  // tolerance lets the cut be one frame off but not two.
  EXPECT_NEAR(*p.duration, 2.5, 0.05);
  EXPECT_EQ(file.extension(), ".mp4");
  EXPECT_TRUE(larkspool::is_within(file, larkspool::clips_folder(folders.storage)));
  // The picture is waited for on its own, because the row can say ready before the picture exists.
  EXPECT_TRUE(larkspool::poll_until(*larkspool::system_clock(), 30s, 20ms,
                                    [&] { return fs::exists(larkspool::clip_thumb_path(folders.storage, clip)); }));
  EXPECT_EQ(text_of("SELECT encoding FROM renders WHERE clip_id = ?1", clip),
            R"({"codec":"h264","quality":"standard"})");
  // The page saw it cutting, then ready with its file.
  ASSERT_TRUE(events.wait_for([&](const std::vector<larkspool::testing::RecordedEvent>& all) {
    return !all.empty() && all.back().name == "clip" && all.back().payload["status"] == "ready";
  }));
  auto sent = events.named("clip");
  EXPECT_EQ(sent.front()["status"], "cutting");
  EXPECT_EQ(sent.back()["file_path"], file.string());
  for (const fs::path& f : fs::directory_iterator(file.parent_path()))
    EXPECT_FALSE(f.filename().string().ends_with(".part")) << f;
  EXPECT_TRUE(larkspool::process_registry().groups().empty());
}

TEST_F(ClipLane, AnFfmpegWithoutTheEncoderGivesTheUsersSentence) {
  give_video();
  // The listing lacks an H.265 encoder while the settings ask for h265. The expected sentence
  // names the format, which a plain failure of the "exit 1" cut could not explain.
  tool_ffmpeg("libx264 aac", "exit 1\n");
  larkspool::write_file_atomic(larkspool::settings_file(folders), R"({"clip_codec":"h265"})");
  int64_t clip = waiting_clip(1, 2);
  start_lane();
  ASSERT_TRUE(settles(clip));
  EXPECT_EQ(status(clip), "error");
  EXPECT_EQ(error(clip), "Larkspool's ffmpeg can't make MP4 H.265. Pick another format in Settings \u203a Encoding.");
}

TEST_F(ClipLane, AListedLeftoverGoesAtTheRetryAfterTheNextCut) {
  give_video();
  // A file that resisted deletion earlier and can go now.
  fs::path left = larkspool::clips_folder(folders.storage) / "5-1.mp4";
  fs::create_directories(left.parent_path());
  std::ofstream(left) << "old render";
  // The list is set to this one entry, made while the file exists. Nothing in the test deletes the
  // file, so its disappearance has to come from the lane's retry.
  larkspool::leftovers().lock()->entries = {*larkspool::leftover_of(left)};
  int64_t clip = waiting_clip(1, 2);
  start_lane();
  ASSERT_TRUE(settles(clip));
  EXPECT_EQ(status(clip), "ready") << error(clip);
  EXPECT_TRUE(larkspool::poll_until(*larkspool::system_clock(), 30s, 20ms, [&] { return !fs::exists(left); }));
  EXPECT_TRUE(larkspool::leftovers().lock()->entries.empty());
}

TEST_F(ClipLane, CancellingTheRunningCutEndsItCanceledWithNoFile) {
  give_video();
  fs::path started = dir / "started";
  // The marker file tells the test that the cut is running. exec puts sleep in the shell's place,
  // so stopping the process stops the sleep too and leaves no child behind.
  tool_ffmpeg("libx264 aac", ": > '" + started.string() + "'\nexec sleep 600\n");
  int64_t clip = waiting_clip(1, 2);
  start_lane();
  // Without this wait the cancel could arrive while the job is still queued, which is a different
  // path from stopping a running ffmpeg.
  ASSERT_TRUE(larkspool::poll_until(*larkspool::system_clock(), 60s, 20ms, [&] { return fs::exists(started); }));
  EXPECT_EQ(status(clip), "cutting");
  EXPECT_EQ(call("cancel_job", {{"kind", "clip"}, {"id", clip}}).body, "null");
  ASSERT_TRUE(settles(clip));
  EXPECT_EQ(status(clip), "error");
  EXPECT_EQ(error(clip), "Canceled");
  EXPECT_TRUE(state->jobs->canceled_clips.lock()->empty());
  for (const fs::path& f : fs::directory_iterator(larkspool::clips_folder(folders.storage)))
    ADD_FAILURE() << "left behind: " << f;
  // Polled, because the row can settle a little before the stopped process leaves the registry.
  EXPECT_TRUE(larkspool::poll_until(*larkspool::system_clock(), 10s, 20ms,
                                    [] { return larkspool::process_registry().groups().empty(); }));
}

// A cut stopped before its file was stored leaves the make number where it was: the next cut
// makes the same file, through a work file of its own, so an ffmpeg of the stopped one that
// still ran could never write into it.
TEST_F(ClipLane, EveryCutWritesAWorkFileOfItsOwn) {
  give_video();
  fs::path parts = dir / "parts", started = dir / "started";
  // The loop leaves `last` holding the final argument, ffmpeg's output path, and logs it for each
  // run. The first run finds no marker, creates it and hangs; every later one finds it and becomes
  // the real ffmpeg.
  tool_ffmpeg("libx264 aac", "for a in \"$@\"; do last=$a; done\necho \"$last\" >> '" + parts.string() + "'\n[ -e '" +
                                 started.string() + "' ] && exec '" + system_ffmpeg().string() + "' \"$@\"\n: > '" +
                                 started.string() + "'\nexec sleep 600\n");
  int64_t clip = waiting_clip(1, 2);
  start_lane();
  ASSERT_TRUE(larkspool::poll_until(*larkspool::system_clock(), 60s, 20ms, [&] { return fs::exists(started); }));
  call("cancel_job", {{"kind", "clip"}, {"id", clip}});
  ASSERT_TRUE(settles(clip));
  // The cancel left the row at "error". Setting it to waiting makes the next settles wait for the
  // new cut, and the job is pushed by hand because a bare change to the row queues nothing.
  lib.prepare("UPDATE renders SET status = 'waiting' WHERE clip_id = ?1").bind_all(clip).run();
  push_job(state->jobs->clips, clip);
  ASSERT_TRUE(settles(clip));
  ASSERT_EQ(status(clip), "ready") << error(clip);
  fs::path file = text_of("SELECT file_path FROM renders WHERE clip_id = ?1", clip);
  // Make number 1 although this is the second cut: the cancelled one stored no file and so used up
  // no number.
  EXPECT_EQ(file, larkspool::clip_render_path(folders.storage, clip, 1, "mp4"));
  std::vector<std::string> written;
  const std::string listed = larkspool::read_file(parts);
  // The script logs other outputs as well, so only work files are counted. The text is kept in
  // `listed` because the lines are views into it, while `written` takes copies.
  for (std::string_view line : larkspool::split_lines(listed))
    if (line.ends_with(".part")) written.emplace_back(line);
  ASSERT_EQ(written.size(), 2u) << listed;
  EXPECT_NE(written[0], written[1]);
  for (const std::string& w : written) {
    EXPECT_EQ(fs::path(w).parent_path(), file.parent_path());
    // A work file sits beside the finished one, under a name made of a dot, the final file name
    // and a further part that differs from cut to cut.
    EXPECT_TRUE(fs::path(w).filename().native().starts_with("." + file.filename().native() + ".")) << w;
    EXPECT_TRUE(larkspool::is_render_work_name(fs::path(w).filename().native())) << w;
  }
}

// A cut that ends after its clip's range changed (and nothing stopped it) is not stored, and
// its file goes: the change queued a cut of its own.
TEST_F(ClipLane, ACutOfARangeThatChangedMeanwhileLeavesNoFile) {
  give_video();
  fs::path started = dir / "started", go = dir / "go";
  // The first cut waits for the change; a later one (of the changed range) fails.
  tool_ffmpeg("libx264 aac", "[ -e '" + started.string() + "' ] && exit 1\n: > '" + started.string() +
                                 "'\nwhile [ ! -e '" + go.string() + "' ]; do sleep 0.05; done\nexec '" +
                                 system_ffmpeg().string() + "' \"$@\"\n");
  int64_t clip = waiting_clip(1, 2);
  start_lane();
  ASSERT_TRUE(larkspool::poll_until(*larkspool::system_clock(), 60s, 20ms, [&] { return fs::exists(started); }));
  // Changes the row directly instead of calling set_clip_range, so nothing stops the running cut
  // and it finishes normally with the old range.
  lib.prepare("UPDATE items SET end = ?2 WHERE clip_id = ?1").bind_all(clip, larkspool::flicks_from_seconds(3)).run();
  std::ofstream(go) << "";
  ASSERT_TRUE(lane_idle());
  // Only the outdated cut could have succeeded, since every run after it exits with 1. "ready"
  // would therefore mean that its file had been stored.
  EXPECT_NE(status(clip), "ready");
  for (const fs::path& f : fs::directory_iterator(larkspool::clips_folder(folders.storage)))
    ADD_FAILURE() << "left behind: " << f;
}

// A clip of a VOD whose removal is under way is not cut.
TEST_F(ClipLane, AClipOfAVodBeingRemovedIsNotCut) {
  give_video();
  state->held_vods.lock()->insert(vod);
  int64_t clip = waiting_clip(1, 2);
  start_lane();
  ASSERT_TRUE(lane_idle());
  // The job leaves the queue but the row stays as it was, neither failed nor cut.
  EXPECT_EQ(status(clip), "waiting");
  std::error_code ec;
  // The clips folder may never have been created. is_empty then reports an error through `ec`,
  // which counts as empty here.
  EXPECT_TRUE(fs::is_empty(larkspool::clips_folder(folders.storage), ec) || ec);
}

TEST_F(ClipLane, AddClipAnswersWaitingAndTheLaneEndsReadyWithTheFileAndItsPicture) {
  give_video();
  start_lane();
  // The lane is already running with nothing to do, so the command itself has to queue the new
  // clip; there is no start to pick it up.
  Answered added = call("add_clip", {{"vodId", vod}, {"start", 10}, {"end", 12.5}, {"shown", true}});
  ASSERT_EQ(added.status, 200) << added.body;
  EXPECT_EQ(added.json()["status"], "waiting");
  int64_t clip = added.json()["id"];
  ASSERT_TRUE(settles(clip));
  EXPECT_EQ(status(clip), "ready") << error(clip);
  fs::path file = text_of("SELECT file_path FROM renders WHERE clip_id = ?1", clip);
  EXPECT_NEAR(*larkspool::probe_media(system_ffmpeg(), file).duration, 2.5, 0.05);
  EXPECT_TRUE(larkspool::poll_until(*larkspool::system_clock(), 30s, 20ms,
                                    [&] { return fs::exists(larkspool::clip_thumb_path(folders.storage, clip)); }));
}

TEST_F(ClipLane, SetClipRangeMidCutStopsItDeletesTheFirstFileAndCutsAgain) {
  give_video();
  start_lane();
  int64_t clip = call("add_clip", {{"vodId", vod}, {"start", 1}, {"end", 3}, {"shown", true}}).json()["id"];
  ASSERT_TRUE(settles(clip));
  ASSERT_EQ(status(clip), "ready") << error(clip);
  fs::path first = text_of("SELECT file_path FROM renders WHERE clip_id = ?1", clip);
  // The next cut hangs until it is stopped; every later run is the real ffmpeg's.
  fs::path started = dir / "started";
  // Put in place only after the first file is made, so that file is a real one. The next run
  // creates the marker and hangs, and the runs after it go to the real ffmpeg.
  tool_ffmpeg("libx264 aac", "[ -e '" + started.string() + "' ] && exec '" + system_ffmpeg().string() +
                                 "' \"$@\"\n: > '" + started.string() + "'\nexec sleep 600\n");
  ASSERT_EQ(call("set_clip_range", {{"id", clip}, {"start", 4}, {"end", 6}}).json()["status"], "waiting");
  ASSERT_TRUE(larkspool::poll_until(*larkspool::system_clock(), 60s, 20ms, [&] { return fs::exists(started); }));
  // The first two ranges, 1 to 3 and 4 to 6, are 2 s long and this one is 2.5 s, so the length
  // probed below shows which range was cut.
  EXPECT_EQ(call("set_clip_range", {{"id", clip}, {"start", 5}, {"end", 7.5}}).json()["status"], "waiting");
  // Waits for "ready" itself, since settles would also return on an error.
  ASSERT_TRUE(larkspool::poll_until(*larkspool::system_clock(), 120s, 20ms, [&] { return status(clip) == "ready"; }))
      << status(clip) << " " << error(clip);
  fs::path second = text_of("SELECT file_path FROM renders WHERE clip_id = ?1", clip);
  EXPECT_NE(second, first);
  EXPECT_NEAR(*larkspool::probe_media(system_ffmpeg(), second).duration, 2.5, 0.05);
  EXPECT_TRUE(larkspool::poll_until(*larkspool::system_clock(), 30s, 20ms, [&] { return !fs::exists(first); }));
  for (const fs::path& f : fs::directory_iterator(second.parent_path()))
    EXPECT_FALSE(f.filename().string().ends_with(".part")) << f;
}

TEST_F(ClipLane, CancellingAChapterOfAClipOfSeveralPiecesMakesItsFileAnew) {
  give_video();
  int64_t clip = waiting_clip(1, 2);
  // A second piece at position 1, so the clip plays 1 to 2 and then 4 to 5: two seconds in all,
  // with the chapter at 0.5 falling in the first piece.
  lib.prepare("INSERT INTO items (clip_id, position, kind, vod_id, start, end) VALUES (?1, 1, 'piece', ?2, ?3, ?4)")
      .bind_all(clip, vod, larkspool::flicks_from_seconds(4), larkspool::flicks_from_seconds(5))
      .run();
  start_lane();
  // Ready with a file made from what the clip holds now; answers that file.
  auto made_current = [&]() -> fs::path {
    EXPECT_TRUE(larkspool::poll_until(*larkspool::system_clock(), 120s, 20ms,
                                      [&] {
                                        return status(clip) == "ready" &&
                                               text_of("SELECT coalesce(made_of, '') FROM renders WHERE clip_id = ?1",
                                                       clip) == larkspool::render_recipe(lib, clip);
                                      }))
        << status(clip) << " " << error(clip);
    return text_of("SELECT coalesce(file_path, '') FROM renders WHERE clip_id = ?1", clip);
  };
  auto chapters = [&](const fs::path& file) {
    std::string out;
    if (FILE* p = ::popen(("ffprobe -v error -show_chapters -of json '" + file.string() + "'").c_str(), "r")) {
      char buf[4096];
      for (size_t n; (n = fread(buf, 1, sizeof buf, p)) > 0;) out.append(buf, n);
      ::pclose(p);
    }
    return larkspool::Json::parse(out)["chapters"].size();
  };
  made_current();
  Answered placed = call("add_edit_mark", {{"editId", clip}, {"time", 0.5}, {"kind", "chapter"}, {"text", "Intro"}});
  ASSERT_EQ(placed.status, 200) << placed.body;
  fs::path with_chapter = made_current();
  ASSERT_EQ(chapters(with_chapter), 1u);

  ASSERT_EQ(call("cancel_mark", {{"id", placed.json()["id"]}}).body, "null");
  fs::path remade = made_current();
  // Removing the chapter has to produce another file, because the one made earlier carries the
  // chapter inside it.
  EXPECT_NE(remade, with_chapter);
  EXPECT_EQ(chapters(remade), 0u);
}

// The job commands on a queue the lane does not take from (it is not started).
TEST_F(ClipLane, ReorderJobsTradesTheNamedJobsAmongTheirPlaces) {
  // Jobs 12, 9 and 4 hold places 0, 2 and 3. Those places are refilled in the order asked, while 7
  // was not named and keeps place 1, which gives 12, 7, 9, 4.
  for (int64_t id : {4, 7, 9, 12}) push_job(state->jobs->clips, id);
  EXPECT_EQ(call("reorder_jobs", {{"ids", {12, 9, 4}}}).body, "null");
  auto queue =
      state->jobs->clips.inspect([](const auto& s) { return std::vector<int64_t>(s.queue.begin(), s.queue.end()); });
  EXPECT_EQ(queue, (std::vector<int64_t>{12, 7, 9, 4}));

  struct Case {
    std::vector<int64_t> queue, ids, after;
  };
  // No ids change nothing, and 99 is skipped because it isn't queued. In the last case both copies
  // of 4 are named, so 7 takes the first place and the two copies follow it.
  for (const Case& c : std::vector<Case>{{{4, 7, 9, 12}, {}, {4, 7, 9, 12}},
                                         {{4, 7}, {99, 7, 4}, {7, 4}},
                                         {{4, 7, 9}, {4, 9}, {4, 7, 9}},
                                         {{4, 7, 4}, {7, 4}, {7, 4, 4}}})
    EXPECT_EQ(reordered_queue(c.queue, c.ids), c.after);
}

TEST_F(ClipLane, CancellingWaitingJobsSettlesTheirRows) {
  int64_t clip = waiting_clip(1, 2);
  // The clip is queued twice with another job between, so the cancel has to remove both copies and
  // leave job 3 alone.
  for (int64_t id : {clip, int64_t(3), clip}) push_job(state->jobs->clips, id);
  // The kind is not looked at: an "edit" cancel takes a clip's job too, every copy of it.
  EXPECT_EQ(call("cancel_job", {{"kind", "edit"}, {"id", clip}}).body, "null");
  EXPECT_FALSE(is_job_queued(state->jobs->clips, clip));
  EXPECT_TRUE(is_job_queued(state->jobs->clips, 3));
  EXPECT_EQ(status(clip), "error");
  EXPECT_EQ(error(clip), "Canceled");
  ASSERT_FALSE(events.named("clip").empty());
  EXPECT_EQ(events.named("clip").back()["error"], "Canceled");

  // A listed edit goes back to waiting.
  lib.prepare("UPDATE renders SET status = 'cutting' WHERE clip_id = ?1").bind_all(owner).run();
  // The row says cutting though the lane isn't running, so the "waiting" checked below can come
  // only from the cancel. Unlike a bar clip, the whole clip gets no "Canceled" error, and its
  // event is named "edit".
  push_job(state->jobs->clips, owner);
  EXPECT_EQ(call("cancel_job", {{"kind", "edit"}, {"id", owner}}).body, "null");
  EXPECT_EQ(status(owner), "waiting");
  ASSERT_FALSE(events.named("edit").empty());
  EXPECT_EQ(events.named("edit").back()["id"], owner);

  // Cancelling a job that isn't there still answers null. A kind outside the known ones is refused
  // while the arguments are read.
  EXPECT_EQ(call("cancel_job", {{"kind", "receive"}, {"id", 77}}).body, "null");
  Answered refused = call("cancel_job", {{"kind", "render"}, {"id", 1}});
  EXPECT_NE(refused.status, 200);
  EXPECT_NE(refused.body.find("unknown variant `render`"), std::string::npos) << refused.body;
}

TEST(ClipProgress, ReportsWithin250msOfTheLastAreDropped) {
  auto clock = std::make_shared<larkspool::ManualClock>();
  larkspool::testing::RecordedEvents sent;
  auto jobs = std::make_shared<Jobs>();
  ProgressReports progress(sent.sink(), jobs, clock, 7, clip_progress_event);
  // The time of creation counts as the last report, so 0.1 at 100 ms is dropped. 0.2 at 300 ms is
  // sent, which shows that a dropped report doesn't restart the interval. 1.0 at 420 ms comes only
  // 120 ms later and is dropped, even though it is the final value.
  clock->advance(100ms);
  progress.report(0.1);
  clock->advance(200ms);
  progress.report(0.2);
  clock->advance(120ms);
  progress.report(1.0);
  auto payloads = sent.named("clip-progress");
  ASSERT_EQ(payloads.size(), 1u);
  EXPECT_EQ(larkspool::write_json(payloads[0]), R"({"id":7,"progress":0.2})");
  auto slot = *jobs->slots[clip_slot].lock();
  ASSERT_TRUE(slot);
  // A dropped report leaves the slot alone too, so the slot and the last event sent agree.
  EXPECT_EQ(slot->progress, 0.2);
}

}  // namespace
}  // namespace larkspool::desktop::testing
