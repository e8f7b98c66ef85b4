#pragma once
// The annotations filter: one small file the service publishes that tells, without a request
// per VOD, whether the service has annotations for a VOD and whether a version of them is
// the current one. It is a Bloom filter: a member text sets a few bits chosen from its
// SHA-256 digest; a text with any of its bits clear is certainly not a member, one with all
// set very probably is. A filter that read is safe to test: no probe reads past its bits.
//
// Layout, little-endian: "LKAF", version 1 (u32), bit count (u64), hash count (u32), a key
// (8 bytes, unused here), then the bits; bit n is bit n % 8 of byte n / 8.
#include <cstdint>
#include <string>
#include <string_view>

namespace larkspool {

inline constexpr size_t kFilterHeaderSize = 28;
inline constexpr uint32_t kMaxFilterHashes = 32;

struct AnnotationsFilter {
  std::string bits;
  uint64_t bit_count = 0;
  uint64_t key = 0;
  uint32_t hash_count = 0;
};

// Checks the whole file in a fixed order; the first check that fails throws its message
// (no context phrase): too short, not a filter, another version, bits and bytes disagreeing,
// a hash count outside 1 to 32, or so many bits set that it would say yes to more than 5% of
// the texts not in it.
AnnotationsFilter read_annotations_filter(std::string_view bytes);

bool filter_contains(const AnnotationsFilter& filter, std::string_view text);

// The member texts: "{platform}:{platform id}" (the service has annotations for the VOD) and
// "{platform}:{platform id}:{version}" with the version through normalize_etag (those are
// the current ones).
std::string filter_vod_text(std::string_view platform, std::string_view platform_id);
std::string filter_version_text(std::string_view platform, std::string_view platform_id, std::string_view version);

}  // namespace larkspool
