/*
 * Checks which worker, model and provider a transcription gets, and the note that explains the
 * choice. The fixture lays out a complete graphics card setup: two fake workers, a settings file,
 * an add-on folder, model files of the right sizes and a fake nvidia-smi on PATH. The tests then
 * take pieces away and ask again, so the choice is made afresh from disk and environment at each
 * call.
 */
#include "core/pipeline/device.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include "core/paths/models.h"
#include "core/pipeline/tests/pipeline_test_util.h"
#include "tests/support/library.h"
#include "tests/support/scoped_env.h"

namespace larkspool {
namespace {

using testing::ScopedEnv;
using testing::write_text;

// The steps are at 6500, 5500 and 3500, each belonging to the larger batch: 5500 gives 4 and 5499
// gives 1. Below 3500 there is no batch at all, which means the card isn't used.
TEST(DeviceChoice, FreeMemoryGivesTheBatch) {
  const std::pair<uint64_t, std::optional<uint64_t>> cases[] = {
      {12288, 8}, {6500, 8}, {6499, 4}, {5500, 4}, {5499, 1}, {3500, 1}, {3499, std::nullopt}, {0, std::nullopt}};
  for (auto [free, batch] : cases) EXPECT_EQ(batch_for_free_memory(free), batch) << free;
}

// A library asking for the graphics card, with each thing the card needs laid out and taken
// away by the cases.
class DeviceTest : public testing::LibraryTest {
protected:
  // Has to stay above the recording environment, which is built from it.
  fs::path programs = dir / "programs";
  fs::path tools = dir / "tools";
  // Optional, so that a case can put another value in place with emplace, which ends the old
  // setting before the new one begins.
  std::optional<ScopedEnv> path;
  std::optional<ScopedEnv> answer;
  testing::RecordingEnv rec{programs};

  void SetUp() override {
    testing::fake_worker(programs, "larkspool-worker");
    testing::fake_worker(programs, "larkspool-worker-cuda");
    write_text(folders.data / "settings.json", "{\"device\":\"gpu\"}");
    fs::create_directories(folders.storage / "gpu");
    write_text(folders.storage / "gpu" / "installed", "2\n");
    fs::path model = gpu_model_folder(folders.storage);
    fs::create_directories(model);
    for (const ModelFile& f : gpu_model.files) {  // sparse: only the sizes are looked at
      write_text(model / f.name, "");
      // Growing the empty file with truncate gives it its full size without writing the data, so a
      // large model costs next to no time or space.
      ASSERT_EQ(::truncate((model / f.name).c_str(), off_t(f.size)), 0);
    }
    fs::create_directories(tools);
    fs::create_symlink(fs::path(LARKSPOOL_SOURCE_DIR) / "tests/support/fake-nvidia-smi", tools / "nvidia-smi");
    path.emplace("PATH", tools.string() + ":/usr/bin:/bin");
    // The last number is the free memory that decides the batch: 6499 gives 4, where the 12288
    // before it would have given 8.
    answer.emplace("FAKE_NVIDIA_SMI_OUTPUT", "Card, 12288, 6499\n");
  }

