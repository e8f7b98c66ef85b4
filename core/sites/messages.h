/*
 * Keeps the user's sentences in one place, as views over string literals that live for the whole
 * program. A sentence with "{}" is a template for fill_text: the values go in by position, so the
 * number and order of the braces must match the call. With 503 and no error type from Kick,
 * kick_not_responding ends its first sentence with "(503 unknown error)". The Kick sentences are
 * thrown as the text of an Error by read_kick_vod and lookup_link.
 */
#pragma once
// The site readers' texts for the user, word for word.
#include <string_view>

namespace larkspool::sites_texts {

// yt-dlp isn't in place: every road that runs it says so.
inline constexpr std::string_view downloader_missing = "The video downloader isn't installed yet.";

// What a link lookup refuses.
inline constexpr std::string_view playlist_link = "That's a playlist or channel link. Paste a link to a single VOD.";
inline constexpr std::string_view still_live = "That stream is still live. Add it once the VOD is available.";
// Thrown by lookup_link when the stream address passed the link check but its host is neither
// Kick's domain nor a name under it.
inline constexpr std::string_view kick_stream_elsewhere = "Kick answered with a stream somewhere other than Kick.";

// Kick's playback answers.
inline constexpr std::string_view kick_vod_missing =
    "Kick says this VOD doesn't exist. It may have been deleted or made private.";
// {status} {detail}
inline constexpr std::string_view kick_not_responding = "Kick isn't responding right now ({} {}). Try again later.";
// Used when Kick answers 200 but gives no https address at "playback_url/vod"; that absence is the
// only sign read.
inline constexpr std::string_view kick_subscriber_only =
    "Kick won't let Larkspool play this VOD. Subscriber-only VODs can't be added.";

// yt-dlp's failures, as the classifier words them.
inline constexpr std::string_view site_refused =
    "The site refused the download. Updating the video downloader in Settings often fixes this.";
inline constexpr std::string_view video_unavailable =
    "That video isn't available. It may have been deleted or made private.";
inline constexpr std::string_view site_limiting =
    "The site is limiting downloads right now. Try again in a little while.";
inline constexpr std::string_view site_having_problems = "The site is having problems right now. Try again later.";
// The two literals are joined as they stand, so the space before the first closing quote is
// needed, or the text would read "linkto".
inline constexpr std::string_view unknown_site =
    "Larkspool can't use that link: it isn't a site the video downloader knows. Paste a link "
    "to a video page.";
inline constexpr std::string_view downloader_out_of_date =
    "The video downloader is out of date. Update it in Settings, then try again.";
inline constexpr std::string_view video_private = "That video is private.";
inline constexpr std::string_view members_only =
    "That video is only for channel members or subscribers, so Larkspool can't get it.";
inline constexpr std::string_view age_restricted = "That video is age-restricted, so Larkspool can't get it.";
inline constexpr std::string_view bot_check =
    "YouTube is asking to check that you're not a bot. Try again in a little while.";
inline constexpr std::string_view sign_in_wanted =
    "That site wants you signed in to get this video, and Larkspool doesn't sign in to sites.";
inline constexpr std::string_view no_audio_format = "That video has no audio Larkspool can download.";
inline constexpr std::string_view could_not_connect = "Couldn't connect. Check your internet connection and try again.";
// {detail}: yt-dlp's own words
inline constexpr std::string_view could_not_get_video = "Couldn't get this video: {}";

}  // namespace larkspool::sites_texts
