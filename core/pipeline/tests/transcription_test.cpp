/*
 * Drives the download and transcription loops over a test library and checks the rows, files,
 * events and log text they leave. Most tests put stretches in the database by hand and run one
 * role's loop to idle on their own thread, so they decide in which order downloading and
 * transcribing happen. Two derived fixtures also start a loop with std::async and hold a child
 * process partway, so that a stop or an erase can reach it. Loops and tests meet in `runs`, whose
 * lock guards the hold flag and the list of runs in progress.
 */
#include "core/pipeline/transcription.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <signal.h>
#include <sys/resource.h>

#include <algorithm>
#include <future>

#include "core/db/open.h"
#include "core/files.h"
#include "core/media/peaks.h"
#include "core/pipeline/stretches.h"
#include "core/pipeline/tests/pipeline_test_util.h"
#include "core/search/search.h"
#include "tests/support/library.h"
#include "tests/support/scoped_env.h"

namespace larkspool {
namespace {

// The peaks decode runs at a lowered priority: on a busy machine it waits behind every other
// process, so waiting for it gets a longer limit than other children.
template <class Done>
bool peaks_eventually(Done&& done) {
  return poll_until(*system_clock(), std::chrono::minutes(3), std::chrono::milliseconds(10), std::forward<Done>(done));
}

using namespace std::chrono_literals;
using testing::eventually;
using testing::write_text;
using worker::testing::make_speech;
using worker::testing::run_ffmpeg;

// Also the model's folder name under storage/models. A done row carries this id even when the card
// began the stretch and the processor finished it.
constexpr const char* cpu_model_id = "parakeet-tdt-0.6b-v3-int8wo";

// Gives each test a tiny model, a short speech file and a run state with the hold already cleared,
// so a loop called directly takes work at once. Tests that need a scripted worker replace
// `rec.env.find_program` before they start a loop.
class TranscriptionTest : public testing::LibraryTest {
protected:
  fs::path speech = dir / "speech.wav";  // 3.05 s, so its peaks are 31 bytes
  testing::RecordingEnv rec{testing::real_worker_folder()};
  std::shared_ptr<WorkerRuns> runs = std::make_shared<WorkerRuns>();

  void SetUp() override {
    testing::lay_in_tiny_model(folders.storage);
    make_speech(dir / "raw.wav", "la la do mi");
    // apad fills up with silence and -t cuts, so the file lasts 3.05 s however long the generated
    // speech is. The peaks size checked later depends on that length.
    run_ffmpeg({"-i", (dir / "raw.wav").string(), "-ar", "16000", "-ac", "1", "-af", "apad=whole_dur=3.05", "-t",
                "3.05", speech.string()});
    runs->lock()->held = false;
  }

  // A VOD added from a local file.
  int64_t local_vod(const fs::path& file, double duration = 3.05) {
    // The duration goes into the row and need not match the file. Tests with a fake worker claim
    // 100 or 900 s for the 3.05 s speech to get round fractions and long ranges.
    int64_t vod = add_listed_vod({.duration = duration});
    lib.prepare("UPDATE vods SET platform = 'local', source_path = ?2 WHERE id = ?1")
        .bind_all(vod, file.string())
        .run();
    return vod;
  }

  // The thread's loop with a wake-up channel nobody else holds: it works until a pass finds
  // nothing, then returns.
  void run_until_idle(TranscriptionRole role) {
    // Dropping the sole sender closes the channel, so the wait that follows an idle pass ends the
    // loop instead of blocking the test.
    auto [unused, wakes] = channel<Wake>();
    unused.reset();
    // `ignored` stays in scope until the loop has returned, so a wake-up for the other role still
    // has a receiver, though nobody reads it.
    auto [other, ignored] = channel<Wake>();
    // The loop gets a library connection of its own, because some tests query `lib` on their
    // thread while the loop runs on another.
    TranscriptionThread t{role, rec.env, open_library(folders), runs, std::move(wakes), std::move(other)};
    transcription_worker_loop(t);
  }

