#pragma once
// The variants of an HLS master playlist, as Kick serves them. A variant's address comes from
// the outside, so it passes the link check before anyone may fetch it: the list holds only
// https links to public hosts, in their normalized form.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/net/http.h"

namespace larkspool {

struct KickVariant {
  std::string name;     // the VIDEO attribute, else the height and "p"
  std::string url;      // https, checked by the link check
  uint32_t height = 0;  // from RESOLUTION; 0 when none
};

// Variants in playlist order; refused addresses are dropped, and relative ones too unless the
// master playlist's own link is given to read them against. May block on the client's
// resolver.
std::vector<KickVariant> read_kick_variants(std::string_view playlist, const HttpClient& http = shared_http_client(),
                                            const std::string& master_link = {});

// The value of the first comma-separated piece that begins with `key` ("RESOLUTION="), its
// surrounding double quotes removed.
std::optional<std::string> hls_attribute(std::string_view attributes, std::string_view key);

}  // namespace larkspool
