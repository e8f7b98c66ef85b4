#pragma once
// The window shell's asset resolver: the embedded files (assets.h) answered with the page
// policy (csp.h), which is built from the files' digests; so it stands above both.
#include <optional>
#include <string_view>

#include "apps/desktop/context/assets.h"
#include "apps/desktop/context/csp.h"

namespace larkspool {

// The window shell's asset resolver: a request path (already cut before '?' and '#') to the
// file it names, falling back to the start page; nothing only when there is no start page.
// HTML answers carry the page policy built from `security` and the table's digests.
std::optional<ServedAsset> resolve_asset(const EmbeddedAssets& assets, const SecurityConfig& security,
                                         std::string_view path);

}  // namespace larkspool
