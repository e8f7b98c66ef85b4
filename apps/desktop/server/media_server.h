#pragma once
// The media server: lets the web view's own video element play a VOD's media file and the
// footage sections that are or were downloaded, with seeking, straight from the library.
// Its addresses carry two random tokens made at every start, so only addresses the program
// handed out reach a file, and every file it serves is found by the program (a VOD's row or
// a footage name), never named by the request. Single byte ranges only; a growing file is
// served at the size it has when asked. Until the application state is attached every file
// request is answered 503.
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "apps/desktop/server/loopback.h"
#include "apps/desktop/server/media_file.h"

namespace larkspool {

inline constexpr size_t kMediaConnections = 32;
inline constexpr std::string_view kMediaThread = "media";

// What the server reads of the application state. Each function takes the lock of what it
// reads and lets it go before answering.
struct MediaLibrary {
  // The VOD's one media file (vod_source_file on the server's own connection, vod_files.h),
  // or none. A database failure may throw; it is answered like a missing file.
  std::function<std::optional<std::filesystem::path>(int64_t vod)> vod_file;
  // The file of a footage name (what follows the footage prefix, as it came), or none for
  // a name that is none of the program's or has no file.
  std::function<std::optional<std::filesystem::path>(std::string_view name)> footage_file;
};

// The handler's state, shared by every connection thread.
struct MediaRoutes {
  std::string authority;                                     // "127.0.0.1:{port}"
  std::string vod_prefix;                                    // "/{token1}/"
  std::string footage_prefix;                                // "/{token2}/footage/"
  std::atomic<std::shared_ptr<const MediaLibrary>> library;  // empty until attached
  BeforeOpen before_open;
};

// The handler: 405 or 403 on the gate; 404 for a path, id or name that names no served
// file; 503 before the state is attached; else 200 or 206 with the file, or 416. Every
// answer says "X-Content-Type-Options: nosniff".
LoopbackResponse serve_media(const MediaRoutes& routes, const LoopbackRequest& req);

// A started media server and the addresses it hands out.
class MediaServer {
public:
  MediaServer(std::string base, std::string vod_token, std::string footage_token, std::shared_ptr<MediaRoutes> routes);
  const std::string& base() const { return base_; }  // "http://127.0.0.1:{port}"
  const std::string& vod_token() const { return vod_token_; }
  const std::string& footage_token() const { return footage_token_; }
  std::string vod_url(int64_t vod) const;
  std::string footage_url(std::string_view name) const;
  // From now on files are served.
  void attach(MediaLibrary library) const;

private:
  std::string base_, vod_token_, footage_token_;
  std::shared_ptr<MediaRoutes> routes_;
};

// Binds 127.0.0.1 on a port the system picks, makes the two tokens and starts the "media"
// thread. Throws Error: "start the media server: …", "media server address: …" or
// "random token: …".
MediaServer start_media_server(LoopbackOptions options = {}, BeforeOpen before_open = {});

}  // namespace larkspool
