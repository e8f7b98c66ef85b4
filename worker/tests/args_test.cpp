/*
 * Checks how command-line arguments become worker settings, first through the parser and then
 * through the real program. One helper turns a thrown Error into its text so that tables of bad
 * command lines can be compared message by message; another supplies the two required options, so
 * a case shows only its own mistake. The last test starts the worker and expects the same messages
 * on standard error, after "error: ".
 */
#include <gtest/gtest.h>

#include <cmath>

#include "core/error.h"
#include "worker/args.h"
#include "worker/tests/worker_test_util.h"

using namespace larkspool;
using namespace larkspool::worker;

namespace {

// An empty result means the arguments were accepted. Only Error is caught, so another kind of
// exception fails the test that called this.
std::string parse_error(const std::vector<std::string>& args) {
  try {
    parse_worker_args(args);
  } catch (const Error& e) {
    return e.message();
  }
  return "";
}

// The audio file is not included: cases add their own, before or after the option they try out.
const std::vector<std::string> kBase = {"--model", "m", "--ffmpeg", "f"};

std::vector<std::string> with_base(std::vector<std::string> extra) {
  std::vector<std::string> a = kBase;
  a.insert(a.end(), extra.begin(), extra.end());
  return a;
}

}  // namespace

TEST(WorkerArgs, BadCommandLinesGiveTheirMessages) {
  struct Case {
    std::vector<std::string> args;
    std::string message;
  };
  // Required arguments are reported in the order model, ffmpeg, audio file. A trailing "--model"
  // counts as not given, while a trailing "--start" is told it needs a value. Empty text has a
  // message of its own, apart from malformed text. 18446744073709551616 is 2^64, one more than 64
  // bits hold. Provider names are case-sensitive, and a rejected one is printed with its quotes,
  // backslashes and tabs escaped.
  const std::vector<Case> cases = {
      {{}, "--model is required"},
      {{"--model"}, "--model is required"},
      {{"--model", "m", "in"}, "--ffmpeg is required"},
      {{"--model", "m", "--ffmpeg", "f"}, "an audio file is required"},
      {with_base({"in", "--start"}), "--start needs a value"},
      {with_base({"in", "--end"}), "--end needs a value"},
      {with_base({"in", "--batch"}), "--batch needs a value"},
      {with_base({"--start", "abc", "in"}), "--start: invalid float literal"},
      {with_base({"--start", "", "in"}), "--start: cannot parse float from empty string"},
      {with_base({"--end", "1e", "in"}), "--end: invalid float literal"},
      {with_base({"--end", " 1", "in"}), "--end: invalid float literal"},
      {with_base({"--start", "+-1", "in"}), "--start: invalid float literal"},
      {with_base({"--start", "0x10", "in"}), "--start: invalid float literal"},
      {with_base({"--batch", "-1", "in"}), "--batch: invalid digit found in string"},
      {with_base({"--batch", "+", "in"}), "--batch: invalid digit found in string"},
      {with_base({"--batch", "", "in"}), "--batch: cannot parse integer from empty string"},
      {with_base({"--batch", "18446744073709551616", "in"}), "--batch: number too large to fit in target type"},
      {with_base({"--provider", "CUDA", "in"}), "unknown provider Some(\"CUDA\")"},
      {with_base({"--provider", "gpu", "in"}), "unknown provider Some(\"gpu\")"},
      {with_base({"--provider", "a\"b\\c\td", "in"}), "unknown provider Some(\"a\\\"b\\\\c\\td\")"},
      {with_base({"in", "--provider"}), "unknown provider None"},
      {with_base({"--verbose", "in"}), "unexpected argument --verbose"},
      {with_base({"one", "two"}), "unexpected argument two"},
  };
  for (const Case& c : cases) {
    std::string joined;
    // Brackets keep an empty argument visible in the failure text.
    for (const auto& a : c.args) joined += "[" + a + "]";
    EXPECT_EQ(parse_error(c.args), c.message) << joined;
  }
}

// An option takes the next argument as its value even when that looks like an option: the model
// here is named "--ffmpeg", and only the second "--ffmpeg" is the option. A lone "-" is an input.
TEST(WorkerArgs, ValuesAreReadAsTheLastOneGiven) {
  WorkerArgs a = parse_worker_args({"--model", "--ffmpeg", "--ffmpeg", "x", "--start", "5", "--start", "7", "--end",
                                    ".5", "--batch", "+4", "--provider", "cuda", "--exit-on-stdin-close", "-"});
  EXPECT_EQ(a.model, "--ffmpeg");
  EXPECT_EQ(a.ffmpeg, "x");
  EXPECT_EQ(a.input, "-");
  EXPECT_EQ(a.start, 7.0);
  ASSERT_TRUE(a.end);
  EXPECT_EQ(*a.end, 0.5);
  EXPECT_EQ(a.batch, 4u);
  EXPECT_TRUE(a.cuda);
  EXPECT_TRUE(a.exit_on_stdin_close);
}

// 1e999 is too large for a double and becomes infinity without an error, whereas an integer past
// UINT64_MAX is refused.
TEST(WorkerArgs, FloatsFollowTheReader) {
  EXPECT_EQ(parse_float_arg("12.500"), 12.5);
  EXPECT_EQ(parse_float_arg("1e3"), 1000.0);
  EXPECT_EQ(parse_float_arg("-2."), -2.0);
  EXPECT_EQ(parse_float_arg("+3"), 3.0);
  EXPECT_TRUE(std::isinf(parse_float_arg("Infinity")));
  EXPECT_TRUE(std::isinf(parse_float_arg("-inf")));
  EXPECT_TRUE(std::isnan(parse_float_arg("NaN")));
  EXPECT_TRUE(std::isinf(parse_float_arg("1e999")));
  EXPECT_EQ(parse_unsigned_arg("0"), 0u);
  EXPECT_EQ(parse_unsigned_arg("18446744073709551615"), UINT64_MAX);
}

TEST(WorkerProgram, CommandLineErrorsAreOneLineAndStatusOne) {
  using namespace larkspool::worker::testing;
  struct Case {
    std::vector<std::string> args;
    std::string line;
  };
  const std::vector<Case> cases = {
      {{}, "error: --model is required\n"},
      {with_base({"--start", "abc", "in"}), "error: --start: invalid float literal\n"},
      {with_base({"--provider", "CUDA", "in"}), "error: unknown provider Some(\"CUDA\")\n"},
      {with_base({"--batch", "-1", "in"}), "error: --batch: invalid digit found in string\n"},
      {with_base({"in", "--verbose"}), "error: unexpected argument --verbose\n"},
  };
  for (const Case& c : cases) {
    WorkerRun r = run_worker(c.args);
    EXPECT_EQ(r.err, c.line);
    // Nothing may reach standard output, not even the ready line.
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.status.code, 1);
  }
}
