#pragma once
// What an annotations file may say about a VOD the library doesn't have yet: the VOD's watch
// link on its site, whether its id (and Kick channel) has the site's shape, and the date and
// time its recording start gives. An import adds a VOD only from these, so a file cannot add
// a VOD no site could have.
#include <optional>
#include <string>
#include <string_view>

namespace larkspool {

// The https watch link of a VOD on YouTube, Twitch or Kick; none for another platform, or
// for Kick without a channel. Platform names compare exactly ("YouTube" is not "youtube").
std::optional<std::string> vod_watch_url(std::string_view platform, std::string_view id,
                                         const std::optional<std::string>& channel);

// Whether the id (and for "kick" the channel) could be one of the site's; false for any
// other platform.
bool has_site_vod_shape(std::string_view platform, std::string_view id, const std::optional<std::string>& channel);

// The site's name as the user reads it ("YouTube", "Twitch", "Kick"); the platform itself
// for another.
std::string_view site_display_name(std::string_view platform);

// The date part of a recording start: its first 10 bytes when they look like "YYYY-MM-DD"
// (only the dashes are checked) and end at a character boundary.
std::optional<std::string> published_of(std::string_view recorded_at);

}  // namespace larkspool
