#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "core/utc_time.h"

using namespace larkspool;

TEST(FormatUtcTime, WholeSecondsInUtc) {
  EXPECT_EQ(format_utc_time(1700000000), "2023-11-14T22:13:20Z");
  EXPECT_EQ(format_utc_time(1700000000.4), "2023-11-14T22:13:20Z");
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
