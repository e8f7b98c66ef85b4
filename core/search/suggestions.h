#pragma once
// The names the from: filter offers for a typed prefix: channels of listed VODs and chat
// authors, both compared without regard to ASCII case, within [low, high) and, with a VOD,
// only its own. Read-only.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/db/library.h"

namespace larkspool {

struct AuthorCount {
  std::string name;
  int64_t messages = 0;
};

// Distinct channels, by name, at most `limit`.
std::vector<std::string> channels_in_range(const Library& lib, const std::string& low, const std::string& high,
                                           std::optional<int64_t> vod, int64_t limit);
// Chat authors with their message counts, most messages first, then by name, at most `limit`.
std::vector<AuthorCount> chat_authors_in_range(const Library& lib, const std::string& low, const std::string& high,
                                               std::optional<int64_t> vod, int64_t limit);

}  // namespace larkspool
