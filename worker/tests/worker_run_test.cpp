/*
 * Runs the finished worker program on real sound files and reads its output, error text and exit
 * status as a caller would. Each test gets its own folder with a spoken sentence in it. Expected
 * values come from decoding the same file again and, for word times, from calling the speech
 * library directly. The later tests cover the ways a run can end early: bad input, a bad model, a
 * closed output and a closed input.
 */
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <chrono>
#include <fstream>

#include "core/json.h"
#include "core/process/group_state.h"
#include "tests/support/temp_dir.h"
#include "worker/audio.h"
#include "worker/recognizer.h"
#include "worker/sherpa_api.h"
#include "worker/tests/worker_test_util.h"

using namespace larkspool;
using namespace larkspool::worker;
using namespace larkspool::worker::testing;
namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

const char* kSentence = "The quick brown fox jumps over the lazy dog, and then it runs away.";

class WorkerRunTest : public ::testing::Test {
protected:
  larkspool::testing::TempDir dir;
  fs::path speech = dir / "speech.wav";
  void SetUp() override { make_speech(speech, kSentence); }
  // Extra options go before the input file, which is the last argument.
  std::vector<std::string> args(const fs::path& input, std::vector<std::string> extra = {}) {
    std::vector<std::string> a = {"--model", kModel, "--ffmpeg", kFfmpeg};
    a.insert(a.end(), extra.begin(), extra.end());
    a.push_back(input.string());
    return a;
  }
};

// The ready line is included, so the results of recognition begin at index 1.
std::vector<Json> parse_lines(const WorkerRun& r) {
  std::vector<Json> out;
  for (const std::string& l : r.lines()) out.push_back(parse_json(l).root);
  return out;
}

// The recogniser's own result for the samples, straight from the library.
Json library_result(const std::vector<float>& samples) {
  // Must outlive the stream made from it; the stream is destroyed by hand below, before this goes
  // out of scope.
  Recognizer rec = create_recognizer(kModel, false, RecognizerSizing{1, 1, 1});
  const SherpaOnnxOfflineStream* s = SherpaOnnxCreateOfflineStream(rec.handle());
  SherpaOnnxAcceptWaveformOffline(s, 16000, samples.data(), int32_t(samples.size()));
  SherpaOnnxDecodeOfflineStream(rec.handle(), s);
  const char* json = SherpaOnnxGetOfflineStreamResultAsJson(s);
  Json out = Json::parse(json);
  // The text belongs to the library and is released by its own function, after the parser has
  // copied what it needs.
  SherpaOnnxDestroyOfflineStreamResultJson(json);
  SherpaOnnxDestroyOfflineStream(s);
  return out;
}

}  // namespace

TEST_F(WorkerRunTest, WordTimesAreTheRecognisersPlusTheStart) {
  WorkerRun r = run_worker(args(speech, {"--start", "0.5"}));
  ASSERT_EQ(r.status.code, 0) << r.err;
  EXPECT_EQ(r.err, "");
  std::vector<std::string> lines = r.lines();
  ASSERT_EQ(lines.size(), 2u) << r.out;
  EXPECT_EQ(lines[0], "{\"ready\":true}");

  // Decoded from the same start as the worker was given, so both recognise the same samples and
  // the results can be compared exactly.
  std::vector<float> samples = read_samples(speech, 0.5);
  Json expected = library_result(samples);
  Json line = parse_json(lines[1]).root;
  EXPECT_EQ(line["end"].get<double>(), 0.5 + double(samples.size()) / 16000.0);
  const Json& words = line["words"];
  const Json& tokens = expected["tokens"];
  ASSERT_GT(tokens.size(), 3u);
  ASSERT_EQ(words.size(), tokens.size());  // every token of the tiny model starts a word
  for (size_t i = 0; i < words.size(); ++i) {
    // Taken as float first, because that is the precision the library's times have. The sums below
    // are compared exactly, so the order of adding matters: time, start, then duration.
    double ts = double(expected["timestamps"][i].get<float>());
    double du = double(expected["durations"][i].get<float>());
    // Drops the space in front of the token, which marks the start of a word and isn't part of its
    // text.
    EXPECT_EQ(words[i]["text"], tokens[i].get<std::string>().substr(1));
    EXPECT_EQ(words[i]["start"].get<double>(), ts + 0.5);
    EXPECT_EQ(words[i]["end"].get<double>(), ts + 0.5 + du);
  }
}

