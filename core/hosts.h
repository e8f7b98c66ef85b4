#pragma once
// The host names of the streaming sites, their picture and player hosts, and the maker's own
// services: the one table of them. The page's security policy, the updater's endpoint, and
// later the HTTP client and the site readers take their hosts from here, so a host changes in
// one place.
#include <string_view>

namespace larkspool {

inline constexpr std::string_view kMakerDownloadHost = "downloads.larkspool.app";
inline constexpr std::string_view kMakerImageHost = "images.larkspool.app";
inline constexpr std::string_view kStreamCdnDomain = "cloudfront.net";
inline constexpr std::string_view kKickDomain = "kick.com";
inline constexpr std::string_view kKickFileHost = "files.kick.com";
inline constexpr std::string_view kYoutubeEmbedHost = "www.youtube-nocookie.com";
inline constexpr std::string_view kTwitchPlayerHost = "player.twitch.tv";
inline constexpr std::string_view kTwitchPictureHost = "static-cdn.jtvnw.net";
inline constexpr std::string_view kYoutubePictureHost = "i.ytimg.com";
inline constexpr std::string_view kYoutubeChannelPictureHost = "yt3.ggpht.com";

// The site readers' hosts: Kick's playback API and VOD pictures, YouTube's pages and oEmbed.
inline constexpr std::string_view kKickApiHost = "kick.com";
inline constexpr std::string_view kKickImageHost = "images.kick.com";
inline constexpr std::string_view kYoutubeWebHost = "www.youtube.com";
inline constexpr std::string_view kYoutubeDomain = "youtube.com";
// The watch pages of Twitch VODs (YouTube's and Kick's are on the hosts above).
inline constexpr std::string_view kTwitchWebHost = "www.twitch.tv";

// Chat and emotes: Twitch's GraphQL endpoint (its emote pictures are on kTwitchPictureHost,
// Kick's on kKickFileHost), and the emote providers' API and picture hosts.
inline constexpr std::string_view kTwitchGraphqlHost = "gql.twitch.tv";
inline constexpr std::string_view kSevenTvApiHost = "7tv.io";
inline constexpr std::string_view kSevenTvImageHost = "cdn.7tv.app";
inline constexpr std::string_view kBttvApiHost = "api.betterttv.net";
inline constexpr std::string_view kBttvImageHost = "cdn.betterttv.net";
inline constexpr std::string_view kFfzApiHost = "api.frankerfacez.com";
inline constexpr std::string_view kFfzImageHost = "cdn.frankerfacez.com";

// Where the tools, the speech models and the GPU add-on are downloaded from.
inline constexpr std::string_view kReleaseCodeHost = "github.com";
inline constexpr std::string_view kPackageFileHost = "files.pythonhosted.org";
inline constexpr std::string_view kMakerModelHost = "models.larkspool.app";

}  // namespace larkspool