  // The setting asks for the card, the add-on is installed with a whole model (of zeros), and a
  // stand-in nvidia-smi waits in dir/tools for the test to put it on PATH.
  void ask_for_the_card() {
    write_text(folders.data / "settings.json", "{\"device\":\"gpu\"}");
    fs::create_directories(folders.storage / "gpu");
    write_text(folders.storage / "gpu" / "installed", "2");
    fs::path model = gpu_model_folder(folders.storage);
    fs::create_directories(model);
    for (const ModelFile& f : gpu_model.files) {
      write_text(model / f.name, "");
      // Truncating an empty file upwards fills it with zeros to the listed size without writing
      // the data. A failed ASSERT leaves just this helper, so callers wrap it in
      // ASSERT_NO_FATAL_FAILURE to stop the test as well.
      ASSERT_EQ(::truncate((model / f.name).c_str(), off_t(f.size)), 0);
    }
    fs::create_directories(dir / "tools");
    fs::create_symlink(fs::path(LARKSPOOL_SOURCE_DIR) / "tests/support/fake-nvidia-smi", dir / "tools" / "nvidia-smi");
  }

  std::string status_of(int64_t stretch) { return text_of("SELECT status FROM stretches WHERE id = ?1", stretch); }
  // In the dumped text each column ends with "|", each row with a newline, and a NULL shows as
  // "~". A finished stretch without an end therefore reads "0.0|~|model|".
  std::string done_rows() {
    return dump("SELECT start, end, model FROM stretches WHERE status = 'done' ORDER BY start");
  }
};

// The full path with both threads running: a stretch left as "downloading" has to be picked up
// again, transcribed, made searchable and reported.
TEST_F(TranscriptionTest, ALocalFileIsTranscribedByBothThreads) {
  int64_t vod = local_vod(speech);
  // The run has to clear this note, as the processor plan brings none. The query below expects
  // "none" in its place.
  set_vod_note(lib, vod, std::string("old note"));
  add_stretch(vod, 0, std::nullopt, "downloading");  // left so by the program's last run
  // `runs` isn't passed here, so the hold cleared in SetUp doesn't apply to these threads and they
  // need their own release.
  TranscriptionThreads threads = start_transcription_threads(folders, rec.env);
  release_worker_hold(threads);
  ASSERT_TRUE(eventually([&] { return done_rows() == "0.0|~|" + std::string(cpu_model_id) + "|\n"; }));

  // Peaks are decoded apart from the transcription and may come after the stretch is done, so they
  // get a wait of their own.
  ASSERT_TRUE(peaks_eventually([&] { return fs::exists(peaks_file_path(folders.storage / "peaks", vod)); }));
  EXPECT_EQ(read_peaks_file(folders.storage / "peaks", vod).size(), 31u);
  ASSERT_GT(one("SELECT count(*) FROM segments WHERE vod_id = ?1", vod), 0);
  // The word to search for is read from the transcript, so the test doesn't depend on what the
  // tiny model makes of the speech.
  std::string word = text_of("SELECT json_extract(words, '$[0].text') FROM segments WHERE vod_id = ?1", vod);
  SearchResults found = search_library(lib, word, {});
  ASSERT_FALSE(found.hits.empty()) << word;
  EXPECT_EQ(found.hits[0].vod_id, vod);
  EXPECT_EQ(text_of("SELECT coalesce(note, 'none') || ' ' || coalesce(audio_ext, 'none') FROM vods WHERE id = ?1", vod),
            "none none");

  // The last progress is done, and the VOD's record follows it.
  ASSERT_TRUE(rec.events->wait_for([&](const std::vector<testing::RecordedEvent>& all) {
    // Searching from the back finds the newest progress event. It must not be the newest event of
    // all, because a "vod" event has to come after it. In the payload, index 2 is the status and
    // index 3 the fraction.
    auto last = std::find_if(all.rbegin(), all.rend(), [](auto& e) { return e.name == "vod-progress"; });
    return last != all.rend() && last != all.rbegin() && last->payload[2] == "done" && all.back().name == "vod";
  }));
  EXPECT_EQ(rec.events->named("vod-progress").back()[3], 1.0);
}

TEST_F(TranscriptionTest, NothingIsTakenWhileHeldOrWithAModelFileAByteShort) {
  int64_t vod = local_vod(speech);
  int64_t queued = add_stretch(vod, 0, std::nullopt, "queued");
  // The same queued stretch is tried twice, so the hold is the one thing that differs between
  // staying "queued" and becoming "ready".
  runs->lock()->held = true;
  run_until_idle(TranscriptionRole::Download);
  EXPECT_EQ(status_of(queued), "queued");

  runs->lock()->held = false;
  run_until_idle(TranscriptionRole::Download);
  EXPECT_EQ(status_of(queued), "ready");
  fs::path tokens = folders.storage / "models" / cpu_model_id / "tokens.txt";
  // One byte less is enough for the model to count as incomplete. The stretch then stays "ready"
  // rather than failing, so it can still be taken once the model is whole.
  ASSERT_EQ(::truncate(tokens.c_str(), off_t(fs::file_size(tokens) - 1)), 0);
  run_until_idle(TranscriptionRole::Transcribe);
  EXPECT_EQ(status_of(queued), "ready");
  EXPECT_TRUE(rec.events->named("vod-progress").empty());
}

// One stretch is ready from the start. Making the second ready brings the count to two, so the
// third stays queued although the loop ran until it found nothing more to do.
TEST_F(TranscriptionTest, TheDownloadWorksAtMostTwoReadyStretchesAhead) {
  int64_t vod = local_vod(speech);
  add_stretch(vod, 0, 1, "ready");
  int64_t second = add_stretch(vod, 1, 2, "queued");
  int64_t third = add_stretch(vod, 2, 3, "queued");
  run_until_idle(TranscriptionRole::Download);
  EXPECT_EQ(status_of(second), "ready");
  EXPECT_EQ(status_of(third), "queued");
}

// The download accepts the file, and the transcribe pass finds video but no audio stream. The row
// still gets the model id although no worker ran.
TEST_F(TranscriptionTest, AVideoWithoutSoundIsDoneWithNoSegments) {
  fs::path video = dir / "pictures.mkv";
  run_ffmpeg({"-f", "lavfi", "-i", "testsrc=duration=1:size=64x48:rate=5", "-c:v", "mpeg4", video.string()});
  int64_t vod = local_vod(video, 1);
  add_stretch(vod, 0, std::nullopt, "queued");
  run_until_idle(TranscriptionRole::Download);
  run_until_idle(TranscriptionRole::Transcribe);
  EXPECT_EQ(done_rows(), "0.0|~|" + std::string(cpu_model_id) + "|\n");
  EXPECT_EQ(one("SELECT count(*) FROM segments"), 0);
}

TEST_F(TranscriptionTest, AMovedFileFailsTheStretchAndLostAudioIsFetchedAgain) {
  // The file never exists. The row is marked ready by hand, so the transcribe pass is the first to
  // miss the audio; it puts the stretch back to "queued", and the download pass then turns that
  // into the error the user reads.
  int64_t vod = local_vod(dir / "moved.wav");
  int64_t ready = add_stretch(vod, 0, std::nullopt, "ready");
  run_until_idle(TranscriptionRole::Transcribe);
  EXPECT_EQ(status_of(ready), "queued");
  run_until_idle(TranscriptionRole::Download);
  EXPECT_EQ(text_of("SELECT status || ': ' || error FROM stretches WHERE id = ?1", ready),
            "error: The file is no longer at " + display_path(dir / "moved.wav") + ".");
}

TEST_F(TranscriptionTest, WithoutTheDownloaderOnlyVodsWithTheirOwnFilesAreTaken) {
  int64_t online = add_stretch(add_listed_vod(), 0, std::nullopt, "queued");
  int64_t local = add_stretch(local_vod(speech), 0, std::nullopt, "queued");
  // The narrowed PATH keeps out a downloader installed in some other folder. The online stretch is
  // passed over without an error and doesn't block the local one queued after it.
  testing::ScopedEnv path("PATH", "/usr/bin:/bin");
  run_until_idle(TranscriptionRole::Download);
  EXPECT_EQ(status_of(online), "queued");
  EXPECT_EQ(status_of(local), "ready");
}

TEST_F(TranscriptionTest, OnlyWordsOfAKnownModelAreResumed) {
  fs::path programs = dir / "programs";
  fs::path worker = testing::fake_worker(programs);
  rec.env.find_program = testing::programs_in(programs);
  int64_t vod = local_vod(speech, 100);
  // Each case pairs the model noted on a stretch that reached 40 s with the start the worker must
  // be given: 40.000 when the words can be kept, 0.000 when they must be made anew. The "imported"
  // mark counts as known.
  const std::pair<std::optional<std::string>, std::string> cases[] = {{"imported", "40.000"},
                                                                      {"parakeet-tdt-0.6b-v3-fp16", "40.000"},
                                                                      {cpu_model_id, "40.000"},
                                                                      {"whisper", "0.000"},
                                                                      {std::nullopt, "0.000"}};
  for (const auto& [model, start] : cases) {
    add_stretch(vod, 0, 100, "ready", model, 40);
    run_until_idle(TranscriptionRole::Transcribe);
    // The fake worker notes its arguments one per line, which is why the option and its value are
    // joined by a newline.
    EXPECT_NE(testing::read_text(worker.string() + ".args").find("--start\n" + start + "\n"), std::string::npos)
        << model.value_or("no model");
    EXPECT_EQ(done_rows(), "0.0|100.0|" + std::string(cpu_model_id) + "|\n");
    // Without this, the next case's dump would show two done rows.
    lib.exec("DELETE FROM stretches");
  }
}

// A fake processor worker that gives one line and then hangs until it is stopped.
class StoppedRunTest : public TranscriptionTest {
protected:
  fs::path programs = dir / "programs";
  fs::path worker = testing::fake_worker(programs);
  int64_t vod = 0, stretch = 0;
  // Declared last, so it is destroyed first: a future from std::async waits for its task, which
  // still uses the other members.
  std::future<void> loop;

