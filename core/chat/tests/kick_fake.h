#pragma once
// Kick as the chat download meets it: the playback answer, the master and rendition
// playlists, and the chat history, which answers the newest `page_size` messages at or before
// the cursor and the cursor of the oldest of them (so that one comes again, as on the site;
// `before_cursor` answers only those before it instead).
#include <algorithm>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "core/chat/chat_text.h"
#include "core/chat/tests/chat_fakes.h"
#include "core/utc_time.h"

namespace larkspool::testing {

inline const std::string kick_v7_id = "018d0a2b-3c4d-7e5f-8a9b-0c1d2e3f4a5b";  // starts 0x018d0a2b3c4d ms
inline constexpr double kick_v7_start = double(0x018d0a2b3c4dLL) / 1000;

inline Json kick_message(const std::string& id, double created_at, const std::string& author,
                         const std::string& content, std::optional<Json> metadata = std::nullopt) {
  Json m = {{"id", id},
            {"created_at", format_utc_time(created_at)},
            {"content", content},
            {"sender", {{"username", author}, {"identity", {{"color", "#00FF00"}}}}}};
  if (metadata) m["metadata"] = write_json(*metadata);
  return m;
}

struct KickFake {
  HttpsFake& https;
  std::vector<Json> messages;  // any order; created_at whole seconds
  size_t page_size = 3;
  std::string playlist_date;  // "#EXT-X-PROGRAM-DATE-TIME:" value; none when empty
  bool with_playlist = true;
  bool before_cursor = false;
  std::string playback_url = "https://" + std::string(kick_stream_host) + "/v/master.m3u8";
  std::function<void(size_t)> on_page;  // told the count of history pages asked so far

  KickFake(HttpsFake& fake, const std::string& vod_id) : https(fake) {
    https.route("POST", "/api/v1/stream/" + vod_id + "/playback", [this](const FakeRequest&) {
      Json body = {{"video_session", {{"creator_id", 668}}}};
      if (with_playlist) body["playback_url"] = playback_url;
      return ChatFakes::json(body);
    });
    https.route("GET", "/v/master.m3u8", [](const FakeRequest&) {
      return FakeResponse::text("#EXTM3U\n#EXT-X-STREAM-INF:BANDWIDTH=1,RESOLUTION=1920x1080\n1080p/index.m3u8\n");
    });
    https.route("GET", "/v/1080p/index.m3u8", [this](const FakeRequest&) {
      std::string text = "#EXTM3U\n";
      if (!playlist_date.empty()) text += "#EXT-X-PROGRAM-DATE-TIME:" + playlist_date + "\n";
      return FakeResponse::text(text + "#EXTINF:2.0,\n0.ts\n");
    });
    https.route("GET", "/api/v1/chat/668/history", [this](const FakeRequest& r) { return history(r.query); });
  }

  std::vector<std::string> asked_cursors() const {
    std::vector<std::string> out;
    for (const FakeRequest& r : https.requests())
      if (r.path.starts_with("/api/v1/chat/")) out.push_back(r.query.substr(r.query.find('=') + 1));
    return out;
  }

private:
  FakeResponse history(const std::string& query) {
    std::lock_guard held(m_);
    if (on_page) on_page(++pages_);
    const double cursor = std::stod(query.substr(query.find('=') + 1)) / 1e6;
    std::vector<std::pair<double, Json>> before;
    for (const Json& m : messages) {
      const double t = *parse_rfc3339(m["created_at"].get<std::string>());
      if (before_cursor ? t < cursor : t <= cursor) before.emplace_back(t, m);
    }
    std::sort(before.begin(), before.end(), [](auto& a, auto& b) { return a.first > b.first; });
    if (before.size() > page_size) before.resize(page_size);
    Json page = Json::array();
    for (auto& [t, m] : before) page.push_back(m);
    Json data = {{"messages", page}};
    if (!before.empty()) data["cursor"] = std::to_string(int64_t(before.back().first * 1e6));
    return ChatFakes::json({{"data", data}});
  }

  std::mutex m_;
  size_t pages_ = 0;
};

}  // namespace larkspool::testing
