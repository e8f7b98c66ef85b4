/*
 * Checks how the card query's output is parsed, how the query program is run and found, and what
 * counts as an installed add-on and as one of its libraries. Parsing is tested on plain strings.
 * The run goes to a script in the source tree that is steered through environment variables, so no
 * card is needed and those variables must be set before each call.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "core/files.h"
#include "core/process/gpu.h"
#include "tests/support/scoped_env.h"
#include "tests/support/temp_dir.h"

using namespace larkspool;
using larkspool::testing::ScopedEnv;
using larkspool::testing::TempDir;
namespace fs = std::filesystem;

namespace {

const fs::path fake_smi = fs::path(LARKSPOOL_SOURCE_DIR) / "tests/support/fake-nvidia-smi";

}  // namespace

// Only the first line counts, even a blank one: "\nCard, 1, 2\n" gives nothing instead of moving
// on to the next line. Fields are trimmed and a fourth is ignored. Both numbers must be whole and
// fit 64 bits: 18446744073709551615 is 2^64-1 and passes, one more voids the whole result.
TEST(GpuInfo, ReadsTheFirstLine) {
  struct Case {
    const char* output;
    std::optional<GpuInfo> want;
  } cases[] = {
      {"NVIDIA GeForce RTX 4070, 12288, 11800\n", GpuInfo{"NVIDIA GeForce RTX 4070", 12288, 11800}},
      {"First, 8192, 100\nSecond, 24576, 24000\n", GpuInfo{"First", 8192, 100}},
      {"  Card  ,  12288 ,  6499  \r\n", GpuInfo{"Card", 12288, 6499}},
      {"Card, +12288, 6499", GpuInfo{"Card", 12288, 6499}},
      {"Card, 12288, 6499, extra", GpuInfo{"Card", 12288, 6499}},
      {"Card, 18446744073709551615, 0", GpuInfo{"Card", UINT64_MAX, 0}},
      {"Card, 18446744073709551616, 0", std::nullopt},
      {"Card, 12288, [N/A]", std::nullopt},
      {"Card, 12288", std::nullopt},
      {"Card", std::nullopt},
      {"Card, -1, 5", std::nullopt},
      {"Card, 1.5, 5", std::nullopt},
      {"Card, +, 5", std::nullopt},
      {"Card, , 5", std::nullopt},
      {"", std::nullopt},
      {"\nCard, 1, 2\n", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(read_gpu_info(c.output), c.want) << c.output;
}

// The script writes its arguments to the file, one on each line. The format matters to the parser:
// a header would be taken for the first line, and a unit after a number is no whole number.
TEST(GpuInfo, AsksNvidiaSmiForExactlyThreeFields) {
  TempDir t;
  ScopedEnv args("FAKE_NVIDIA_SMI_ARGS", (t / "args").string());
  ScopedEnv out("FAKE_NVIDIA_SMI_OUTPUT", "Card, 12288, 6499\n");
  EXPECT_EQ(gpu_info_from(fake_smi), (GpuInfo{"Card", 12288, 6499}));
  EXPECT_EQ(read_file(t / "args"),
            "--query-gpu=name,memory.total,memory.free\n"
            "--format=csv,noheader,nounits\n");
  {
    // The output variable is still set, so a well-formed line is printed and the exit code alone
    // must void it.
    ScopedEnv status("FAKE_NVIDIA_SMI_STATUS", "9");
    EXPECT_EQ(gpu_info_from(fake_smi), std::nullopt) << "a failed run counts for nothing";
  }
  // A program that cannot be started gives an empty answer too, not an exception.
  EXPECT_EQ(gpu_info_from(t / "no-such-program"), std::nullopt);
}

TEST(GpuInfo, FindsNvidiaSmiOnPath) {
  TempDir t;
  ScopedEnv out("FAKE_NVIDIA_SMI_OUTPUT", "Card, 12288, 6499\n");
  {
    // PATH holds just the empty folder, so a copy installed on this machine cannot answer.
    ScopedEnv path("PATH", t.path().string());
    EXPECT_EQ(gpu_info(), std::nullopt) << "no nvidia-smi: no card";
  }
  // The link appears after a lookup that found nothing, so this also shows that a miss is not
  // remembered within the process.
  fs::create_symlink(fake_smi, t / "nvidia-smi");
  ScopedEnv path("PATH", t.path().string());
  EXPECT_EQ(gpu_info(), (GpuInfo{"Card", 12288, 6499}));
}

// Blanks around the marker are dropped and the rest must be exactly "2": "22" and a stray byte
// before the 2 both fail.
TEST(GpuAddon, InstalledOnlyWithTheMarkerTwo) {
  struct Case {
    std::optional<std::string> marker;
    bool installed;
  } cases[] = {
      {"2\n", true},
      {" 2 ", true},
      {"2", true},
      {"1", false},
      {"", false},
      {"22", false},
      {"\xff"
       "2",
       false},
      {std::nullopt, false},
  };
  for (const auto& c : cases) {
    TempDir t;
    if (c.marker) std::ofstream(t / "installed") << *c.marker;
    EXPECT_EQ(gpu_addon_installed(t.path()), c.installed) << c.marker.value_or("(no marker)");
  }
  TempDir t;
  fs::create_directory(t / "installed");  // unreadable as text
  // On Linux a folder can be opened for reading but not read, and that failure must count as not
  // installed.
  EXPECT_FALSE(gpu_addon_installed(t.path()));
}

// The answer is the last path part, and only for a shared library, with or without version
// numbers. Names with "tensorrt" in lower case are left out; the match heeds case, so
// libTensorRT.so stays. A name that is not valid UTF-8 is refused.
TEST(GpuAddon, LibraryNames) {
  struct Case {
    const char* path;
    std::optional<std::string> name;
  } cases[] = {
      {"pkg/lib/libone.so.9", "libone.so.9"},
      {"libtwo.so.12.6.4.1", "libtwo.so.12.6.4.1"},
      {"/x/libthree.so", "libthree.so"},
      {"libnvinfer_tensorrt.so", std::nullopt},
      {"libtensorrt_lean.so.10", std::nullopt},
      {"libTensorRT.so", "libTensorRT.so"},
      {"README.md", std::nullopt},
      {"LICENSE.txt", std::nullopt},
      {"libso", std::nullopt},
      {"lib/..", std::nullopt},
      {"/", std::nullopt},
      {"", std::nullopt},
      {"lib\xff.so", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(addon_library_name(c.path), c.name) << c.path;
}
