#pragma once
// Recording the release table's digests, for the maintainer of a release
// (scripts/release-digests): every download the table names is fetched once, its size checked
// against the table and its SHA-256 written between the marker lines of the table's source,
// core/setup/manifest.cpp. A size that differs stops the whole run before anything is written.
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/cancel.h"
#include "core/net/http.h"
#include "core/setup/manifest.h"

namespace larkspool {

// The marker lines of manifest.cpp's digests, and the form of each line between them:
//     {"https://…", "…64 hex digits…"},
inline constexpr std::string_view kDigestsBegin = "// release digests begin";
inline constexpr std::string_view kDigestsEnd = "// release digests end";

struct ReleaseDownload {
  std::string name;  // the file's name, as the address ends
  std::string url;
  uint64_t size = 0;
};

// ffmpeg, deno, both speech models' files and the GPU add-on, in the table's order, each
// address once. yt-dlp is not among them: its digest comes from its publisher's signed list.
std::vector<ReleaseDownload> release_downloads(const ReleaseManifest& m);

// The download's SHA-256 as lower-case hex. Throws, naming the file, when it is not exactly
// the table's size (reading stops one byte past it). `progress` gets the bytes read so far.
std::string fetch_release_digest(const HttpClient& http, const ReleaseDownload& d, const CancelFlag& cancel,
                                 const std::function<void(uint64_t)>& progress);

// `source` with the lines between its markers replaced by one line per (address, digest).
// Throws when the markers are missing, repeated or out of order.
std::string with_recorded_digests(std::string_view source,
                                  const std::vector<std::pair<std::string, std::string>>& digests);

}  // namespace larkspool