// Silent chunks still get a line, so a reader learns how far the run has come. The 35 s are cut
// once at 20.01 s, and the remaining 14.99 s are too short for a second cut.
TEST_F(WorkerRunTest, SilenceGivesNoWords) {
  fs::path silence = dir / "silence.wav";
  run_ffmpeg({"-f", "lavfi", "-i", "anullsrc=r=16000:cl=mono", "-t", "35", silence.string()});
  WorkerRun r = run_worker(args(silence));
  ASSERT_EQ(r.status.code, 0) << r.err;
  EXPECT_EQ(r.out, "{\"ready\":true}\n{\"end\":20.01,\"words\":[]}\n{\"end\":35.0,\"words\":[]}\n");
}

TEST_F(WorkerRunTest, LongInputIsCutAtAQuietFrame) {
  fs::path mixed = dir / "mixed.wav";
  // The sentence is looped to fill 45 s, and faint noise is mixed in so that pauses differ in
  // energy. The seed makes the noise the same on every run.
  run_ffmpeg({"-stream_loop", "-1", "-i", speech.string(), "-f", "lavfi", "-i",
              "anoisesrc=a=0.003:c=pink:seed=7:r=16000", "-filter_complex",
              "[0:a]aresample=16000[s];[s][1:a]amix=inputs=2:duration=first", "-t", "45", "-ac", "1", "-ar", "16000",
              mixed.string()});
  WorkerRun r = run_worker(args(mixed));
  ASSERT_EQ(r.status.code, 0) << r.err;
  std::vector<Json> lines = parse_lines(r);
  // Ready and two chunks: wherever the first cut falls between 20.01 and 29.99 s, less than 30 s
  // remain.
  ASSERT_EQ(lines.size(), 3u) << r.out;
  double first_end = lines[1]["end"].get<double>();
  EXPECT_GE(first_end, 20.01);
  EXPECT_LE(first_end, 29.99);
  EXPECT_FALSE(lines[1]["words"].empty());
  EXPECT_NEAR(lines[2]["end"].get<double>(), 45.0, 0.001);

  // The frame around the cut is the quietest of the searched window.
  std::vector<float> s = read_samples(mixed);
  // The search below reads samples up to the end of the window, so they must exist.
  ASSERT_GE(s.size(), kChunkLimit);
  auto energy = [&](size_t from) {
    double e = 0;
    for (size_t j = from; j < from + kFrame; ++j) e += double(s[j]) * s[j];
    return e;
  };
  double least = 1e300;
  for (size_t k = 0; k < kFrames; ++k) least = std::min(least, energy(kEarliestCut + kFrame * k));
  // Turns the printed seconds back into a sample index; rounding removes the small error of the
  // division.
  size_t cut = size_t(std::llround(first_end * 16000));
  // A cut lies kCutOffset samples into its frame, so stepping back gives the frame's first sample.
  // The factor allows for rounding when the energies are summed.
  EXPECT_LE(energy(cut - kCutOffset), least * 1.001 + 1e-12);
  EXPECT_GT(least, 0.0);  // the noise leaves no exact silence to tie on
}

