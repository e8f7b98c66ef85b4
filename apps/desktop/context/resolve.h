#pragma once
// The window shell's asset resolver: the embedded files (assets.h) answered with the page
// policy (csp.h), which is built from the files' digests; so it stands above both.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "apps/desktop/context/assets.h"
#include "apps/desktop/context/csp.h"

namespace larkspool {

// What a lookup answers: plain bytes, MIME type, and a policy text for HTML pages only.
struct ServedAsset {
  std::vector<uint8_t> bytes;
  std::string mime;
  std::optional<std::string> csp;
};

// The window shell's asset resolver: a request path (already cut before '?' and '#') to the
// file it names, falling back to the start page; nothing only when there is no start page.
// HTML answers carry the page policy built from `security` and the table's digests.
std::optional<ServedAsset> resolve_asset(const EmbeddedAssets& assets,
                                         const SecurityConfig& security,
                                         std::string_view path);

}  // namespace larkspool
