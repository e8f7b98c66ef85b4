#pragma once
// The app server: hands the embedded interface files to the program's own window over
// http://localhost:{port}, GET and HEAD only, Host checked exactly.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "apps/desktop/context/assets.h"
#include "apps/desktop/server/loopback.h"

namespace larkspool {

inline constexpr size_t kAppServerConnections = 64;
inline constexpr std::string_view kAppServerThread = "app-server";

// Given a request path (cut before '?' and '#'), the asset or nothing.
using AssetSource = std::shared_ptr<const std::function<std::optional<ServedAsset>(std::string_view)>>;

// "localhost:{port}"
std::string app_server_authority(uint16_t port);

// The handler: 403 on the gate, 404 without an asset, else 200 with Content-Type,
// Cache-Control no-cache, X-Content-Type-Options nosniff and, for pages, the policy.
LoopbackResponse serve_app_asset(const std::string& authority, const AssetSource& assets, const LoopbackRequest& req);

// Thread body, one per listener: serves until the process ends.
[[noreturn]] void run_app_server(int listener, std::string authority, AssetSource assets, LoopbackOptions options = {});

}  // namespace larkspool
