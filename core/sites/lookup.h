#pragma once
// The site readers: what a pasted link is (yt-dlp, Kick's playback API, YouTube's oEmbed),
// which formats yt-dlp may fetch, and the yt-dlp downloads. This folder guarantees:
// - every address taken from a site's answer and handed on to be fetched (Kick's stream, HLS
//   variants) has passed link safety, and what goes from an answer into an address of ours
//   is limited to plain characters;
// - yt-dlp runs are in the process registry for their whole run and end within 100 ms of a
//   cancel; their output is capped; their failures reach the user as one sentence;
// - links in messages and logs never show a user:password part;
// - what differs between the platforms is their row in sites.h; nobody else compares names.
//
// This header: the link lookup. yt-dlp first, and for Kick VOD links yt-dlp cannot read,
// Kick's own playback API with a yt-dlp run on the stream address Kick gives (once it passed
// the link check and lies on Kick). yt-dlp's whole answer is kept in the info JSON file,
// written through a temporary name, so a download reading the file never sees half of it.
#include <filesystem>
#include <string_view>

#include "core/cancel.h"
#include "core/clock.h"
#include "core/net/http.h"
#include "core/process/tools.h"
#include "core/sites/vod_info.h"

namespace larkspool {

// On success the info file holds yt-dlp's answer. A failed lookup leaves an older file as it
// was. When both yt-dlp and Kick fail, the message is Kick's, then yt-dlp's chain.
VodInfo lookup_link(const YtDlpTool& tool, std::string_view link, const std::filesystem::path& info_file,
                    const CancelFlag& cancel, const HttpClient& http = shared_http_client(),
                    const Clock& clock = *system_clock());

// An https link whose host is Kick's site domain or a name under it.
bool is_kick_domain_url(std::string_view link);

}  // namespace larkspool
