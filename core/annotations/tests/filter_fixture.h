#pragma once
// Annotations filter files for tests: the layout written field by field, and filters that
// hold exactly the member texts given (their probe bits set, nothing else).
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

#include "core/sha256.h"

namespace larkspool::testing {

inline void put_le(std::string& out, uint64_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) out += char((v >> (8 * i)) & 0xff);
}

inline std::string filter_file(std::string_view bits, uint64_t bit_count, uint32_t hashes, uint32_t version = 1,
                               std::string_view magic = "LKAF", uint64_t key = 0x0102030405060708) {
  std::string out(magic);
  put_le(out, version, 4);
  put_le(out, bit_count, 8);
  put_le(out, hashes, 4);
  put_le(out, key, 8);
  return out + std::string(bits);
}

// The probe positions of a text, as the service sets them.
inline void set_probes(std::string& bits, uint64_t bit_count, uint32_t hashes, std::string_view text) {
  const Sha256Digest d = sha256(text);
  uint64_t h1 = 0, h2 = 0;
  for (int i = 7; i >= 0; --i) h1 = (h1 << 8) | d[size_t(i)];
  for (int i = 15; i >= 8; --i) h2 = (h2 << 8) | d[size_t(i)];
  h2 |= 1;
  for (uint32_t i = 0; i < hashes; ++i) {
    const uint64_t at = h1 % bit_count;
    bits[at / 8] = char(bits[at / 8] | (1 << (at % 8)));
    h1 += h2;
  }
}

// A filter of 32,768 bits and 3 hashes holding the texts.
inline std::string filter_holding(std::initializer_list<std::string> texts) {
  const uint64_t bit_count = 32768;
  std::string bits(bit_count / 8, '\0');
  for (const auto& t : texts) set_probes(bits, bit_count, 3, t);
  return filter_file(bits, bit_count, 3);
}

}  // namespace larkspool::testing
