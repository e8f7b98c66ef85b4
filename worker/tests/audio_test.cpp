/*
 * Runs the decoder against small shell scripts that stand in for ffmpeg, so that its exit status,
 * output and error text are under the test's control. Chunks come back through a channel, and
 * failures as the message of an Error. Several tests also look at the process registry or the
 * process group, to see that no child outlives the call.
 */
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <fstream>
#include <thread>

#include "core/process/group_state.h"
#include "core/process/registry.h"
#include "core/thread.h"
#include "tests/support/temp_dir.h"
#include "worker/audio.h"
#include "worker/tests/worker_test_util.h"

using namespace larkspool;
using namespace larkspool::worker;
using namespace larkspool::worker::testing;
namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

// The stream is a temporary, so the script is written out and closed before it is made executable
// and run.
fs::path fake_ffmpeg(const fs::path& dir, const std::string& body) {
  fs::path p = dir / "ffmpeg";
  std::ofstream(p) << "#!/bin/sh\n" << body;
  fs::permissions(p, fs::perms::owner_all);
  return p;
}

// The request, with the sending end in it, is held by value and gone on return. A later recv() can
// then report the end of the channel.
std::string decode_error(DecodeRequest request) {
  try {
    decode_audio(std::move(request));
  } catch (const Error& e) {
    return e.message();
  }
  return "";
}

}  // namespace

// 64000 bytes are 32000 samples, long enough to be sent as a last chunk, so the empty channel is
// due to exit status 3. The error text is trimmed at both ends but keeps its inner line break.
TEST(WorkerAudio, AFailingFfmpegSendsNoLastChunk) {
  larkspool::testing::TempDir dir;
  // Two seconds of samples, then a failure with some error text.
  fs::path ff = fake_ffmpeg(dir.path(), "head -c 64000 /dev/zero\nprintf '  first\\nbad input \\n\\n' >&2\nexit 3\n");
  auto [tx, rx] = channel<AudioChunk>(4);
  std::string err = decode_error({ff.string(), "/x/in.wav", 0, std::nullopt, std::move(tx)});
  EXPECT_EQ(err, "ffmpeg failed: first\nbad input");
  EXPECT_FALSE(rx.recv());
  EXPECT_TRUE(process_registry().groups().empty());
}

// The script's ninth argument follows three whitelist pairs, -nostdin and -hide_banner. The
// fourteenth is a length, not an end time: 15.0 - 12.5 gives 2.500. A mismatch exits with 9 and
// shows up as a decode error.
TEST(WorkerAudio, ACleanEndSendsTheRemainder) {
  larkspool::testing::TempDir dir;
  // The arguments the worker gives ffmpeg, checked by the fake itself.
  fs::path ff = fake_ffmpeg(dir.path(),
                            "[ \"$9\" = -loglevel ] && [ \"${10}\" = error ] && [ \"${11}\" = -ss ] && [ \"${12}\" = "
                            "12.500 ] && [ \"${14}\" = 2.500 ] || exit 9\n"
                            "head -c 64001 /dev/zero\n");
  auto [tx, rx] = channel<AudioChunk>(4);
  EXPECT_EQ(decode_error({ff.string(), "/x/in.wav", 12.5, 15.0, std::move(tx)}), "");
  auto c = rx.recv();
  ASSERT_TRUE(c);
  EXPECT_EQ(c->samples.size(), 32000u);  // the odd last byte is dropped
  EXPECT_EQ(c->start, 12.5);
  EXPECT_FALSE(rx.recv());
}

// /dev/zero never ends, so only the refused send can stop this run. The exec keeps the shell's
// process id, so the number in the file still names the running process and its group.
TEST(WorkerAudio, NoReceiverStopsTheRunAndFfmpeg) {
  larkspool::testing::TempDir dir;
  fs::path pidfile = dir / "pid";
  fs::path ff = fake_ffmpeg(dir.path(), "echo $$ > '" + pidfile.string() + "'\nexec cat /dev/zero\n");
  auto [tx, rx] = channel<AudioChunk>(1);
  // Receiving needs a thread of its own because decode_audio keeps the calling thread busy until
  // the run stops.
  std::thread receiver = start_thread("receiver", [rx = std::move(rx)]() mutable {
    rx.recv();  // one chunk, then every receiver is gone
    rx.reset();
  });
  EXPECT_EQ(decode_error({ff.string(), "in.wav", 0, std::nullopt, std::move(tx)}), "transcription stopped");
  receiver.join();
  pid_t group = read_pid(pidfile);
  ASSERT_GT(group, 0);
  EXPECT_TRUE(process_group_gone(group));
  EXPECT_TRUE(process_registry().groups().empty());
}

TEST(WorkerAudio, AMissingFfmpegCannotBeStarted) {
  larkspool::testing::TempDir dir;
  auto [tx, rx] = channel<AudioChunk>(1);
  std::string err = decode_error({(dir / "none").string(), "in.wav", 0, std::nullopt, std::move(tx)});
  EXPECT_TRUE(err.starts_with("start ffmpeg: ")) << err;
}
