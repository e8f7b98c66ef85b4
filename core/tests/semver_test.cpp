/*
 * Checks that parse_semver refuses malformed texts, that semver_text gives back what was read, and
 * that semver_order ranks parsed versions, with each pair compared in both directions.
 */
#include <gtest/gtest.h>

#include "core/error.h"
#include "core/semver.h"

using namespace larkspool;

TEST(Semver, ReadsStrictlyAndWritesBack) {
  // The build part has to survive the round trip although the order ignores it, as the row with
  // +build.9 shows.
  EXPECT_EQ(semver_text(parse_semver("1.2.3-rc.1+b7")), "1.2.3-rc.1+b7");
  for (const char* bad : {"", "1.2", "1.2.x", "01.2.3", "1.2.3-", "1..3", "v1.2.3", "1.2.3-beta.01", "1.2.3 "})
    EXPECT_THROW(parse_semver(bad), Error) << bad;
}

TEST(Semver, OrdersByPrecedence) {
  struct Case {
    const char* a;
    const char* b;
    int order;
  } cases[] = {
      {"1.4.0", "1.4.0", 0},
      {"1.4.0+build.9", "1.4.0", 0},
      {"1.4.0-beta.2", "1.4.0", -1},
      {"1.4.0-beta.2", "1.4.0-beta.10", -1},  // numbers compare as numbers
      {"1.4.0-beta", "1.4.0-beta.1", -1},     // fewer identifiers first
      {"1.4.0-1", "1.4.0-alpha", -1},         // numbers below words
      {"1.4.0-alpha", "1.4.0-beta", -1},
      {"1.4.0-rc.1", "1.4.0-beta.9", 1},
      {"0.7.3", "0.7.10", -1},
      {"0.10.0", "0.9.99", 1},
      {"2.0.0", "1.99.99", 1},
      {"1.0.0", "1.0.0-rc.1", 1},
  };
  for (const auto& c : cases) {
    const auto order = semver_order(parse_semver(c.a), parse_semver(c.b));
    // The order can be compared with zero but is no number itself, so it is turned into -1, 0 or 1
    // for the table.
    EXPECT_EQ(order < 0 ? -1 : order > 0 ? 1 : 0, c.order) << c.a << " vs " << c.b;
    const auto back = semver_order(parse_semver(c.b), parse_semver(c.a));
    EXPECT_EQ(back < 0 ? -1 : back > 0 ? 1 : 0, -c.order) << c.b << " vs " << c.a;
  }
}
