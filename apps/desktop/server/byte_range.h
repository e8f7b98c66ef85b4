#pragma once
// One byte range of a Range header against a file's size: the only form the media server
// answers. Several ranges, other units and ranges past the end are refused (416).
#include <cstdint>
#include <optional>
#include <string_view>

namespace larkspool {

struct ByteRange {
  uint64_t first = 0, last = 0;  // both inclusive
};

// "bytes=a-b", "bytes=a-" or "bytes=-n", blanks allowed around the numbers; none when the
// value is anything else or the range is not satisfiable for `size`.
std::optional<ByteRange> parse_byte_range(std::string_view value, uint64_t size);

}  // namespace larkspool