  std::string note() { return choose_device(folders, rec.env).note.value_or("(none)"); }
};

TEST_F(DeviceTest, TheCardWithEnoughMemoryRunsTheCudaWorker) {
  DevicePlan plan = choose_device(folders, rec.env);
  EXPECT_EQ(plan.note, "Transcribed with the graphics card.");
  EXPECT_EQ(plan.first.worker, programs / "larkspool-worker-cuda");
  EXPECT_EQ(plan.first.model, gpu_model_folder(folders.storage));
  EXPECT_EQ(plan.first.model_id, "parakeet-tdt-0.6b-v3-fp16");
  EXPECT_EQ(plan.first.provider, "cuda");
  EXPECT_EQ(plan.first.batch, 4u);
  EXPECT_EQ(plan.first.libraries, std::vector<fs::path>{folders.storage / "gpu" / "lib"});
  // A plan for the card carries a complete second plan for the processor, with its own worker,
  // model and batch and no library folders.
  ASSERT_TRUE(plan.fallback);
  EXPECT_EQ(plan.fallback->worker, programs / "larkspool-worker");
  EXPECT_EQ(plan.fallback->model, folders.storage / "models" / "parakeet-tdt-0.6b-v3-int8wo");
  EXPECT_EQ(plan.fallback->provider, "cpu");
  EXPECT_EQ(plan.fallback->batch, 1u);
  EXPECT_TRUE(plan.fallback->libraries.empty());
}

// Nothing is put back between cases, so their order is part of the test. Each new reason has to
// win over the earlier ones: in the third case the card is gone too, yet the note names the
// worker. The add-on is therefore looked at before the worker, the worker before the card, and the
// card before its free memory. A new case belongs where its check falls in that order.
TEST_F(DeviceTest, EachMissingPieceGivesTheProcessorAndItsReason) {
  struct Case {
    const char* name;
    std::function<void()> take_away;
    std::string note;
  };
  const std::vector<Case> cases = {
      {"busy card", [&] { answer.emplace("FAKE_NVIDIA_SMI_OUTPUT", "Card, 12288, 3499\n"); },
       "Transcribed with the processor: the graphics card was busy with something else."},
      {"no card answers", [&] { path.emplace("PATH", "/usr/bin:/bin"); },
       "Transcribed with the processor: no NVIDIA graphics card was found."},
      {"no cuda worker", [&] { fs::remove(programs / "larkspool-worker-cuda"); },
       "Transcribed with the processor: this version of Larkspool can't use graphics cards."},
      {"a model file missing", [&] { fs::remove(gpu_model_folder(folders.storage) / "tokens.txt"); },
       "Transcribed with the processor: the GPU add-on isn't installed."},
      {"no add-on", [&] { fs::remove(folders.storage / "gpu" / "installed"); },
       "Transcribed with the processor: the GPU add-on isn't installed."},
  };
  // Each case takes one more piece away; the first failing test names the reason.
  for (const Case& c : cases) {
    c.take_away();
    DevicePlan plan = choose_device(folders, rec.env);
    EXPECT_EQ(plan.note, c.note) << c.name;
    EXPECT_EQ(plan.first.provider, "cpu") << c.name;
    // The first plan is already the processor's, so there is nothing to fall back to.
    EXPECT_FALSE(plan.fallback) << c.name;
  }
  // When the processor was asked for there is nothing to explain, even with every piece above
  // still missing.
  write_text(folders.data / "settings.json", "{\"device\":\"cpu\"}");
  EXPECT_EQ(note(), "(none)");
}

TEST_F(DeviceTest, TheProgramsLibraryFolderGoesFirstWhenItIsThere) {
  rec.env.resource_folder = dir / "resources";
  std::string logged =
      testing::stderr_of([&] { EXPECT_EQ(choose_device(folders, rec.env).first.libraries.size(), 1u); });
  // A missing folder is only logged; the plan goes on with the add-on's folder alone.
  EXPECT_EQ(logged, "bundled library folder missing: " + (dir / "resources" / "lib").string() + "\n");
  fs::create_directories(dir / "resources" / "lib");
  EXPECT_EQ(choose_device(folders, rec.env).first.libraries,
            (std::vector<fs::path>{dir / "resources" / "lib", folders.storage / "gpu" / "lib"}));
}

// Everything the card needs is still in place, yet the choice fails: the processor worker is
// required even when the card would go first.
TEST_F(DeviceTest, WithoutTheProcessorWorkerTheStretchFails) {
  fs::remove(programs / "larkspool-worker");
  EXPECT_EQ(testing::error_of([&] { choose_device(folders, rec.env); }),
            "transcription worker: " + (programs / "larkspool-worker").string() + " is missing");
}

}  // namespace
}  // namespace larkspool
