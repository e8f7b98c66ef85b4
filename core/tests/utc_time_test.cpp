/*
 * Pins the writing of seconds since 1970 as UTC text and the reading of such text back into
 * seconds. The writer is tried on rounding, a leap day and extreme input; the reader runs through
 * a table where an empty optional marks text it must refuse.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "core/utc_time.h"

using namespace larkspool;

TEST(FormatUtcTime, WholeSecondsInUtc) {
  EXPECT_EQ(format_utc_time(1700000000), "2023-11-14T22:13:20Z");
  EXPECT_EQ(format_utc_time(1700000000.4), "2023-11-14T22:13:20Z");
  // Rounding goes to the nearest second, so a half moves on from :20 to :21.
  EXPECT_EQ(format_utc_time(1700000000.5), "2023-11-14T22:13:21Z");
  EXPECT_EQ(format_utc_time(0), "1970-01-01T00:00:00Z");
  EXPECT_EQ(format_utc_time(std::nan("")), "1970-01-01T00:00:00Z");
  EXPECT_EQ(format_utc_time(-0.5), "1969-12-31T23:59:59Z");  // halves away from zero
  EXPECT_EQ(format_utc_time(951782400), "2000-02-29T00:00:00Z");
  EXPECT_EQ(format_utc_time(253402300799), "9999-12-31T23:59:59Z");
  // Clamped to the 64-bit range, never undefined.
  EXPECT_FALSE(format_utc_time(std::numeric_limits<double>::infinity()).empty());
  EXPECT_FALSE(format_utc_time(-1e300).empty());
}

TEST(ParseRfc3339, ReadsTheFixedFieldsAndTheZone) {
  // The zone offset is taken away from the written time: midnight at -00:30 is 00:30 in UTC, hence
  // 1800. The marks between hours, minutes and seconds may be other characters, but the T and the
  // offset's colon may not.
  const std::vector<std::pair<std::string, std::optional<double>>> cases = {
      {"1970-01-01T00:00:00Z", 0},
      {"1970-01-02T00:00:00.25Z", 86400.25},
      {"1970-01-01T01:00:00+01:00", 0},
      {"1970-01-01T00:00:00-00:30", 1800},
      {"1969-12-31T23:59:59Z", -1},
      {"1970-02-30T00:00:00Z", 5184000},  // runs on into March, as 1970-03-02
      {"1970-03-02T00:00:00Z", 5184000},
      {"2024-01-02T03:04:05.Z", 1704164645},
      {"2024-01-02T03x04x05Z", 1704164645},
      {"2024-01-02T03:04:05", std::nullopt},
      {"2024-13-01T00:00:00Z", std::nullopt},
      {"2024-01-02 03:04:05Z", std::nullopt},
      {"2024-01-02T03:04:05z", std::nullopt},
      {"2024-01-02T03:04:05+0100", std::nullopt},
      {"2024-01-02T03:04:05+24:00", std::nullopt},
      {"2024-01-02T03:04:05+05:30:00", std::nullopt},
      {"2024-01-02T03:04:0", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& [text, want] : cases) EXPECT_EQ(parse_rfc3339(text), want) << text;
}
