/*
 * Pins down the exact bytes of the worker's output lines: how numbers are spelled, the order of
 * keys and the escaping of text.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "worker/output.h"

using namespace larkspool::worker;

TEST(WorkerOutput, NumbersAreSpelledAsTheLinesWantThem) {
  // Digits are as many as needed to read the same double back, and whole numbers keep ".0". The
  // neighbouring rows mark where exponents begin: 1e15 and 1e-5 are written out, 1e16 and 2e-6 are
  // not. JSON has no infinity or NaN, so both become null.
  const std::vector<std::pair<double, std::string>> cases = {
      {0.1 + 0.2, "0.30000000000000004"},
      {12.5, "12.5"},
      {7, "7.0"},
      {30, "30.0"},
      {1230, "1230.0"},
      {0.08, "0.08"},
      {0.00012, "0.00012"},
      {1e-5, "0.00001"},
      {2e-6, "2e-6"},
      {1.25e-7, "1.25e-7"},
      {1e15, "1000000000000000.0"},
      {1e16, "1e+16"},
      {2.5e20, "2.5e+20"},
      {0.0, "0.0"},
      {-0.0, "-0.0"},
      {-12.34, "-12.34"},
      {29.99, "29.99"},
      {std::numeric_limits<double>::infinity(), "null"},
      {std::nan(""), "null"},
  };
  for (const auto& [v, text] : cases) EXPECT_EQ(output_number(v), text) << text;
}

TEST(WorkerOutput, LinesHaveSortedKeysAndEscapedText) {
  EXPECT_EQ(kReadyLine, "{\"ready\":true}\n");
  EXPECT_EQ(kReadyLine.size(), 15u);
  EXPECT_EQ(words_line({}, 30), "{\"end\":30.0,\"words\":[]}\n");
  EXPECT_EQ(words_line({{"Hello", 10.0, 10.4}}, 29.99),
            "{\"end\":29.99,\"words\":[{\"end\":10.4,\"start\":10.0,\"text\":\"Hello\"}]}\n");
  // Control characters are escaped, while UTF-8 text passes through unchanged.
  EXPECT_EQ(words_line({{"a\"b\\c\td\x1b", 1, 2}, {"\xe6\x97\xa5\xe6\x9c\xac caf\xc3\xa9", 2, 3}}, 3),
            "{\"end\":3.0,\"words\":[{\"end\":2.0,\"start\":1.0,\"text\":\"a\\\"b\\\\c\\td\\u001b\"},"
            "{\"end\":3.0,\"start\":2.0,\"text\":\"\xe6\x97\xa5\xe6\x9c\xac caf\xc3\xa9\"}]}\n");
}
