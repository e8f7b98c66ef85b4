// The ALSA layer on a device that plays in real time: ALSA's "default" through the pulse
// plugin to a private PulseAudio that has only its null sink. Its start is slow and its
// timing loose, so these tests only ask what real time must give.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "core/process/spawn.h"
#include "player/sound/sound_output.h"
#include "player/sound/tests/ring_size.h"
#include "tests/support/scoped_env.h"
#include "tests/support/temp_dir.h"

namespace larkspool {
namespace {

using std::chrono::milliseconds;
using testing::ScopedEnv;
using testing::TempDir;

const std::filesystem::path pulseaudio = "/usr/bin/pulseaudio";

class AlsaPulse : public ::testing::Test {
protected:
  void SetUp() override {
    if (!std::filesystem::exists(pulseaudio)) GTEST_SKIP() << "no PulseAudio (scripts/setup.sh installs it)";
    std::filesystem::create_directories(dir_ / "home");
    std::filesystem::create_directories(dir_ / "run");
    const std::string socket = (dir_ / "run/native").string();
    Command cmd(pulseaudio);
    cmd.args = {"-n",
                "--daemonize=no",
                "--exit-idle-time=-1",
                "--use-pid-file=no",
                "--log-target=stderr",
                "-L",
                "module-null-sink sink_name=nowhere",
                "-L",
                "module-native-protocol-unix auth-anonymous=1 socket=" + socket};
    cmd.set_env("HOME", (dir_ / "home").string())
        .set_env("XDG_RUNTIME_DIR", (dir_ / "run").string())
        .set_env("PULSE_RUNTIME_PATH", (dir_ / "run/pulse").string());
    cmd.stdout_mode = Stdio::Null;
    cmd.stderr_mode = Stdio::Null;
    daemon_ = spawn(cmd);
    ASSERT_TRUE(poll_until(*system_clock(), std::chrono::seconds(30), milliseconds(10),
                           [&] { return std::filesystem::exists(socket) || !daemon_.running(); }));
    ASSERT_TRUE(daemon_.running());
    std::ofstream(dir_ / "home/.asoundrc") << "pcm.!default { type pulse server \"unix:" << socket << "\" }\n"
                                           << "ctl.!default { type pulse server \"unix:" << socket << "\" }\n";
    home_.emplace("HOME", (dir_ / "home").string());
  }

  TempDir dir_;
  Child daemon_;
  std::optional<ScopedEnv> home_;
  ScopedEnv config_{"ALSA_CONFIG_PATH", std::nullopt};
  ScopedEnv xdg_{"XDG_CONFIG_HOME", std::nullopt};
};

using testing::ring_size;

TEST_F(AlsaPulse, PlaysInRealTimeAndTheClockLeavesOutWhatTheDeviceHolds) {
  auto out = open_sound_output();
  ASSERT_TRUE(out);
  ASSERT_EQ(out->channels, 2);
  const uint32_t rate = out->rate;
  {
    std::lock_guard held(out->shared->ring_mutex);
    out->shared->ring.assign(2 * size_t(rate), 1000);  // one second
  }
  const auto start = std::chrono::steady_clock::now();
  out->shared->feeding = true;
  ASSERT_TRUE(
      poll_until(*system_clock(), std::chrono::seconds(60), milliseconds(2), [&] { return ring_size(*out) == 0; }));
  const double heard = sound_clock(*out->shared->clock, rate, system_clock()->now());
  EXPECT_GE(std::chrono::steady_clock::now() - start, milliseconds(500));
  // Everything was handed over, but what the device still holds has not been heard.
  EXPECT_LT(heard, 0.99);
  EXPECT_GT(heard, 0.5);
}

}  // namespace
}  // namespace larkspool
