#pragma once
// Twitch's GraphQL endpoint: its address, the web client's identifier every request carries,
// the questions the program asks it outside the chat reader (a video's channel, a clip's
// video and its playable qualities), and the shape of a VOD id. How a question travels is the
// caller's: the chat's paced requests and the channel lookup's single request hand in their
// own JsonPost, so this file knows nothing of their pacing or limits.
#include <functional>
#include <string>
#include <string_view>
#include <utility>

#include "core/json.h"

namespace larkspool {

std::string twitch_graphql_url();
inline constexpr std::string_view twitch_client_id = "t7qvz2mwr0hdl8xpe4ycsa9nbu3fgj";

// Sends one JSON POST to `url` with the extra header and answers the parsed reply.
using JsonPost =
    std::function<Json(const std::string& url, const Json& body, const std::pair<std::string, std::string>& header)>;

// The question to the GraphQL endpoint with the Client-ID header.
Json post_graphql(const JsonPost& post, const Json& body);

// {"query": query, "variables": variables}
Json twitch_question(std::string_view query, Json variables);

// The details refresh: a video's id and its owner's login.
inline constexpr std::string_view twitch_video_login_query =
    "query($id: ID!) { video(id: $id) { id owner { login } } }";
// The channel identity: a video's owner's user id.
inline constexpr std::string_view twitch_video_owner_query = "query($id: ID!) { video(id: $id) { owner { id } } }";
// Where a clip was cut from and whose channel it is.
inline constexpr std::string_view twitch_clip_details_query =
    "query($slug: ID!) { clip(slug: $slug) { durationSeconds videoOffsetSeconds video { id } broadcaster { id } } }";
// The site player: a clip's qualities and the token that makes them playable.
inline constexpr std::string_view twitch_clip_video_query =
    "query($slug: ID!) { clip(slug: $slug) {\n"
    "            playbackAccessToken(params: { platform: \"web\", playerType: \"site\", playerBackend: \"mediaplayer\" "
    "}) {\n"
    "                signature value }\n"
    "            videoQualities { quality sourceURL } } }";

// A Twitch VOD's id is digits, led by any number of "v"s ("v123"); no clip's slug looks so.
bool is_twitch_vod_id(std::string_view text);

}  // namespace larkspool
