/*
 * Checks when the shell turns on WebKit's CPU rendering: first the bare decision, paint_on_cpu,
 * over a table of inputs, then choose_painting, which looks in a device folder and leaves its
 * result in an environment variable. The environment belongs to the whole process, so ScopedEnv
 * holds each variable while a case runs.
 */
#include "shell/painting.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

#include "tests/support/scoped_env.h"
#include "tests/support/temp_dir.h"

namespace larkspool::shell {
namespace {

using larkspool::testing::ScopedEnv;

TEST(Painting, CpuOnlyWithoutAGpuAndNoChoiceMade) {
  // A nullopt stands for an unset variable, which differs from an empty one: an empty
  // LIBGL_ALWAYS_SOFTWARE does not ask for the CPU.
  struct Case {
    bool render_node;
    std::optional<std::string> always_software, cpu_rendering;
    bool cpu;
  };
  const Case cases[] = {
      {false, std::nullopt, std::nullopt, true},
      {true, std::nullopt, std::nullopt, false},
      {true, "1", std::nullopt, true},
      {true, "TRUE", std::nullopt, true},
      {true, "y", std::nullopt, true},
      {true, "0", std::nullopt, false},
      {true, "false", std::nullopt, false},
      {true, "", std::nullopt, false},
      {false, "0", std::nullopt, true},  // no GPU to turn back to
      {false, std::nullopt, "0", false},  // the user's choice stands
      {false, std::nullopt, "1", false},  // already set; nothing to do
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.render_node << " " << c.always_software.value_or("-") << " "
                                    << c.cpu_rendering.value_or("-"));
    EXPECT_EQ(paint_on_cpu({c.render_node, c.always_software, c.cpu_rendering}), c.cpu);
  }
}

TEST(Painting, SetsWebKitsSwitchOnlyWithoutARenderNode) {
  larkspool::testing::TempDir dir;
  // Kept unset for the whole test: a value of 1 from the machine's own environment would choose
  // the CPU even with a render node.
  ScopedEnv software("LIBGL_ALWAYS_SOFTWARE", std::nullopt);
  {
    ScopedEnv cpu("WEBKIT_SKIA_ENABLE_CPU_RENDERING", std::nullopt);
    choose_painting(dir.path() / "missing");
    ASSERT_NE(std::getenv("WEBKIT_SKIA_ENABLE_CPU_RENDERING"), nullptr);
    EXPECT_STREQ(std::getenv("WEBKIT_SKIA_ENABLE_CPU_RENDERING"), "1");
  }
  {
    // Empty regular files stand in for the device nodes; each temporary stream closes its file
    // before choose_painting looks.
    std::ofstream(dir.path() / "card0") << "";
    std::ofstream(dir.path() / "renderD128") << "";
    ScopedEnv cpu("WEBKIT_SKIA_ENABLE_CPU_RENDERING", std::nullopt);
    choose_painting(dir.path());
    EXPECT_EQ(std::getenv("WEBKIT_SKIA_ENABLE_CPU_RENDERING"), nullptr);
  }
  {
    ScopedEnv cpu("WEBKIT_SKIA_ENABLE_CPU_RENDERING", "0");
    choose_painting(dir.path() / "missing");
    EXPECT_STREQ(std::getenv("WEBKIT_SKIA_ENABLE_CPU_RENDERING"), "0");
  }
}

}  // namespace
}  // namespace larkspool::shell
