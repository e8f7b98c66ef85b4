// The graphics-card worker is the processor worker's program built without a run path: it
// loads the speech libraries only from its library search path, where the pipeline puts the
// GPU add-on's folder. These run it on the processor build of the same release laid out as
// that folder, since there is no graphics card here.
#include <gtest/gtest.h>

#include <filesystem>

#include "tests/support/temp_dir.h"
#include "worker/tests/worker_test_util.h"

using namespace larkspool::worker::testing;
namespace fs = std::filesystem;

namespace {

class CudaWorkerTest : public ::testing::Test {
protected:
  larkspool::testing::TempDir dir;
  fs::path speech = dir / "speech.wav";
  fs::path gpu_lib = dir / "gpu" / "lib";
  void SetUp() override {
    make_speech(speech, "The quick brown fox jumps over the lazy dog.");
    fs::create_directories(gpu_lib);
    for (const char* lib : {"libsherpa-onnx-c-api.so", "libonnxruntime.so"})
      fs::copy_file(fs::path(LARKSPOOL_SHERPA_DIR) / lib, gpu_lib / lib);
  }
  std::vector<std::string> args(const std::string& provider) {
    return {"--model", kModel, "--ffmpeg", kFfmpeg, "--provider", provider, speech.string()};
  }
  WorkerRun run_cuda(const std::string& provider, const fs::path& libraries) {
    return run_program(kCudaWorker, args(provider), {{"LD_LIBRARY_PATH", libraries.string()}});
  }
};

TEST_F(CudaWorkerTest, WithTheAddOnsLibrariesOnItsPathItTranscribesLikeTheProcessorWorker) {
  WorkerRun cpu = run_worker(args("cpu"));
  ASSERT_EQ(cpu.status.code, 0) << cpu.err;
  WorkerRun gpu = run_cuda("cpu", gpu_lib);
  ASSERT_EQ(gpu.status.code, 0) << gpu.err;
  ASSERT_GE(gpu.lines().size(), 2u) << gpu.out;
  EXPECT_EQ(gpu.out, cpu.out);
}

TEST_F(CudaWorkerTest, ItNeverLoadsTheProcessorWorkersLibraries) {
  // The processor build lies beside the processor worker; without the add-on's folder on its
  // search path the graphics-card worker finds no speech library at all.
  WorkerRun r = run_cuda("cpu", dir / "empty");
  EXPECT_NE(r.status.code, 0);
  EXPECT_NE(r.err.find("libsherpa-onnx-c-api.so"), std::string::npos) << r.err;
  EXPECT_EQ(r.out, "");
}

}  // namespace

namespace {

TEST_F(CudaWorkerTest, OnTheProcessorBuildTheGraphicsCardIsRefusedNotQuietlyReplaced) {
  // The processor build would run a "cuda" recogniser on the processor without a word.
  WorkerRun r = run_cuda("cuda", gpu_lib);
  EXPECT_EQ(r.status.code, 1);
  EXPECT_EQ(r.err, "error: the speech library can't use the graphics card: it was built without CUDA\n");
  EXPECT_EQ(r.out, "");
}

TEST_F(CudaWorkerTest, ALibraryOfAnotherReleaseIsNamedWithTheOneItNeeds) {
  WorkerRun r = run_cuda("cpu", LARKSPOOL_FAKE_SHERPA_DIR);
  EXPECT_EQ(r.status.code, 1);
  EXPECT_EQ(r.err,
            "error: This worker needs version 1.13.8 of the speech library, but the one it found is "
            "version 1.12.23.\n");
}

}  // namespace
