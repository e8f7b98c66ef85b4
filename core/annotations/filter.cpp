/*
 * Turns filter bytes into an AnnotationsFilter and tests texts against it. The reader checks
 * header and body before it copies the bits, and the lookup relies on what that settled: at least
 * one bit, and exactly as many as the body holds. The two text builders give the lookup its
 * strings; these are hashed whole, so one differing byte makes another member.
 */
#include "core/annotations/filter.h"

#include <bit>
#include <cmath>

#include "core/annotations/service_texts.h"
#include "core/error.h"
#include "core/rows/vod_rows.h"
#include "core/sha256.h"
#include "core/text.h"

namespace larkspool {

namespace texts = annotations_texts;

namespace {

// Goes from the last byte down, so the bytes 01 02 give 0x0201, 513. The caller makes sure that n
// bytes are there; beyond 8 the high ones would be shifted out.
uint64_t little_endian(const unsigned char* p, size_t n) {
  uint64_t v = 0;
  for (size_t i = n; i-- > 0;) v = (v << 8) | p[i];
  return v;
}

}  // namespace

AnnotationsFilter read_annotations_filter(std::string_view bytes) {
  if (bytes.size() < kFilterHeaderSize) throw format_error(texts::filter_short);
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
  if (little_endian(p, 4) != little_endian(reinterpret_cast<const unsigned char*>("LKAF"), 4))
    throw format_error(texts::filter_magic);
  const uint64_t version = little_endian(p + 4, 4);
  if (version != 1) throw format_error(texts::filter_version, {std::to_string(version), "1"});
  const uint64_t bit_count = little_endian(p + 8, 8);
  const uint64_t byte_count = bytes.size() - kFilterHeaderSize;
  // The count is divided rather than the bytes multiplied, so a huge count cannot overflow into a
  // match. An empty body fails here too.
  if (bit_count == 0 || bit_count % 8 != 0 || bit_count / 8 != byte_count)
    throw format_error(texts::filter_bits, {std::to_string(bit_count), std::to_string(byte_count)});
  const uint64_t hash_count = little_endian(p + 16, 4);
  if (hash_count < 1 || hash_count > kMaxFilterHashes)
    throw format_error(texts::filter_hashes, {std::to_string(hash_count), std::to_string(kMaxFilterHashes)});

  // The share of set bits to the power of the hash count estimates the false yes answers: half the
  // bits set with 4 hashes gives 0.0625, refused as 6 percent; with 5 hashes 0.03125 passes.
  uint64_t set = 0;
  for (size_t i = kFilterHeaderSize; i < bytes.size(); ++i) set += uint64_t(std::popcount(p[i]));
  const double fill = double(set) / double(bit_count);
  double estimate = 1;
  for (uint64_t i = 0; i < hash_count; ++i) estimate *= fill;
  if (estimate > 0.05)
    throw format_error(texts::filter_too_full, {std::to_string(int64_t(std::llround(estimate * 100)))});

  AnnotationsFilter filter;
  filter.bits = std::string(bytes.substr(kFilterHeaderSize));
  filter.bit_count = bit_count;
  filter.key = little_endian(p + 20, 8);
  filter.hash_count = uint32_t(hash_count);
  return filter;
}

bool filter_contains(const AnnotationsFilter& filter, std::string_view text) {
  if (filter.bit_count == 0 || filter.bits.size() * 8 < filter.bit_count) return false;
  const Sha256Digest d = sha256(text);
  uint64_t h1 = little_endian(d.data(), 8);
  // The low bit makes the step odd, so it is never zero and the probes do not all land on one bit.
  // Position 13 is bit 5 of byte 1.
  const uint64_t h2 = little_endian(d.data() + 8, 8) | 1;
  for (uint32_t i = 0; i < filter.hash_count; ++i) {
    const uint64_t at = h1 % filter.bit_count;
    if (!((static_cast<unsigned char>(filter.bits[at / 8]) >> (at % 8)) & 1)) return false;
    h1 += h2;
  }
  return true;
}

std::string filter_vod_text(std::string_view platform, std::string_view platform_id) {
  return fill_text("{}:{}", {platform, platform_id});
}

std::string filter_version_text(std::string_view platform, std::string_view platform_id, std::string_view version) {
  return fill_text("{}:{}:{}", {platform, platform_id, normalize_etag(version)});
}

}  // namespace larkspool
