/*
 * Runs programs to their end for tests and hands back what they printed, and prepares and decodes
 * audio through command-line tools. Both run functions build a command and pass it to one shared
 * helper, which collects stdout, stderr and exit status into a WorkerRun without judging the
 * status. The audio helpers instead check the exit status themselves through gtest.
 */
#include "worker/tests/worker_test_util.h"

#include <fcntl.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>

#include "core/files.h"
#include "core/process/fd.h"
#include "core/process/line_reader.h"
#include "core/text.h"
#include "worker/audio.h"

namespace larkspool::worker::testing {

namespace {

std::string read_fd(Fd fd) { return read_to_end(std::move(fd)); }

}  // namespace

std::vector<std::string> WorkerRun::lines() const {
  std::vector<std::string> out;
  std::istringstream in(this->out);
  // A final newline adds no empty entry, but blank lines inside are kept: "a\n\nb\n" gives "a", ""
  // and "b".
  for (std::string l; std::getline(in, l);) out.push_back(l);
  return out;
}

namespace {

WorkerRun run(Command cmd) {
  cmd.stdin_mode = Stdio::Null;
  Child child = spawn(std::move(cmd));
  // The stderr reader starts before stdout is read, since a child that fills an undrained pipe
  // blocks and stdout would never reach its end.
  OutputReader err = spawn_stderr_reader(child.take_stderr());
  WorkerRun run;
  run.out = read_fd(child.take_stdout());
  run.err = err.join();
  run.status = child.wait();
  return run;
}

}  // namespace

WorkerRun run_worker(const std::vector<std::string>& args, std::optional<std::filesystem::path> cwd) {
  Command cmd(kWorker);
  cmd.args = args;
  cmd.cwd = cwd;
  return run(std::move(cmd));
}

WorkerRun run_program(const std::string& program, const std::vector<std::string>& args,
                      std::vector<std::pair<std::string, std::string>> env) {
  Command cmd(program);
  cmd.args = args;
  cmd.env = std::move(env);
  return run(std::move(cmd));
}

void run_ffmpeg(const std::vector<std::string>& args) {
  Command cmd(kFfmpeg);
  cmd.arg("-nostdin").arg("-hide_banner").arg("-loglevel").arg("error").arg("-y");
  for (const auto& a : args) cmd.arg(a);
  CapturedRun r = run_captured(std::move(cmd));
  // ASSERT_TRUE returns from this function only, so the calling test carries on after a failure.
  ASSERT_TRUE(r.status.success()) << r.err;
}

void make_speech(const std::filesystem::path& out, const std::string& text) {
  Command cmd("/usr/bin/espeak-ng");
  cmd.arg("-w").arg(out.string()).arg(text);
  CapturedRun r = run_captured(std::move(cmd));
  ASSERT_TRUE(r.status.success()) << r.err;
}

std::vector<float> read_samples(const std::filesystem::path& file, double start) {
  Command cmd(kFfmpeg);
  cmd.arg("-nostdin").arg("-loglevel").arg("error");
  // Placed before -i, -ss seeks in the input, so decoding starts near that point.
  if (start > 0) cmd.arg("-ss").arg(three_decimals(start));
  cmd.arg("-i")
      .arg(file.string())
      .arg("-vn")
      .arg("-ac")
      .arg("1")
      .arg("-ar")
      .arg("16000")
      .arg("-f")
      .arg("s16le")
      .arg("pipe:1");
  CaptureLimits limits;
  // 256 MiB at 32,000 bytes per second holds about 2 hours 20 minutes of sound.
  limits.max_output = 256 << 20;
  CapturedRun r = run_captured(std::move(cmd), limits);
  // ASSERT_TRUE needs a void function; with EXPECT_TRUE, whatever was decoded is still converted
  // and returned.
  EXPECT_TRUE(r.status.success()) << r.err;
  std::vector<float> samples;
  SampleConverter c;
  c.convert(std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(r.out.data()), r.out.size()), samples);
  return samples;
}

pid_t read_pid(const std::filesystem::path& file) {
  std::optional<std::string> text = read_file_if_exists(file);
  // The newline marks a complete write: "12" may be the start of "1234\n", so it gives 0.
  if (!text || !text->ends_with('\n')) return 0;
  return static_cast<pid_t>(parse_i64(trim_ascii_space(*text)).value_or(0));
}

std::string capture_stdout(const std::function<void()>& f) {
  // Text still buffered from earlier would otherwise land in the capture.
  std::fflush(stdout);
  char name[] = "/tmp/worker-stdout-XXXXXX";
  int file = mkstemp(name);
  // The unlinked file lives on until its last descriptor closes.
  unlink(name);
  int saved = dup(STDOUT_FILENO);
  dup2(file, STDOUT_FILENO);
  try {
    f();
  } catch (...) {
    dup2(saved, STDOUT_FILENO);
    close(saved);
    close(file);
    throw;
  }
  dup2(saved, STDOUT_FILENO);
  close(saved);
  // The duplicated descriptor shares its offset with this one, so writing left it at the end.
  lseek(file, 0, SEEK_SET);
  std::string text = read_fd(Fd(file));
  return text;
}

}  // namespace larkspool::worker::testing
