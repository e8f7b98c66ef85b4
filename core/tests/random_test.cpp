/*
 * Checks that random_token gives 32 lowercase hex digits and that two calls in a row differ.
 */
#include "core/random.h"

#include <gtest/gtest.h>

namespace larkspool {
namespace {

TEST(RandomToken, Is32LowercaseHexDigitsAndNewEachTime) {
  std::string a = random_token(), b = random_token();
  EXPECT_EQ(a.size(), 32u);
  EXPECT_EQ(a.find_first_not_of("0123456789abcdef"), std::string::npos) << a;
  EXPECT_NE(a, b);
}

}  // namespace
}  // namespace larkspool
