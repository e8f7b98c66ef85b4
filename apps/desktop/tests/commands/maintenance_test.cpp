/*
 * Calls the GPU add-on, setup and cache commands by name on a fixture's state, then checks their
 * answers, the files left on disk and the job events. GpuCommands lays out what an install would
 * leave as sparse files with the manifest's sizes, so a finished install needs no download. Work
 * that goes on after the answer is followed through Caught, which a test sets as the job's event
 * sink before the call. Throughout, a command must give back the state byte or worker hold it took
 * and leave alone a byte that another job holds.
 */
#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>

#include "apps/desktop/commands/setup/setup_commands.h"
#include "apps/desktop/tests/app_state_fixture.h"
#include "core/files.h"
#include "tests/support/scoped_env.h"

using namespace larkspool::desktop;
using larkspool::Json;
namespace fs = std::filesystem;
using larkspool::desktop::testing::AppStateTest;

namespace {

// The job events of a fixture's state, caught in order, and a wait for one by name.
struct Caught {
  // Guards `events`, which a job's thread fills while the test reads.
  std::mutex mutex;
  std::condition_variable changed;
  std::vector<std::pair<std::string, Json>> events;
  larkspool::EventSink sink() {
    // The sink keeps only a pointer to this object, so a test must wait for the job's last event
    // before its Caught goes out of scope.
    return [this](std::string_view name, const Json& j) {
      std::lock_guard held(mutex);
      events.emplace_back(std::string(name), j);
      // Notifying under the lock keeps a waiter from returning, and the object from being
      // destroyed, while `changed` is still in use.
      changed.notify_all();
    };
  }
  // Looks through all events so far, so one that came before the wait is found too, and the latest
  // of that name wins. After 60 seconds it returns empty, which differs from a filled optional
  // that holds a null payload.
  std::optional<Json> wait_for(const std::string& name) {
    std::unique_lock held(mutex);
    std::optional<Json> found;
    changed.wait_for(held, std::chrono::seconds(60), [&] {
      for (auto& [n, j] : events)
        if (n == name) found = j;
      return found.has_value();
    });
    return found;
  }
};

struct GpuCommands : AppStateTest {
  // Points PATH at a folder nothing here creates, so tools installed on the machine, nvidia-smi
  // among them, cannot change the results.
  larkspool::testing::ScopedEnv path{"PATH", (dir / "no-tools").string()};
  fs::path gpu = folders.storage / "gpu";
  fs::path model = folders.storage / "models" / "parakeet-tdt-0.6b-v3-fp16";

