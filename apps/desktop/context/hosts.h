#pragma once
// Outside hosts the page may reach, and the maker's own.
namespace larkspool {

inline constexpr const char* kMakerDownloadHost = "downloads.larkspool.app";
inline constexpr const char* kMakerImageHost = "images.larkspool.app";
inline constexpr const char* kStreamCdnDomain = "cloudfront.net";
inline constexpr const char* kKickDomain = "kick.com";
inline constexpr const char* kKickFileHost = "files.kick.com";
inline constexpr const char* kYoutubeEmbedHost = "www.youtube-nocookie.com";
inline constexpr const char* kTwitchPlayerHost = "player.twitch.tv";
inline constexpr const char* kTwitchPictureHost = "static-cdn.jtvnw.net";
inline constexpr const char* kYoutubePictureHost = "i.ytimg.com";
inline constexpr const char* kYoutubeChannelPictureHost = "yt3.ggpht.com";

}  // namespace larkspool