  void SetUp() override {
    TranscriptionTest::SetUp();
    rec.env.find_program = testing::programs_in(programs);
    // The words end at 13 s but the line reports 40 s as processed. `reached` follows the line's
    // end, not the last word.
    write_text(worker.string() + ".lines",
               "{\"end\":40.0,\"words\":[{\"end\":11,\"start\":10,\"text\":\"One\"},"
               "{\"end\":12,\"start\":11,\"text\":\"two\"},"
               "{\"end\":13,\"start\":12,\"text\":\"three.\"}]}\n");
    write_text(worker.string() + ".hang", "");
    vod = local_vod(speech, 100);
    stretch = add_stretch(vod, 0, std::nullopt, "ready");
    loop = std::async(std::launch::async, [this] { run_until_idle(TranscriptionRole::Transcribe); });
    // Waits until the line is in the database; a stop sent earlier would find nothing reached and
    // the tests would check another case.
    EXPECT_TRUE(eventually([&] { return text_of("SELECT reached FROM stretches WHERE id = ?1", stretch) == "40.0"; }));
  }
  void stop(std::initializer_list<StopReason> reasons) {
    {
      // All reasons are set under one lock, so the run can't act on the first before the second is
      // there. The lock is let go before the wait below, since the loop needs it to take its run
      // off the list.
      auto state = runs->lock();
      for (StopReason r : reasons) EXPECT_TRUE(interrupt_vod_runs(*state, vod, r));
    }
    ASSERT_EQ(loop.wait_for(30s), std::future_status::ready);
    EXPECT_TRUE(runs->lock()->runs.empty());
  }
};

TEST_F(StoppedRunTest, APauseKeepsTheLastFraction) {
  // 40 s of a 100 s VOD gives the fraction 0.4. Both it and `reached` must survive the pause, so
  // the stretch can go on from there.
  stop({StopReason::Pause});
  EXPECT_EQ(text_of("SELECT status || ' ' || progress || ' ' || reached FROM stretches WHERE id = ?1", stretch),
            "paused 0.4 40.0");
}

TEST_F(StoppedRunTest, ACancelCutsAtReachedEvenAfterAPause) {
  // The cancel wins over the earlier pause. The open-ended stretch becomes a done one from 0 to
  // 40, no row is added for the rest, and the words already received are kept.
  stop({StopReason::Pause, StopReason::Cancel});
  EXPECT_EQ(done_rows(), "0.0|40.0|" + std::string(cpu_model_id) + "|\n");
  EXPECT_EQ(one("SELECT count(*) FROM stretches"), 1);
  EXPECT_EQ(dump("SELECT text FROM segments"), "One two three.|\n");
}

TEST_F(TranscriptionTest, AFailedCardRunIsFinishedByTheProcessorFromReached) {
  fs::path programs = dir / "programs";
  fs::path cpu = testing::fake_worker(programs, "larkspool-worker");
  fs::path cuda = testing::fake_worker(programs, "larkspool-worker-cuda");
  rec.env.find_program = testing::programs_in(programs);
  // The card's worker delivers 300 of 900 s and then exits with status 1, so the processor has to
  // take over at 300.000 and not at 0.
  write_text(cuda.string() + ".lines",
             "{\"end\":300.0,\"words\":[{\"end\":11,\"start\":10,\"text\":\"The\"},"
             "{\"end\":12,\"start\":11,\"text\":\"card\"},"
             "{\"end\":13,\"start\":12,\"text\":\"stopped.\"}]}\n");
  write_text(cuda.string() + ".stderr", "error: the card gave up\n");
  write_text(cuda.string() + ".status", "1");
  ASSERT_NO_FATAL_FAILURE(ask_for_the_card());
  testing::ScopedEnv path("PATH", (dir / "tools").string() + ":/usr/bin:/bin");
  // With this answer the card is chosen with a batch of 4, which the argument check below relies
  // on.
  testing::ScopedEnv answer("FAKE_NVIDIA_SMI_OUTPUT", "Card, 12288, 6499\n");

  int64_t vod = local_vod(speech, 900);
  add_stretch(vod, 0, 900, "ready");
  std::string logged = testing::stderr_of([&] { run_until_idle(TranscriptionRole::Transcribe); });

  EXPECT_EQ(logged, "GPU transcription failed: error: the card gave up\n");
  EXPECT_NE(testing::read_text(cuda.string() + ".args").find("--provider\ncuda\n--batch\n4\n"), std::string::npos);
  EXPECT_NE(testing::read_text(cpu.string() + ".args").find("--start\n300.000\n--end\n900.000\n"), std::string::npos);
  // The row names the processor's model although the card did the first third.
  EXPECT_EQ(done_rows(), "0.0|900.0|" + std::string(cpu_model_id) + "|\n");
  EXPECT_EQ(text_of("SELECT note FROM vods WHERE id = ?1", vod),
            "The graphics card ran into a problem, so the rest was transcribed with the processor.");
  EXPECT_EQ(dump("SELECT text FROM segments"), "The card stopped.|\n");
  bool noted = false;
  // Several "vod" events are sent during a run, the first before the card has failed, so it is
  // enough that one of them carries the note.
  for (const Json& v : rec.events->named("vod"))
    noted =
        noted || v["note"] == "The graphics card ran into a problem, so the rest was transcribed with the processor.";
  EXPECT_TRUE(noted);
}

// The real card worker over a GPU add-on folder that holds the processor build of the speech
// library: it refuses the card, and the processor worker does the whole stretch.
TEST_F(TranscriptionTest, TheCardWorkerOnAProcessorBuildFallsBackToTheProcessor) {
  // Checked first, so that a worker that wasn't built fails here and not as a puzzling difference
  // in the log text below.
  ASSERT_TRUE(fs::is_regular_file(testing::real_worker_folder() / "larkspool-worker-cuda"));
  ASSERT_NO_FATAL_FAILURE(ask_for_the_card());
  // From here on `lib` is this folder and hides the fixture's library connection. The query
  // helpers still use the connection.
  fs::path lib = folders.storage / "gpu" / "lib";
  fs::create_directories(lib);
  for (const char* name : {"libsherpa-onnx-c-api.so", "libonnxruntime.so"})
    fs::copy_file(fs::path(LARKSPOOL_SHERPA_DIR) / name, lib / name);
  testing::ScopedEnv path("PATH", (dir / "tools").string() + ":/usr/bin:/bin");
  testing::ScopedEnv answer("FAKE_NVIDIA_SMI_OUTPUT", "Card, 12288, 8000\n");

  int64_t vod = local_vod(speech);
  add_stretch(vod, 0, std::nullopt, "ready");
  std::string logged = testing::stderr_of([&] { run_until_idle(TranscriptionRole::Transcribe); });

  EXPECT_EQ(logged,
            "GPU transcription failed: error: the speech library can't use the graphics card: it was "
            "built without CUDA\n");
  EXPECT_EQ(done_rows(), "0.0|~|" + std::string(cpu_model_id) + "|\n");
  EXPECT_GT(one("SELECT count(*) FROM segments WHERE vod_id = ?1", vod), 0);
  EXPECT_EQ(text_of("SELECT note FROM vods WHERE id = ?1", vod),
            "The graphics card ran into a problem, so the rest was transcribed with the processor.");
}

// The library's ffmpeg holds its peaks decode until the test lets it go ("go"), and fails it
// when "fail" exists; it notes its pid and nice value. A fake worker transcribes.
class SlowPeaksTest : public TranscriptionTest {
protected:
  fs::path programs = dir / "programs";
  fs::path gate = dir / "gate";
  fs::path peaks_file;
  int64_t vod = 0, stretch = 0;
  // Declared last for the same reason as `loop` above: its destructor waits for a task that uses
  // the other members.
  std::future<void> download;

