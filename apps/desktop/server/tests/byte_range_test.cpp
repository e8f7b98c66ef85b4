/*
 * Feeds a table of Range header values and file sizes to parse_byte_range and compares each answer
 * with the inclusive span it should give, or with no range at all. The size matters as much as the
 * text, since an open or oversized end is cut to the last byte of the file.
 */
#include <gtest/gtest.h>

#include "apps/desktop/server/byte_range.h"

namespace larkspool {
namespace {

TEST(ByteRange, Forms) {
  struct Case {
    const char* value;
    uint64_t size;
    // Both ends are inclusive: the last 200 of 1000 bytes are 800 to 999.
    std::optional<std::pair<uint64_t, uint64_t>> want;
  };
  const Case cases[] = {
      {"bytes=0-499", 1000, {{0, 499}}},
      {"bytes=500-", 1000, {{500, 999}}},
      {"bytes=-200", 1000, {{800, 999}}},
      {"bytes=-5000", 1000, {{0, 999}}},  // more than the file: all of it
      {"bytes=0-5000", 1000, {{0, 999}}},
      {"bytes= 10 - 20 ", 1000, {{10, 20}}},
      {"bytes=\u00a010-20\u3000", 1000, {{10, 20}}},  // Unicode blanks too
      {"bytes=+3-+4", 1000, {{3, 4}}},
      {"bytes=999-999", 1000, {{999, 999}}},
      {"bytes=1000-", 1000, std::nullopt},
      {"bytes=5-3", 1000, std::nullopt},
      {"bytes=-0", 1000, std::nullopt},
      {"bytes=-", 1000, std::nullopt},
      {"bytes=0-1,5-6", 1000, std::nullopt},
      {"bytes=abc", 1000, std::nullopt},
      {"bytes=1-a", 1000, std::nullopt},
      {"bytes=+-5", 1000, std::nullopt},
      {"bytes=18446744073709551616-", 1000, std::nullopt},  // past 64 bits
      {"bytes=0-18446744073709551615", 1000, {{0, 999}}},
      {"items=0-1", 1000, std::nullopt},
      {"bytes =0-1", 1000, std::nullopt},
      {"Bytes=0-1", 1000, std::nullopt},
      {"bytes=0-0", 0, std::nullopt},  // nothing fits an empty file
      {"bytes=-1", 0, std::nullopt},
  };
  for (const auto& c : cases) {
    auto got = parse_byte_range(c.value, c.size);
    // A mismatch ends the test here, because the checks below read c.want, which may be empty when
    // got is not.
    ASSERT_EQ(got.has_value(), c.want.has_value()) << c.value;
    if (got) {
      EXPECT_EQ(got->first, c.want->first) << c.value;
      EXPECT_EQ(got->last, c.want->second) << c.value;
    }
  }
}

}  // namespace
}  // namespace larkspool
