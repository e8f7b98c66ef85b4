/*
 * Answers each request from an asset lookup: the gate first, then the path without its query, then
 * the headers around the asset's bytes. run_app_server wraps this in a handler that several
 * connection threads call at once, so it only reads what it captured.
 */
#include "apps/desktop/server/app_server.h"

namespace larkspool {

std::string app_server_authority(uint16_t port) { return "localhost:" + std::to_string(port); }

LoopbackResponse serve_app_asset(const std::string& authority, const AssetSource& assets, const LoopbackRequest& req) {
  // This server never answers 405: a wrong method is refused like a wrong host.
  if (check_request(req, authority) != 0) return LoopbackResponse::empty(403);
  std::string_view path = req.path;
  // "/app.js?v=2" becomes "/app.js"; without either mark, find_first_of gives npos and the whole
  // path stays. A null asset source ends in 404 below.
  path = path.substr(0, path.find_first_of("?#"));
  std::optional<ServedAsset> asset = assets ? (*assets)(path) : std::nullopt;
  if (!asset) return LoopbackResponse::empty(404);
  HttpHeaders headers{
      {"Content-Type", std::move(asset->mime)}, {"Cache-Control", "no-cache"}, {"X-Content-Type-Options", "nosniff"}};
  if (asset->csp) headers.emplace_back("Content-Security-Policy", std::move(*asset->csp));
  return LoopbackResponse::with_bytes(200, std::move(headers), std::move(asset->bytes));
}

void run_app_server(int listener, std::string authority, AssetSource assets, LoopbackOptions options) {
  serve_loopback(
      listener, std::string(kAppServerThread), kAppServerConnections,
      [authority = std::move(authority), assets = std::move(assets)](const LoopbackRequest& req) {
        return serve_app_asset(authority, assets, req);
      },
      options);
}

}  // namespace larkspool
