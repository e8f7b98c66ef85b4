#include "apps/desktop/server/media_server.h"

#include "core/random.h"

#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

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

bool starts_with(std::string_view s, std::string_view prefix) {
  return s.substr(0, prefix.size()) == prefix;
}
bool ends_with(std::string_view s, std::string_view suffix) {
  return s.size() >= suffix.size() && s.substr(s.size() - suffix.size()) == suffix;
}

// An optional sign, then digits only, within 64 bits.
std::optional<int64_t> parse_vod_id(std::string_view s) {
  bool negative = !s.empty() && s[0] == '-';
  if (!s.empty() && (s[0] == '+' || s[0] == '-')) s.remove_prefix(1);
  if (s.empty()) return std::nullopt;
  for (char c : s)
    if (c < '0' || c > '9') return std::nullopt;
  return parse_i64(negative ? "-" + std::string(s) : std::string(s));
}

bool is_footage_key(std::string_view s) {
  if (s.empty()) return false;
  for (char c : s)
    if ((c < '0' || c > '9') && c != '-') return false;
  return true;
}

bool names_regular_file(const fs::path& p) {  // links followed
  struct stat st {};
  return ::stat(p.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// Where a footage section's file is, first hit wins: the download writing it, a finished
// download in the work folder, the growing or the kept file in the footage folder.
std::optional<fs::path> find_footage(const MediaLibrary& lib, std::string_view key) {
  if (lib.running_footage) {
    auto running = lib.running_footage();
    if (running && running->key == key && names_regular_file(running->file)) return running->file;
  }
  std::error_code ec;
  const std::string prefix = "footage-" + std::string(key) + ".";
  for (fs::directory_iterator it(work_folder(lib.folders), ec), end; !ec && it != end;
       it.increment(ec)) {
    const std::string name = it->path().filename().native();
    // An entry of any kind is taken here; serving it refuses all but a regular file.
    if (is_valid_utf8(name) && starts_with(name, prefix) && !ends_with(name, ".part") &&
        !ends_with(name, ".json") && !ends_with(name, ".ytdl"))
      return it->path();
  }
  const fs::path footage = footage_folder(lib.folders);
  for (const std::string& name : {std::string(key) + ".part.mkv", std::string(key) + ".mkv"})
    if (names_regular_file(footage / name)) return footage / name;
  return std::nullopt;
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
  // The VOD's row names this file, often a user's own file reached through a link: serve
  // what the link points at, checked as any file is.
  std::error_code ec;
  if (!fs::is_symlink(*file, ec)) return serve_media_file(*file, *file, req, routes.before_open);
  fs::path resolved = fs::canonical(*file, ec);
  if (ec) return LoopbackResponse::empty(404);
  return serve_media_file(resolved, *file, req, routes.before_open);
}

}  // namespace

LoopbackResponse serve_media(const MediaRoutes& routes, const LoopbackRequest& req) {
  if (uint16_t refused = check_request(req, routes.authority))
    return LoopbackResponse::empty(refused);
  std::string_view path = req.path;
  // The addresses are handed out only once the state exists; until then nothing is served.
  std::shared_ptr<const MediaLibrary> lib = routes.library.load();
  if (starts_with(path, routes.footage_prefix)) {
    std::string_view key = path.substr(routes.footage_prefix.size());
    if (!is_footage_key(key)) return LoopbackResponse::empty(404);
    if (!lib) return LoopbackResponse::empty(503);
    std::optional<fs::path> file = find_footage(*lib, key);
    if (!file) return LoopbackResponse::empty(404);
    return serve_media_file(*file, *file, req, routes.before_open);
  }
  if (starts_with(path, routes.vod_prefix)) {
    std::optional<int64_t> vod = parse_vod_id(path.substr(routes.vod_prefix.size()));
    if (!vod) return LoopbackResponse::empty(404);
    if (!lib) return LoopbackResponse::empty(503);
    return serve_vod(routes, *lib, *vod, req);
  }
  return LoopbackResponse::empty(404);
}

MediaServer::MediaServer(std::string base, std::string vod_token, std::string footage_token,
                         std::shared_ptr<MediaRoutes> routes)
    : base_(std::move(base)), vod_token_(std::move(vod_token)),
      footage_token_(std::move(footage_token)), routes_(std::move(routes)) {}

std::string MediaServer::vod_url(int64_t vod) const {
  return base_ + "/" + vod_token_ + "/" + id_text(vod);
}

std::string MediaServer::footage_url(std::string_view key) const {
  return base_ + "/" + footage_token_ + "/footage/" + std::string(key);
}

void MediaServer::attach(MediaLibrary library) const {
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
    routes->vod_prefix = "/" + vod_token + "/";
    routes->footage_prefix = "/" + footage_token + "/footage/";
    routes->before_open = std::move(before_open);
    MediaServer server("http://" + routes->authority, std::move(vod_token), std::move(footage_token),
                       routes);
    try {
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
    throw;
  }
}

}  // namespace larkspool