TEST_F(WorkerRunTest, BatchesOnTheCardPathCoverSeveralChunks) {
  fs::path longer = dir / "long.wav";
  // "-stream_loop 40" repeats the sentence 40 times after the first pass, enough for at least five
  // chunks.
  run_ffmpeg({"-stream_loop", "40", "-i", speech.string(), "-ac", "1", "-ar", "16000", longer.string()});
  WorkerRun one = run_worker(args(longer));
  WorkerRun batched = run_worker(args(longer, {"--provider", "cuda", "--batch", "8"}));
  ASSERT_EQ(one.status.code, 0) << one.err;
  ASSERT_EQ(batched.status.code, 0) << batched.err;
  std::vector<Json> a = parse_lines(one), b = parse_lines(batched);
  ASSERT_GE(a.size(), 6u);  // ready and at least five chunks
  // How many chunks share a batch depends on how fast ffmpeg feeds them on a busy machine
  // (WorkerRecognition.TheBatchLoopTakesTheChunksAlreadyWaiting checks the batching itself);
  // whatever the batches, each line ends where one of the single run's lines ends.
  ASSERT_LE(b.size(), a.size());
  // Lines can't be compared one to one when batches join chunks, so the words of each run are
  // gathered into one list. Both lists must agree in text and times.
  Json words_a = Json::array(), words_b = Json::array();
  std::vector<double> ends_a;
  for (size_t i = 1; i < a.size(); ++i) {
    ends_a.push_back(a[i]["end"].get<double>());
    for (const Json& w : a[i]["words"]) words_a.push_back(w);
  }
  for (size_t i = 1; i < b.size(); ++i) {
    EXPECT_NE(std::find(ends_a.begin(), ends_a.end(), b[i]["end"].get<double>()), ends_a.end());
    for (const Json& w : b[i]["words"]) words_b.push_back(w);
  }
  EXPECT_EQ(b.back()["end"], a.back()["end"]);
  EXPECT_EQ(write_json(words_a), write_json(words_b));
}

// The state of standard output shows how far a run got. The ready line is printed once the model
// has loaded, so a corrupt input comes after it and a bad model before it.
TEST_F(WorkerRunTest, FailuresAreOneErrorLine) {
  fs::path corrupt = dir / "corrupt.mp4";
  std::ofstream(corrupt) << "this is not a video";
  WorkerRun bad_file = run_worker(args(corrupt));
  EXPECT_EQ(bad_file.status.code, 1);
  EXPECT_EQ(bad_file.out, "{\"ready\":true}\n");
  // ffmpeg's own error text, trimmed, follows the message.
  EXPECT_TRUE(bad_file.err.starts_with("error: ffmpeg failed: [mov")) << bad_file.err;
  EXPECT_TRUE(bad_file.err.ends_with("Invalid data found when processing input\n")) << bad_file.err;

  WorkerRun no_model = run_worker({"--model", (dir / "nothing").string(), "--ffmpeg", kFfmpeg, speech.string()});
  EXPECT_EQ(no_model.status.code, 1);
  EXPECT_EQ(no_model.out, "");
  EXPECT_EQ(no_model.err, "error: failed to load model from " + (dir / "nothing").string() + "\n");

  // A model the library would end the process on (its metadata is gone).
  fs::path damaged = dir / "damaged";
  Command make("/usr/bin/python3");
  make.arg(std::string(LARKSPOOL_SOURCE_DIR) + "/tests/support/make_tiny_tdt_model.py")
      .arg(damaged.string())
      .arg("--no-metadata");
  ASSERT_TRUE(run_captured(std::move(make)).status.success());
  WorkerRun bad_model = run_worker({"--model", damaged.string(), "--ffmpeg", kFfmpeg, speech.string()});
  EXPECT_EQ(bad_model.status.code, 1);
  EXPECT_EQ(bad_model.out, "");
  // Only the end is compared, because the library may print text of its own ahead of the worker's
  // line.
  EXPECT_TRUE(bad_model.err.ends_with("error: failed to load model from " + damaged.string() + "\n")) << bad_model.err;

  WorkerRun no_ffmpeg = run_worker({"--model", kModel, "--ffmpeg", (dir / "ffmpeg").string(), speech.string()});
  EXPECT_EQ(no_ffmpeg.status.code, 1);
  EXPECT_TRUE(no_ffmpeg.err.starts_with("error: start ffmpeg: ")) << no_ffmpeg.err;

  // 0.05 s are 800 samples, under the 1600 a remainder needs. The run succeeds with no chunk line
  // at all.
  fs::path tiny = dir / "tiny.wav";
  run_ffmpeg({"-f", "lavfi", "-i", "sine=f=300:r=16000", "-t", "0.05", tiny.string()});
  WorkerRun short_input = run_worker(args(tiny));
  EXPECT_EQ(short_input.status.code, 0);
  EXPECT_EQ(short_input.out, "{\"ready\":true}\n");
}

