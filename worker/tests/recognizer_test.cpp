/*
 * Follows recognition from the model folder to the printed lines. The first tests feed result
 * JSON, model file names and token lists to the functions that judge them, without loading a
 * model. The later ones load the small test model, or damaged copies of it, and send chunks
 * through a channel to recognize_and_write while standard output is captured. A channel must be
 * closed before that call, since it is made on the thread that filled the channel.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "core/error.h"
#include "tests/support/temp_dir.h"
#include "worker/recognizer.h"
#include "worker/run.h"
#include "worker/tests/worker_test_util.h"

using namespace larkspool;
using namespace larkspool::worker;
using namespace larkspool::worker::testing;
namespace fs = std::filesystem;

namespace {

// Replaces any earlier content and closes the file before returning, so the next call reads all of
// it.
void write(const fs::path& p, const std::string& text) { std::ofstream(p, std::ios::binary) << text; }

// An empty result means the model loaded; the recogniser itself is dropped at once.
std::string load_error(const std::string& folder) {
  try {
    create_recognizer(folder, false, RecognizerSizing{1, 1, 1});
  } catch (const Error& e) {
    return e.message();
  }
  return "";
}

// copy_file throws when the target exists, so each copy needs a fresh folder. Tests damage such
// copies because kModel is shared.
void copy_model(const fs::path& to) {
  fs::create_directories(to);
  for (const auto& e : fs::directory_iterator(kModel)) fs::copy_file(e.path(), to / e.path().filename());
}

}  // namespace

TEST(WorkerResult, TokensBecomeWords) {
  struct Case {
    std::string json;
    std::vector<Word> words;
  };
  // Times are read as float and then widened, which is why the expected values say double(0.2f)
  // and not 0.2.
  const std::string hello = R"("text":"x","tokens":[" Hel","lo"," world"],"timestamps":[0.0,0.2,0.5])";
  // A token that begins with a space starts a new word, and so does the first token without one; a
  // token that is only a space starts none. With durations, a word ends at its last token's start
  // plus duration: "lo" gives 10 + 0.2 + 0.2. Without them it ends where the next token starts,
  // and the last word gets 0.1 s. Tokens beyond the last timestamp are ignored. A result without
  // text or timestamps, with a wrong type, or with broken JSON gives no words.
  const std::vector<Case> cases = {
      {"{" + hello + R"(,"durations":[0.2,0.2,0.3]})",
       {{"Hello", 10.0, 10.0 + double(0.2f) + double(0.2f)},
        {"world", 10.0 + double(0.5f), 10.0 + double(0.5f) + double(0.3f)}}},
      {"{" + hello + "}",
       {{"Hello", 10.0, 10.0 + double(0.5f)}, {"world", 10.0 + double(0.5f), 10.0 + double(0.5f) + 0.1}}},
      {R"({"text":"","tokens":["He","llo"],"timestamps":[1,2],"lang":""})", {{"Hello", 11.0, 12.0 + 0.1}}},
      {R"({"text":"","tokens":[" Hel"," ","lo"],"timestamps":[0,1,2],"durations":[1,1,1]})", {{"Hello", 10.0, 13.0}}},
      {R"({"text":"","tokens":[" a"," b"," c"],"timestamps":[0,1]})", {{"a", 10.0, 11.0}, {"b", 11.0, 11.1}}},
      {R"({"text":"","tokens":["\u3000x"," y"],"timestamps":[0,1],"durations":null})",
       {{"x", 10.0, 11.0}, {"y", 11.0, 11.1}}},
      {R"({"text":"","tokens":[" a"]})", {}},
      {R"({"text":"","tokens":[" a"],"timestamps":null})", {}},
      {R"({"tokens":[" a"],"timestamps":[0]})", {}},
      {R"({"text":"","tokens":[" a"],"timestamps":["0"]})", {}},
      {R"({"text":"","tokens":[" a"],"timestamps":[0]} x)", {}},
      {R"({"text":"","tokens":[" a"],"timestamps":[0])", {}},
  };
  for (const Case& c : cases) {
    std::vector<Word> got = read_result_json(c.json, 10.0);
    // Stops here on a different count, since the loop indexes both lists.
    ASSERT_EQ(got.size(), c.words.size()) << c.json;
    for (size_t i = 0; i < got.size(); ++i) {
      EXPECT_EQ(got[i].text, c.words[i].text) << c.json;
      EXPECT_DOUBLE_EQ(got[i].start, c.words[i].start) << c.json;
      EXPECT_DOUBLE_EQ(got[i].end, c.words[i].end) << c.json;
    }
  }
}

// Files pile up from step to step, so each expectation shows which name wins over those already
// there: fp16 comes before the plain name. With no file at all the int8 name is still returned,
// and the failure is left to loading.
TEST(WorkerModel, FilesAreChosenInOrder) {
  larkspool::testing::TempDir dir;
  EXPECT_EQ(find_model_file(dir.path(), "encoder"), (dir / "encoder.int8.onnx").string());
  write(dir / "encoder.onnx", "");
  EXPECT_EQ(find_model_file(dir.path(), "encoder"), (dir / "encoder.onnx").string());
  write(dir / "encoder.fp16.onnx", "");
  EXPECT_EQ(find_model_file(dir.path(), "encoder"), (dir / "encoder.fp16.onnx").string());
  fs::create_directory(dir / "encoder.int8.onnx");  // a folder is not the file
  EXPECT_EQ(find_model_file(dir.path(), "encoder"), (dir / "encoder.fp16.onnx").string());
  write(dir / "decoder.fp32.onnx", "");
  EXPECT_EQ(find_model_file(dir.path(), "decoder"), (dir / "decoder.fp32.onnx").string());
}

// Ids must run from 0 without gap or repeat, with <blk> holding the last one. A carriage return at
// the end of a line is tolerated, and a file that can't be read counts as unsound.
TEST(WorkerModel, TokensFileChecks) {
  larkspool::testing::TempDir dir;
  const std::vector<std::pair<std::string, bool>> cases = {
      {"\xe2\x96\x81la 0\nb 1\n<blk> 2\n", true},
      {"a 0\n2\n<blk> 1\n", false},    // <blk> not last
      {"a 0\n1\n<blk> 2\r\n", true},   // a lone id is the space symbol
      {"a 0\nb 2\n<blk> 3\n", false},  // a gap
      {"a 0\nb 0\n<blk> 1\n", false},  // a repeat
      {"a 0\nb x\n<blk> 2\n", false},
      {"a 0 1\n<blk> 1\n", false},
      {"a 0\nb 1\n", false},  // no blank
      {"", false},
  };
  for (const auto& [text, sound] : cases) {
    write(dir / "tokens.txt", text);
    EXPECT_EQ(tokens_file_is_sound(dir / "tokens.txt"), sound) << text;
  }
  EXPECT_FALSE(tokens_file_is_sound(dir / "missing.txt"));
}

// Every load runs inside the test process, so a library that ended the process on a bad model
// would take the whole test program with it.
TEST(WorkerModel, BrokenModelsFailToLoadWithoutEndingTheProcess) {
  larkspool::testing::TempDir dir;
  const std::string msg = "failed to load model from ";
  EXPECT_EQ(load_error((dir / "none").string()), msg + (dir / "none").string());

  copy_model(dir / "garbage");
  write(dir / "garbage" / "joiner.int8.onnx", "not a model");
  EXPECT_EQ(load_error((dir / "garbage").string()), msg + (dir / "garbage").string());

  copy_model(dir / "tokens");
  write(dir / "tokens" / "tokens.txt", "a 0\nb 1\n");
  EXPECT_EQ(load_error((dir / "tokens").string()), msg + (dir / "tokens").string());

  // An undamaged copy loads, which shows that the failures above come from the damage and not from
  // the copying.
  copy_model(dir / "good");
  EXPECT_EQ(load_error((dir / "good").string()), "");
}

TEST(WorkerRecognition, ThreadsWriteLinesInChunkOrder) {
  check_library_version();
  Recognizer rec = create_recognizer(kModel, false, RecognizerSizing{3, 1, 1});
  // With a single worker the order would hold by itself and the test would show nothing.
  ASSERT_EQ(rec.workers(), 3u);
  larkspool::testing::TempDir dir;
  make_speech(dir / "speech.wav", "one two three four five six seven");
  std::vector<float> speech = read_samples(dir / "speech.wav");
  ASSERT_GT(speech.size(), 16000u);
  // Long and short chunks alternate so later chunks tend to finish first.
  auto [tx, rx] = channel<AudioChunk>();
  std::vector<double> ends;
  double start = 100;
  for (int i = 0; i < 9; ++i) {
    AudioChunk c;
    c.start = start;
    // Chunks 0, 3 and 6 hold the speech six times and the others once, so a short neighbour can
    // overtake a long one.
    size_t reps = i % 3 == 0 ? 6 : 1;
    for (size_t r = 0; r < reps; ++r) c.samples.insert(c.samples.end(), speech.begin(), speech.end());
    // Each chunk starts where the one before it ends, so the list of ends also gives the order
    // expected in the output.
    ends.push_back(chunk_end(c));
    start = ends.back();
    tx.send(std::move(c));
  }
  // Closing the sending end lets recognition finish once the nine chunks are used up.
  tx.reset();
  std::optional<Error> err;
  std::string out = capture_stdout([&] { err = recognize_and_write(rec, std::move(rx)); });
  ASSERT_FALSE(err);
  std::vector<std::string> lines;
  // Only text up to a newline counts as a line, so an unfinished last line would show in the
  // count.
  for (size_t at = 0, nl; (nl = out.find('\n', at)) != std::string::npos; at = nl + 1)
    lines.push_back(out.substr(at, nl - at));
  ASSERT_EQ(lines.size(), 9u);
  double prev_end = 100;
  for (size_t i = 0; i < lines.size(); ++i) {
    Json line = parse_json(lines[i]).root;
    EXPECT_EQ(line["end"].get<double>(), ends[i]);
    ASSERT_FALSE(line["words"].empty()) << lines[i];
    for (const Json& w : line["words"]) {
      // The first tolerance covers rounding only. The second is wider because a token's duration
      // may run a little past the end of its chunk.
      EXPECT_GE(w["start"].get<double>(), prev_end - 1e-9);
      EXPECT_LE(w["end"].get<double>(), ends[i] + 0.25);
    }
    prev_end = ends[i];
  }
}

// All ten chunks wait before recognition starts, so the batches are certain: eight, then two. Each
// batch prints one line with the end of its last chunk. Chunk 7 starts at 7 and lasts 8000
// samples, giving 7.5; chunk 9 gives 9.5.
TEST(WorkerRecognition, TheBatchLoopTakesTheChunksAlreadyWaiting) {
  Recognizer rec = create_recognizer(kModel, false, RecognizerSizing{1, 1, 8});
  auto [tx, rx] = channel<AudioChunk>();
  std::vector<double> ends;
  for (int i = 0; i < 10; ++i) {
    AudioChunk c;
    c.start = i;
    c.samples.assign(8000, 0.0f);
    ends.push_back(chunk_end(c));
    tx.send(std::move(c));
  }
  tx.reset();
  std::optional<Error> err;
  std::string out = capture_stdout([&] { err = recognize_and_write(rec, std::move(rx)); });
  ASSERT_FALSE(err);
  EXPECT_EQ(out, "{\"end\":7.5,\"words\":[]}\n{\"end\":9.5,\"words\":[]}\n");
}
