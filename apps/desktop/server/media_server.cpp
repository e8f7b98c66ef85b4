/*
 * Starts the media server and decides which file a request gets. start_media_server binds the
 * socket, builds the routes from two fresh tokens and hands them both to the serving thread and to
 * the returned MediaServer, so a later attach reaches requests through that shared object. Each
 * request passes the method and Host gate, is matched by prefix, and has its id or name looked up
 * in the attached library before serve_media_file opens the result.
 */
#include "apps/desktop/server/media_server.h"

#include "core/random.h"

#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <system_error>

#include "apps/desktop/server/media_file.h"
#include "apps/desktop/server/messages.h"
#include "core/error.h"
#include "core/paths/paths.h"
#include "core/text.h"
#include "core/thread.h"

namespace larkspool {

namespace fs = std::filesystem;

namespace {

bool starts_with(std::string_view s, std::string_view prefix) { return s.substr(0, prefix.size()) == prefix; }

// An optional sign, then digits only, within 64 bits.
std::optional<int64_t> parse_vod_id(std::string_view s) {
  // The sign is taken off for the digit check and a minus put back for the conversion: "+7" is
  // parsed as "7", and "-9223372036854775808" keeps the sign without which its digits would not
  // fit in an int64_t.
  bool negative = !s.empty() && s[0] == '-';
  if (!s.empty() && (s[0] == '+' || s[0] == '-')) s.remove_prefix(1);
  if (s.empty()) return std::nullopt;
  for (char c : s)
    if (c < '0' || c > '9') return std::nullopt;
  return parse_i64(negative ? "-" + std::string(s) : std::string(s));
}

LoopbackResponse serve_vod(const MediaRoutes& routes, const MediaLibrary& lib, int64_t vod,
                           const LoopbackRequest& req) {
  std::optional<fs::path> file;
  try {
    file = lib.vod_file(vod);
  } catch (...) {
    // A database failure: no file.
  }
  if (!file) return LoopbackResponse::empty(404);
  // A link is refused like any other path: adding a file stores where its link pointed, so
  // a link found here was put in place of the VOD's file since.
  return serve_media_file(*file, req, routes.before_open);
}

LoopbackResponse route(const MediaRoutes& routes, const LoopbackRequest& req) {
  if (uint16_t refused = check_request(req, routes.authority)) return LoopbackResponse::empty(refused);
  // The path still carries its query, so a VOD address ending in "12?t=5" fails the digit check
  // and gets 404.
  std::string_view path = req.path;
  // The addresses are handed out only once the state exists; until then nothing is served.
  std::shared_ptr<const MediaLibrary> lib = routes.library.load();
  if (starts_with(path, routes.footage_prefix)) {
    std::string_view name = path.substr(routes.footage_prefix.size());
    if (!lib) return LoopbackResponse::empty(503);
    std::optional<fs::path> file;
    try {
      if (lib->footage_file) file = lib->footage_file(name);
    } catch (...) {
      // Answered like a missing file.
    }
    if (!file) return LoopbackResponse::empty(404);
    return serve_media_file(*file, req, routes.before_open);
  }
  if (starts_with(path, routes.vod_prefix)) {
    // The id is parsed before the library is tested, so a malformed id gets 404 even before
    // attach, while a well-formed one gets 503.
    std::optional<int64_t> vod = parse_vod_id(path.substr(routes.vod_prefix.size()));
    if (!vod) return LoopbackResponse::empty(404);
    if (!lib) return LoopbackResponse::empty(503);
    return serve_vod(routes, *lib, *vod, req);
  }
  return LoopbackResponse::empty(404);
}

}  // namespace

LoopbackResponse serve_media(const MediaRoutes& routes, const LoopbackRequest& req) {
  LoopbackResponse resp = route(routes, req);
  // No answer of ours is ever read as another type than it says, errors included.
  auto at =
      std::find_if(resp.headers.begin(), resp.headers.end(), [](const auto& h) { return h.first == "Cache-Control"; });
  // Goes right after Cache-Control when a file is served, and at the end for answers without that
  // header, such as 404 or 416. The end iterator must not be advanced, hence the two cases.
  resp.headers.emplace(at == resp.headers.end() ? at : at + 1, "X-Content-Type-Options", "nosniff");
  return resp;
}

MediaServer::MediaServer(std::string base, std::string vod_token, std::string footage_token,
                         std::shared_ptr<MediaRoutes> routes)
    : base_(std::move(base)),
      vod_token_(std::move(vod_token)),
      footage_token_(std::move(footage_token)),
      routes_(std::move(routes)) {}

// Must mirror vod_prefix in the routes: for VOD 12 the path is "/", the token, "/12", and route
// strips the prefix to leave "12".
std::string MediaServer::vod_url(int64_t vod) const { return base_ + "/" + vod_token_ + "/" + id_text(vod); }

std::string MediaServer::footage_url(std::string_view name) const {
  return base_ + "/" + footage_token_ + "/footage/" + std::string(name);
}

void MediaServer::attach(MediaLibrary library) const {
  // Const because only the shared routes change. The swap is atomic: a request that has already
  // loaded a library keeps it alive through its own shared_ptr, and later requests see the new
  // one.
  routes_->library.store(std::make_shared<const MediaLibrary>(std::move(library)));
}

MediaServer start_media_server(LoopbackOptions options, BeforeOpen before_open) {
  uint16_t port = 0;
  int fd = bind_loopback_v4(&port, {server_texts::start_media_server, server_texts::media_server_address});
  try {
    std::string vod_token = random_token();
    std::string footage_token = random_token();
    auto routes = std::make_shared<MediaRoutes>();
    routes->authority = "127.0.0.1:" + std::to_string(port);
    // The prefixes are built before the tokens are moved into the MediaServer below; after that
    // move the local strings can't be relied on.
    routes->vod_prefix = "/" + vod_token + "/";
    routes->footage_prefix = "/" + footage_token + "/footage/";
    routes->before_open = std::move(before_open);
    MediaServer server("http://" + routes->authority, std::move(vod_token), std::move(footage_token), routes);
    try {
      // The lambdas copy the routes pointer, so the routes outlive the MediaServer object if the
      // caller drops it. Once this call succeeds, the socket belongs to the thread.
      start_detached_thread(std::string(kMediaThread), [fd, routes, options] {
        serve_loopback(
            fd, std::string(kMediaThread), kMediaConnections,
            [routes](const LoopbackRequest& req) { return serve_media(*routes, req); }, options);
      });
    } catch (const std::system_error& e) {
      throw Error(e.what()).context(std::string(server_texts::start_media_server));
    }
    return server;
  } catch (...) {
    ::close(fd);
    // Reached only when no thread has taken the socket, for instance when making a token failed,
    // so closing it here cannot pull it from under a running server.
    throw;
  }
}

}  // namespace larkspool