  // Creates the GPU model's files by name and size. `shorten_last` takes bytes off the last file
  // and must not exceed its size, because the subtraction is unsigned.
  void put_model(uint64_t shorten_last = 0) {
    const auto& files = state->setup_env->manifest.gpu_model.files;
    fs::create_directories(model);
    for (size_t i = 0; i < files.size(); ++i) {
      uint64_t size = files[i].size - (i + 1 == files.size() ? shorten_last : 0);
      larkspool::write_file_atomic(model / files[i].name, "");
      fs::resize_file(model / files[i].name, size);  // sparse: only the size counts
    }
  }
  void put_marker() {
    fs::create_directories(gpu / "lib");
    // The space and newline are on purpose: the status test expects this marker to count as
    // installed, so they must not matter to its reader.
    larkspool::write_file_atomic(gpu / "installed", " 2\n");
  }
};

// The sizes add up: with nothing there 2,986,234,362 bytes are missing, which is 1,709,838,822
// without the marker plus 1,276,395,540 for the model. A model one byte short costs the full
// second amount, so it counts as missing altogether.
TEST_F(GpuCommands, StatusWithoutNvidiaSmiReadsAsNoCardAndCountsWhatIsMissing) {
  EXPECT_EQ(call("gpu_status").body,
            R"({"supported":true,"installed":false,"installing":false,"progress":null,"worker":false,"gpu":null,)"
            R"("min_free_mb":3500,"download_bytes":2986234362})");
  struct Case {
    bool marker;
    uint64_t shorten;  // bytes missing from the model's last file
    bool installed;
    uint64_t download;
  };
  const Case cases[] = {
      {true, 1, false, 1'276'395'540},
      {false, 0, false, 1'709'838'822},
      {true, 0, true, 0},
  };
  for (const Case& c : cases) {
    // Both folders go first, so a marker or a full-size file of the case before cannot count in
    // this one.
    fs::remove_all(gpu);
    fs::remove_all(model);
    if (c.marker) put_marker();
    put_model(c.shorten);
    Json s = call("gpu_status").json();
    EXPECT_EQ(s["installed"], c.installed) << c.marker << c.shorten;
    EXPECT_EQ(s["download_bytes"], c.download) << c.marker << c.shorten;
  }
  // The byte and the progress are set by hand, so the status is read in mid-install without any
  // install running.
  state->gpu_job.state->store(1);
  *state->gpu_job.progress->lock() = Json({{"step", "Downloading cuDNN 9.19"}});
  Json s = call("gpu_status").json();
  EXPECT_EQ(s["installing"], true);
  EXPECT_EQ(s["progress"], Json({{"step", "Downloading cuDNN 9.19"}}));
  state->gpu_job.state->store(0);
}

TEST_F(GpuCommands, AnInstallWithEverythingThereSendsOneRecordAndDoneAfterTheByteIsBack) {
  put_marker();
  put_model();
  Caught caught;
  // Starts at a value the byte is never given here, so a 0 at the end proves that the event came
  // and that the byte was free by then.
  std::atomic<int> busy_at_done{-1};
  auto sink = caught.sink();
  state->gpu_job.events = [&, sink](std::string_view name, const Json& j) {
    // Read before the event is passed on, so the value is in place when wait_for wakes the test.
    if (name == "gpu-done") busy_at_done = state->gpu_job.state->load();
    sink(name, j);
  };
  // A cancel left over from earlier must not stop a new install.
  larkspool::raise_flag(state->gpu_job.cancel);
  EXPECT_EQ(call("install_gpu_pack").body, "null");
  EXPECT_EQ(caught.wait_for("gpu-done"), Json(nullptr));
  EXPECT_EQ(busy_at_done.load(), 0);
  std::lock_guard held(caught.mutex);
  ASSERT_EQ(caught.events.size(), 2u);
  // The text has a non-breaking hyphen, U+2011; a plain one would not match.
  EXPECT_EQ(caught.events[0].second["step"], "Every file matches its SHA\u2011256");
  EXPECT_EQ(caught.events[0].second["parts"], 0);
  EXPECT_FALSE(state->gpu_job.progress->lock()->has_value());
}

TEST_F(GpuCommands, ADispatchedSetupWithEverythingInPlaceEndsWithSetupDoneNull) {
  fs::path bin = folders.storage / "bin";
  fs::create_directories(bin);
  for (const char* tool : {"yt-dlp", "ffmpeg", "deno"}) {
    // Scripts with no commands, made executable below, so running one succeeds and does nothing.
    larkspool::write_file_atomic(bin / tool, "#!/bin/sh\n");
    fs::permissions(bin / tool, fs::perms(0755));
  }
  const auto& cpu = state->setup_env->manifest.cpu_model;
  fs::path models = folders.storage / "models" / cpu.folder;
  fs::create_directories(models);
  for (const auto& f : cpu.files) {
    larkspool::write_file_atomic(models / f.name, "");
    // The files have the right names and sizes but hold only zeros, and setup still counts them as
    // in place.
    fs::resize_file(models / f.name, f.size);
  }
  Caught caught;
  state->setup_job.events = caught.sink();
  EXPECT_EQ(call("run_setup").body, "null");
  EXPECT_EQ(caught.wait_for("setup-done"), Json(nullptr));
  // Read right after the event, so the byte must be free before setup-done is sent.
  EXPECT_EQ(state->setup_job.state->load(), 0);
}

TEST_F(GpuCommands, BusyBytesRefuseWithTheirTextsAndAThreadThatCannotStartLeavesNoneTaken) {
  state->gpu_job.state->store(2);
  larkspool::raise_flag(state->gpu_job.cancel);
  EXPECT_EQ(call("install_gpu_pack").body, "The GPU add-on is being removed or repaired. Try again in a moment.");
  // Even an install that is refused lowers the cancel flag.
  EXPECT_FALSE(state->gpu_job.cancel->load());
  EXPECT_EQ(call("remove_gpu_pack").body, "The GPU add-on is still downloading.");
  // The two refused calls must leave the byte at 2, since it belongs to the job that set it.
  EXPECT_EQ(state->gpu_job.state->load(), 2);
  state->gpu_job.state->store(0);
  EXPECT_EQ(call("cancel_gpu_install").body, "null");
  // With no install running, a cancel answers normally and raises nothing that a later install
  // would meet.
  EXPECT_FALSE(state->gpu_job.cancel->load());

  for (SetupJob* job : {&state->gpu_job, &state->setup_job}) {
    // Throws the error std::thread gives when the system has no thread left. The byte must be put
    // back on that path too, or every later call would be refused as busy.
    job->start = [](std::function<void()>) {
      throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
    };
  }
  EXPECT_NE(call("install_gpu_pack").status, 200);
  EXPECT_NE(call("run_setup").status, 200);
  EXPECT_EQ(state->gpu_job.state->load(), 0);
  EXPECT_EQ(state->setup_job.state->load(), 0);
}

TEST_F(GpuCommands, RemovalWaitsForNoTranscriptionAndReleasesItsHoldEveryWay) {
  int64_t vod = add_vod();
  // What blocks a removal is a run on a stretch that is transcribing or ready; a run that is still
  // downloading does not.
  struct Case {
    std::string status;
    std::string answer;
    bool deleted;
  };
  const Case cases[] = {
      {"transcribing", "Wait for the current transcription to finish, or pause it, first.", false},
      {"ready", "Wait for the current transcription to finish, or pause it, first.", false},
      {"downloading", "null", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.status);
    put_marker();
    put_model();
    int64_t stretch = add_stretch(vod, 0, 10, c.status);
    {
      // The guard lives in its own block because the command takes the same lock, and holding it
      // across the call would block for ever.
      auto runs = state->workers.worker_shared->lock();
      runs->runs.clear();
      runs->runs.push_back({larkspool::new_cancel_flag(), std::make_shared<larkspool::RunControl>(), stretch, vod});
      runs->held = false;
    }
    EXPECT_EQ(call("remove_gpu_pack").body, c.answer);
    // Add-on and model go together or stay together.
    EXPECT_EQ(fs::exists(gpu), !c.deleted);
    EXPECT_EQ(fs::exists(model), !c.deleted);
    EXPECT_FALSE(state->workers.worker_shared->lock()->held);
    EXPECT_EQ(state->gpu_job.state->load(), 0);
  }
  state->workers.worker_shared->lock()->runs.clear();
  EXPECT_EQ(call("remove_gpu_pack").body, "null");  // nothing there
}

TEST_F(GpuCommands, ClearCacheDeletesTheDownloadsAndForgetsTheAudioInOneGo) {
  const fs::path base = folders.storage;
  // One file for each folder: the first six paths are cache and must go, while thumbnails and
  // media must stay.
  for (const char* f : {"models/m/a", "bin/ffmpeg", "gpu.partial/lib/x", "gpu/installed", "emotes/e.png", "work/1.opus",
                        "thumbs/t.jpg", "media/1.mp4"}) {
    fs::create_directories((base / f).parent_path());
    larkspool::write_file_atomic(base / f, "bytes");
  }
  larkspool::write_file_atomic(dir / "outside", "kept");
  // Clearing must remove the link itself and not follow it; the file outside is read again below.
  fs::create_symlink(dir / "outside", base / "work" / "link");
  int64_t vod = add_vod();
  lib.exec("UPDATE vods SET audio_ext = 'opus', audio_path = 'work/1.opus'");
  int64_t ready = add_stretch(vod, 0, 10, "ready");
  int64_t paused = add_stretch(vod, 10, 20, "paused");
  lib.exec("UPDATE stretches SET audio_ext = 'opus', audio = 'work/1.opus'");
  EXPECT_GT(call("cache_size").json().get<uint64_t>(), 0u);
  std::mutex sent_lock;
  std::vector<int64_t> sent;
  // Set only after the seeding, so just the events of the clearing are collected.
  state->events = [&](std::string_view name, const Json& v) {
    std::lock_guard held(sent_lock);
    if (name == "vod") sent.push_back(v["id"].get<int64_t>());
  };

  EXPECT_EQ(call("clear_cache").body, "null");
  {
    std::lock_guard held(sent_lock);
    EXPECT_EQ(sent, std::vector<int64_t>{vod});  // every VOD of the library, after the repair
  }
  for (const char* gone : {"gpu", "gpu.partial", "emotes"}) EXPECT_FALSE(fs::exists(base / gone)) << gone;
  // These three are emptied but remain as folders, unlike the three above, which are gone.
  for (const char* empty : {"bin", "models", "work"}) EXPECT_TRUE(fs::is_empty(base / empty)) << empty;
  EXPECT_TRUE(fs::exists(base / "thumbs/t.jpg"));
  EXPECT_TRUE(fs::exists(base / "media/1.mp4"));
  EXPECT_EQ(larkspool::read_file(dir / "outside"), "kept");
  EXPECT_EQ(dump("SELECT audio_ext, audio_path FROM vods"), "~|~|\n");
  // With its audio gone, a ready stretch goes back to queued with progress 0, while a paused one
  // stays paused and keeps its 0.25. Both lose their audio columns, shown as ~ for NULL.
  EXPECT_EQ(dump("SELECT id, status, progress, audio_ext, audio FROM stretches ORDER BY id"),
            std::to_string(ready) + "|queued|0.0|~|~|\n" + std::to_string(paused) + "|paused|0.25|~|~|\n");
  // Zero although a thumbnail and a media file are still there, so those are not part of the cache
  // size.
  EXPECT_EQ(call("cache_size").json(), 0);
  EXPECT_FALSE(state->workers.worker_shared->lock()->held);
  EXPECT_EQ(state->setup_job.state->load(), 0);
  EXPECT_EQ(state->gpu_job.state->load(), 0);
}

TEST_F(GpuCommands, ClearCacheRefusesUnderAJobAndGivesUpOnARunThatDoesNotStop) {
  fs::create_directories(folders.storage / "models/m");
  state->setup_job.state->store(1);
  EXPECT_EQ(call("clear_cache").body, "Wait for the current download to finish first.");
  // The refused call must neither free the byte another job holds nor keep the GPU byte.
  EXPECT_EQ(state->setup_job.state->load(), 1);
  EXPECT_EQ(state->gpu_job.state->load(), 0);
  state->setup_job.state->store(0);

  // A copy is changed and then swapped in. With the manual clock the wait for the run uses up its
  // time limit without real waiting.
  auto env = std::make_shared<larkspool::SetupEnv>(*state->setup_env);
  env->clock = std::make_shared<larkspool::ManualClock>();  // every sleep moves it on at once
  state->setup_env = env;
  larkspool::WorkerRun stuck;
  // The list gets a copy, but cancel and control are shared pointers, so what the command does to
  // the listed run shows in `stuck`.
  state->workers.worker_shared->lock()->runs.push_back(stuck);
  EXPECT_EQ(call("clear_cache").body, "Something was still running. Try again in a moment.");
  EXPECT_TRUE(stuck.cancel->load());
  EXPECT_EQ(*stuck.control->lock(), larkspool::StopReason::Pause);
  // Giving up comes before any deletion, so the cache is still whole.
  EXPECT_TRUE(fs::exists(folders.storage / "models/m"));
  EXPECT_FALSE(state->workers.worker_shared->lock()->held);
  EXPECT_EQ(state->setup_job.state->load(), 0);
  EXPECT_EQ(state->gpu_job.state->load(), 0);
}

}  // namespace
