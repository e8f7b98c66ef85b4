#pragma once
// The emote words of a VOD's channel from 7TV, BetterTTV and FrankerFaceZ: each chosen
// provider's channel set and global set, fetched at the same time through their cache files,
// merged so that every name occurs once (channel sets before global sets, each in the order
// of the providers asked for).
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/chat/chat_net.h"
#include "core/chat/emote_cache.h"
#include "core/rows/vod_rows.h"

namespace larkspool {

// `providers` are the ids "7tv", "bttv" and "ffz" in the caller's order; others are ignored.
// Fails only when the folder cannot be made or the channel cannot be found.
std::vector<WordEmote> fetch_channel_emotes(const ChatNet& net, const Vod& vod, const std::filesystem::path& folder,
                                            const std::vector<std::string>& providers);

// "https://…" as it is, "//…" made https; none for anything else.
std::optional<std::string> absolute_https_url(std::string_view text);

}  // namespace larkspool
