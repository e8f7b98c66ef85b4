#pragma once
// Where each key was first met, for merging a search's hits: a search meets thousands of
// keys, and a hash table's node per key cost more than the merging it served. The keys are
// kept in a list in the order met (a key's place is its index there) and found through one
// open-addressed array of places.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

namespace larkspool {

template <class Key, class Hash>
class FirstPlaces {
public:
  // Room for `expected` keys before the array grows.
  explicit FirstPlaces(size_t expected = 0) { make_room(expected); }

  // The key's place, and whether it was met just now: a new key takes the next place.
  std::pair<size_t, bool> meet(const Key& key) {
    if (2 * (keys_.size() + 1) > slots_.size()) make_room(keys_.size() + 1);
    for (size_t i = slot_of(key);; i = (i + 1) & mask_) {
      const uint32_t s = slots_[i];
      if (s == 0) {
        keys_.push_back(key);
        slots_[i] = static_cast<uint32_t>(keys_.size());
        return {keys_.size() - 1, true};
      }
      if (keys_[s - 1] == key) return {s - 1, false};
    }
  }

  std::optional<size_t> find(const Key& key) const {
    if (slots_.empty()) return std::nullopt;
    for (size_t i = slot_of(key);; i = (i + 1) & mask_) {
      const uint32_t s = slots_[i];
      if (s == 0) return std::nullopt;
      if (keys_[s - 1] == key) return s - 1;
    }
  }

  size_t size() const { return keys_.size(); }

  // Every key forgotten; the room stays.
  void clear() {
    keys_.clear();
    std::fill(slots_.begin(), slots_.end(), 0);
  }

private:
  // The high bits of the hash times a large odd constant: every bit of the hash counts.
  size_t slot_of(const Key& key) const {
    return static_cast<size_t>((static_cast<uint64_t>(Hash{}(key)) * 0x9E3779B97F4A7C15ull) >> shift_);
  }

  // An array at least twice the keys, so that a probe meets an empty slot soon.
  void make_room(size_t keys) {
    int bits = 4;
    while ((size_t(1) << bits) < 2 * keys) ++bits;
    if ((size_t(1) << bits) <= slots_.size()) return;
    slots_.assign(size_t(1) << bits, 0);
    mask_ = slots_.size() - 1;
    shift_ = 64 - bits;
    for (size_t p = 0; p < keys_.size(); ++p) {
      size_t i = slot_of(keys_[p]);
      while (slots_[i] != 0) i = (i + 1) & mask_;
      slots_[i] = static_cast<uint32_t>(p + 1);
    }
  }

  std::vector<uint32_t> slots_;  // a key's place plus one; 0 for an empty slot
  std::vector<Key> keys_;
  size_t mask_ = 0;
  int shift_ = 64;
};

}  // namespace larkspool
