#pragma once
// YouTube's oEmbed answer for a video's channel, and the link-details cache: a VOD's info JSON
// file, reused while it is under 30 minutes old and otherwise written afresh by a lookup.
#include <filesystem>
#include <string>
#include <string_view>

#include "core/cancel.h"
#include "core/clock.h"
#include "core/net/http.h"
#include "core/process/tools.h"
#include "core/rows/vod_rows.h"

namespace larkspool {

struct YoutubeChannel {
  std::string handle;  // "@name"
  std::string url;     // the channel page it was read from
};

YoutubeChannel youtube_oembed(std::string_view video_id, const CancelFlag& cancel,
                              const HttpClient& http = shared_http_client(), const Clock& clock = *system_clock());

constexpr std::chrono::seconds info_json_max_age{1800};

// The VOD's info JSON file in the storage folder's work folder: the one on disk when it was
// modified less than 30 minutes ago (or in the future), else one lookup_link writes now.
std::filesystem::path vod_info_json(const YtDlpTool& tool, const Vod& vod, const std::filesystem::path& storage_folder,
                                    const CancelFlag& cancel, const HttpClient& http = shared_http_client(),
                                    const Clock& clock = *system_clock());

}  // namespace larkspool