// The second argument is the folder the worker is started in, and the input name has meaning only
// from there.
TEST_F(WorkerRunTest, ARelativeInputIsFoundFromTheWorkersFolder) {
  WorkerRun r = run_worker({"--model", kModel, "--ffmpeg", kFfmpeg, "speech.wav"}, dir.path());
  EXPECT_EQ(r.status.code, 0) << r.err;
  ASSERT_EQ(r.lines().size(), 2u) << r.out;
}

TEST_F(WorkerRunTest, AClosedStandardOutputIsABrokenPipe) {
  Command cmd(kWorker);
  cmd.args = args(speech);
  Child child = spawn(std::move(cmd));
  // Closes the only reading end. Should the ready line have slipped into the pipe before this, the
  // line with the words would still fail.
  child.take_stdout().reset();
  Fd err = child.take_stderr();
  std::string text;
  char buf[512];
  // Error text is read to its end before waiting, so the worker can't block on a full pipe.
  for (ssize_t n; (n = ::read(err.get(), buf, sizeof buf)) > 0;) text.append(buf, size_t(n));
  ExitStatus st = child.wait();
  // An exit code shows that the worker saw the failed write itself and wasn't ended by the
  // broken-pipe signal.
  EXPECT_EQ(st.code, 1);
  EXPECT_EQ(text, "error: Broken pipe\n");
}

TEST_F(WorkerRunTest, ClosingStandardInputStopsEverything) {
  fs::path pidfile = dir / "ffmpeg.pid";
  fs::path fake = dir / "slow-ffmpeg";
  // The script records its id, sends two seconds of sound and then waits on a background sleep.
  // Stopping the shell alone would leave the sleep running, so the test passes only if the whole
  // group is ended. Two seconds are too few for a cut, so the worker is still waiting for more
  // when its input closes.
  std::ofstream(fake) << "#!/bin/sh\necho $$ > '" << pidfile.string() << "'\n"
                      << "head -c 64000 /dev/zero\nsleep 60 &\nwait\n";
  fs::permissions(fake, fs::perms::owner_all);

  Command cmd(kWorker);
  cmd.args = {"--model", kModel, "--ffmpeg", fake.string(), "--exit-on-stdin-close", speech.string()};
  cmd.stdin_mode = Stdio::Pipe;
  Child child = spawn(std::move(cmd));
  Fd in = child.take_stdin();
  Fd out = child.take_stdout();
  Fd err = child.take_stderr();
  char buf[64];
  // The ready line is 15 bytes with its newline. Reading exactly that many shows the model is
  // loaded before the test goes on.
  ASSERT_EQ(::read(out.get(), buf, 15), 15);
  EXPECT_EQ(std::string(buf, 15), "{\"ready\":true}\n");
  pid_t group = 0;
  // The shell creates the file before it writes the number, so an empty file has to be read again.
  ASSERT_TRUE(eventually([&] { return (group = read_pid(pidfile)) > 0; }));
  // Seeing the group alive first gives meaning to the later check that it is gone.
  EXPECT_FALSE(process_group_gone(group));

  // The worker's standard input now reaches its end, which is the signal to stop. It exits with 1
  // and prints no error line.
  in.reset();
  ExitStatus st = child.wait();
  EXPECT_EQ(st.code, 1);
  std::string err_text;
  for (ssize_t n; (n = ::read(err.get(), buf, sizeof buf)) > 0;) err_text.append(buf, size_t(n));
  EXPECT_EQ(err_text, "");
  // The killed members are orphans now: zombies until someone reaps them, and dead already.
  EXPECT_TRUE(eventually([&] { return process_group_gone(group); }));

  // Started with standard input already closed, it ends at once.
  Command closed(kWorker);
  closed.args = {"--model", kModel, "--ffmpeg", fake.string(), "--exit-on-stdin-close", speech.string()};
  closed.stdin_mode = Stdio::Null;
  CapturedRun r = run_captured(std::move(closed));
  EXPECT_EQ(r.status.code, 1);
  EXPECT_EQ(r.err, "");
}