  void SetUp() override {
    TranscriptionTest::SetUp();
    testing::fake_worker(programs);
    rec.env.find_program = testing::programs_in(programs);
    fs::create_directories(gate);
    fs::path ffmpeg = folders.storage / "bin" / "ffmpeg";
    fs::create_directories(ffmpeg.parent_path());
    // Just the peaks decode is held, recognised by its output arguments; other calls go straight
    // to the system's ffmpeg. The nice value, field 19 of the stat line, is written before the
    // pid, so a test that sees "pid" can read "nice" too. exec keeps the process id, so the noted
    // pid is also that of the real ffmpeg. The wait gives up after 600 rounds of 0.1 s, about a
    // minute.
    write_text(ffmpeg,
               "#!/bin/sh\n"
               "g='" +
                   gate.string() +
                   "'\n"
                   "case \"$*\" in *'-f s16le pipe:1'*)\n"
                   "  awk '{print $19}' /proc/$$/stat > \"$g/nice\"\n"
                   // Renamed into place: the test reads it as soon as it exists.
                   "  echo $$ > \"$g/pid.part\" && mv \"$g/pid.part\" \"$g/pid\"\n"
                   "  i=0; while [ ! -e \"$g/go\" ] && [ $i -lt 600 ]; do sleep 0.1; i=$((i+1)); done\n"
                   "  [ -e \"$g/fail\" ] && { echo 'no sound here' >&2; exit 1; } ;;\n"
                   "esac\n"
                   "exec /usr/bin/ffmpeg \"$@\"\n");
    fs::permissions(ffmpeg, fs::perms::owner_all);
    vod = local_vod(speech);
    stretch = add_stretch(vod, 0, std::nullopt, "queued");
    peaks_file = peaks_file_path(folders.storage / "peaks", vod);
  }
  // Lets a decode go that a failed test left held; otherwise its script would linger until its own
  // limit.
  void TearDown() override { write_text(gate / "go", ""); }

