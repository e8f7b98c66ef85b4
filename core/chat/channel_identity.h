#pragma once
// Who a VOD's channel belongs to, as the emote providers index their sets (the platform's
// numeric user id of the owner), and where a Twitch clip was cut from. A found channel is kept
// in a small file beside the emote sets and trusted for as long as it exists.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "core/chat/chat_net.h"
#include "core/json.h"
#include "core/rows/vod_rows.h"

namespace larkspool {

struct EmoteChannel {
  std::string platform;  // "twitch" or "kick"
  std::string id;        // 1 to 20 ASCII digits
};

struct ClipDetails {
  std::optional<std::string> video_id;
  double offset = 0;  // the clip's start in that video; set with video_id
  std::optional<std::string> broadcaster_id;
  double duration = 0;
};

constexpr size_t json_answer_limit = 16 << 20;

// "{platform}-video-{platform_id}.channel.json" in the folder.
std::filesystem::path channel_file_path(const std::filesystem::path& folder, const Vod& vod);

// From the VOD's channel file, else asked of the site and saved (a failed save is only
// logged). The caller has checked the platform and the platform id and holds the emote lock.
EmoteChannel find_channel(const ChatNet& net, const Vod& vod, const std::filesystem::path& folder);

ClipDetails twitch_clip_details(const ChatNet& net, const std::string& slug);
// One paced GraphQL question about a clip; the value at /data/clip, or "Twitch doesn't know
// this clip.".
Json lookup_twitch_clip(const ChatNet& net, std::string_view query, const std::string& slug);

// A GET's JSON of at most 16 MiB; none when the answer is a 4xx status.
std::optional<Json> fetch_json_or_none(const ChatNet& net, const std::string& url);

// Writes the text to the path through its sibling with the last extension "part"; a failure
// is logged as "{path}: {error}" and otherwise ignored.
void save_beside(const std::filesystem::path& path, std::string_view text);

}  // namespace larkspool
