#pragma once
// The emote sets of the providers, one small JSON file per set, served for a day without any
// request; a failed fetch serves the last saved list (or none) and blocks the set for 300 s.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/chat/chat_net.h"

namespace larkspool {

struct WordEmote {
  std::string name;
  std::string url;
  bool overlay = false;  // laid over its neighbour rather than set beside it
  bool operator==(const WordEmote&) const = default;
};

struct CachedEmotes {
  uint64_t fetched_at = 0;  // Unix seconds
  std::vector<WordEmote> emotes;
};

constexpr uint64_t emote_cache_max_age = 86400;

// None for a file that cannot be read or breaks the file's form.
std::optional<CachedEmotes> load_emote_cache(const std::filesystem::path& path);
std::string write_emote_cache(const CachedEmotes& cached);

using EmoteFetch = std::function<std::vector<WordEmote>()>;

// The set from its fresh file, else from `fetch` (called at most once) saved to the file;
// never fails.
std::vector<WordEmote> cached_emote_set(const ChatNet& net, const std::filesystem::path& path, const EmoteFetch& fetch);

}  // namespace larkspool