  // The download's pass, left running; answers once its peaks decode is held.
  void start_download() {
    download = std::async(std::launch::async, [this] { run_until_idle(TranscriptionRole::Download); });
    ASSERT_TRUE(eventually([&] { return fs::exists(gate / "pid"); }));
  }
  // The peaks decode has an entry in `runs` just as a transcription has, so an empty list means
  // the peaks are done only when no stretch is being worked on either.
  bool peaks_done() { return runs->lock()->runs.empty(); }
};

TEST_F(SlowPeaksTest, TheStretchIsTranscribedWhileItsPeaksAreDecoded) {
  for (bool fails : {false, true}) {
    SCOPED_TRACE(fails ? "a failing decode" : "a decode");
    if (fails) {
      // Clears "go" and "pid" from the first round, so the second decode is held again and its pid
      // file is a new one.
      fs::remove_all(gate);
      fs::create_directories(gate);
      write_text(gate / "fail", "");
      lib.exec("DELETE FROM segments; UPDATE stretches SET status = 'queued'");
    }
    start_download();
    ASSERT_TRUE(eventually([&] { return status_of(stretch) == "ready"; }));
    // The download loop returns while its decode is still held, which shows that the decode
    // doesn't run on the loop's thread.
    ASSERT_EQ(download.wait_for(30s), std::future_status::ready);
    run_until_idle(TranscriptionRole::Transcribe);
    EXPECT_EQ(status_of(stretch), "done");
    EXPECT_FALSE(fs::exists(peaks_file));
    EXPECT_FALSE(peaks_done());
    // The decode adds 10 to the test's own nice value, capped at 19: from 0 it runs at 10, from 12
    // at 19.
    EXPECT_EQ(std::stoi(testing::read_text(gate / "nice")), std::min(::getpriority(PRIO_PROCESS, 0) + 10, 19))
        << "the decode yields to the transcription";

    // The capture starts before the decode is let go, because a failure is logged as the decode
    // ends.
    std::string logged = testing::stderr_of([&] {
      write_text(gate / "go", "");
      EXPECT_TRUE(peaks_eventually([&] { return peaks_done(); }));
    });
    if (fails) {
      EXPECT_EQ(logged, "VOD " + std::to_string(vod) + ": read its waveform: ffmpeg failed: no sound here\n");
      EXPECT_FALSE(fs::exists(peaks_file));
    } else {
      EXPECT_EQ(logged, "");
      EXPECT_EQ(read_peaks_file(folders.storage / "peaks", vod),
                compute_peaks("/usr/bin/ffmpeg", speech, new_cancel_flag()));
      EXPECT_EQ(std::distance(fs::directory_iterator(peaks_file.parent_path()), fs::directory_iterator()), 1)
          << "written whole: no temporary left";
      // The second round must begin without a peaks file, or its check that a failed decode leaves
      // none would prove nothing.
      fs::remove(peaks_file);
    }
  }
}

TEST_F(SlowPeaksTest, AnEraseDuringTheDecodeStopsItAndLeavesNoPeaksFile) {
  start_download();
  ASSERT_EQ(download.wait_for(30s), std::future_status::ready);
  pid_t decode = std::stoi(testing::read_text(gate / "pid"));
  // The erase's way: stop the VOD's runs; once none is left, its rows, then its files.
  auto erased = [&] {
    auto state = runs->lock();
    // True means a run was still there and has been told to stop, so the erase is tried again
    // later. The deletes happen under the same lock as the empty answer, so no run can be entered
    // in between.
    if (interrupt_vod_runs(*state, vod, StopReason::Pause)) return false;
    lib.prepare("DELETE FROM stretches WHERE vod_id = ?1").bind_all(vod).run();
    lib.prepare("DELETE FROM vods WHERE id = ?1").bind_all(vod).run();
    remove_quietly(peaks_file);
    return true;
  };
  ASSERT_TRUE(eventually(erased));
  // Signal 0 sends nothing and just asks whether the process exists. A child that ended but wasn't
  // waited for would still count, so this also shows that it was reaped.
  EXPECT_NE(::kill(decode, 0), 0) << "the decode was stopped before the files went";
  EXPECT_TRUE(peaks_done());
  EXPECT_FALSE(fs::exists(peaks_file));
}

TEST_F(SlowPeaksTest, PeaksWaitingForThePeaksLockStillStopAtOnce) {
  // Held to the end of the test, so the peaks run can finish only by giving up its wait for the
  // lock.
  std::unique_lock taken(peaks_lock());  // the peaks command decoding another VOD
  run_until_idle(TranscriptionRole::Download);
  EXPECT_EQ(status_of(stretch), "ready");
  EXPECT_FALSE(peaks_done());
  EXPECT_TRUE(interrupt_vod_runs(*runs->lock(), vod, StopReason::Pause));
  EXPECT_TRUE(peaks_eventually([&] { return peaks_done(); }));
  EXPECT_FALSE(fs::exists(gate / "pid")) << "nothing was decoded";
}

}  // namespace
}  // namespace larkspool
