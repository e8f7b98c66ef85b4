#pragma once
// Reading a Twitch video's chat from the GraphQL endpoint, page by page by content offset, one
// slice of the video per call, and turning each comment into a ChatMessage: emotes, author,
// colour, and the kind by the site's announcement texts and its cheer words.
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>

#include "core/chat/chat_net.h"
#include "core/chat/slices.h"
#include "core/json.h"

namespace larkspool {

// Lower-case cheer words: the built-in ones and the channel's.
using CheerPrefixes = std::unordered_set<std::string>;

extern const std::string_view twitch_comments_query;
extern const std::string_view twitch_cheer_query;

// The built-in words with those the site names for the video; never fails (a failed request
// is logged as "Twitch's cheermotes: {error}; using the built-in list").
CheerPrefixes load_cheer_prefixes(const ChatNet& net, const std::string& video_id, const CancelFlag& cancel);
CheerPrefixes built_in_cheer_prefixes();

// The video that every slice of one download reads.
struct TwitchVideo {
  std::string id;
  double base = 0;                 // where the library item begins in the video
  std::optional<double> duration;  // the item's length
  std::optional<double> last_end;  // where the last slice ends (a clip's end); none: no end
  CheerPrefixes cheers;
};

struct TwitchComment {
  std::string id;
  double offset = 0;  // contentOffsetSeconds
  ChatMessage message;
};

// None for a node without a string id or a numeric offset. The message's time is the offset
// minus `base`.
std::optional<TwitchComment> read_twitch_comment(const Json& node, double base, const CheerPrefixes& cheers);

// Reads the slice, reporting after every page; the last report carries twitch_slice_done and
// fraction 1. A failure raises the slice's stop flag before it is thrown.
void fetch_twitch_chat(const ChatNet& net, const TwitchVideo& video, SliceRun slice);

}  // namespace larkspool
