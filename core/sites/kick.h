#pragma once
// Kick VODs read from Kick's own web API: recognising a VOD link, the playback request, and
// the VodInfo with the VOD's HLS address built from its answer. Values taken from the answer
// that go into a link of ours (the thumbnail's keys) are limited to [A-Za-z0-9_-].
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/cancel.h"
#include "core/clock.h"
#include "core/json.h"
#include "core/net/http.h"
#include "core/sites/vod_info.h"

namespace larkspool {

struct KickVodLink {
  std::string channel;  // as written in the link
  std::string vod_id;   // 36 hex digits and dashes, lower case
};

struct KickPlayback {
  uint16_t status = 0;
  Json body;  // null when the body could not be read or parsed
};

struct KickVod {
  VodInfo info;
  std::string playback_url;  // the HLS master playlist, always https
};

// "[www.]kick.com/{channel}/videos/{id}" with any scheme or none; no network.
std::optional<KickVodLink> parse_kick_vod_link(std::string_view link);

// Every status is an answer; only no response at all fails ("contact Kick").
KickPlayback fetch_kick_playback(std::string_view vod_id, const CancelFlag& cancel,
                                 const HttpClient& http = shared_http_client(), const Clock& clock = *system_clock());

// Fails with "not a Kick VOD link", Kick's statuses in the user's sentences, or the refusal of
// a VOD without an https playback address.
KickVod read_kick_vod(std::string_view link, const CancelFlag& cancel, const HttpClient& http = shared_http_client(),
                      const Clock& clock = *system_clock());

// The non-empty text at "/video_session/{key}".
std::optional<std::string> kick_video_text(const Json& answer, std::string_view key);

// The thumbnail on Kick's image host for the answer's "/playback_url/thumbnail".
std::optional<std::string> kick_thumbnail(const Json& answer);

}  // namespace larkspool
