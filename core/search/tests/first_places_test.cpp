#include "core/search/first_places.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace larkspool {
namespace {

// Every key in one slot run: each lookup walks past the others.
struct SameHash {
  size_t operator()(int64_t) const { return 7; }
};
struct PlainHash {
  size_t operator()(int64_t k) const { return static_cast<size_t>(k); }
};

template <class Hash>
void places_survive_growth() {
  FirstPlaces<int64_t, Hash> places;
  // Far past the first room, twice over: every key keeps the place it was first given.
  for (int64_t k = 0; k < 300; ++k) {
    auto [at, fresh] = places.meet(k * 1000);
    EXPECT_TRUE(fresh);
    EXPECT_EQ(at, size_t(k));
  }
  for (int64_t k = 299; k >= 0; --k) {
    auto [at, fresh] = places.meet(k * 1000);
    EXPECT_FALSE(fresh);
    EXPECT_EQ(at, size_t(k));
    EXPECT_EQ(places.find(k * 1000), size_t(k));
  }
  EXPECT_EQ(places.find(1), std::nullopt);
  EXPECT_EQ(places.size(), 300u);
}

TEST(FirstPlaces, KeysKeepTheirFirstPlacesAsTheTableGrows) {
  places_survive_growth<PlainHash>();
  places_survive_growth<SameHash>();
}

TEST(FirstPlaces, ClearedKeysAreNewAgainFromPlaceZero) {
  FirstPlaces<int64_t, PlainHash> places(4);
  for (int64_t k : {5, 9, 5, 2}) places.meet(k);
  EXPECT_EQ(places.size(), 3u);
  places.clear();
  EXPECT_EQ(places.find(5), std::nullopt);
  EXPECT_EQ(places.meet(9), std::pair(size_t(0), true));
  EXPECT_EQ(places.meet(5), std::pair(size_t(1), true));
  EXPECT_EQ(places.meet(9), std::pair(size_t(0), false));
}

}  // namespace
}  // namespace larkspool
