#pragma once
// Base64 (RFC 4648, with padding) for the signature files of updates. Decoding is strict: a
// text that is not exactly the encoding of some bytes is refused, never read loosely.
#include <optional>
#include <string>
#include <string_view>

namespace larkspool {

std::string encode_base64(std::string_view bytes);

// The bytes `text` encodes; none unless it is canonical base64: whole groups of four from the
// standard alphabet, "=" only as the last one or two characters, unused bits zero.
std::optional<std::string> decode_base64(std::string_view text);

}  // namespace larkspool
