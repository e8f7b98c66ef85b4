#pragma once
// The sites' loopback stand-ins the tests share: one HTTPS fake answering for Kick's and
// YouTube's hosts (and one host off Kick), a client that reaches it, and Kick's answers.
#include <string>

#include "core/hosts.h"
#include "core/json.h"
#include "core/net/http.h"
#include "tests/support/https_fake.h"

namespace larkspool::testing {

inline const std::string kick_vod_id = "9f1c2a3b-4d5e-6f70-8192-a3b4c5d6e7f8";
inline const std::string kick_playback_path = "/api/v1/stream/" + kick_vod_id + "/playback";
inline const std::string kick_link = "https://kick.com/SomeOne/videos/" + kick_vod_id;

struct SiteFakes {
  HttpsFake https{{std::string(kKickApiHost), "stream.kick.com", std::string(kYoutubeWebHost), "evil.example"}};
  HttpClient http{https.client_config()};

  // Kick answers the playback request with this status and body.
  void kick_answers(int status, std::string body) {
    https.route("POST", kick_playback_path, [status, body](const FakeRequest&) {
      FakeResponse r = FakeResponse::text(body, status);
      r.headers = {{"Content-Type", "application/json"}};
      return r;
    });
  }
};

// A playback answer as Kick gives it for a public VOD.
inline Json kick_playback_answer(std::string vod_url) {
  return Json{
      {"playback_url",
       {{"vod", vod_url},
        {"thumbnail",
         "https://thumbs.example/ivs/v1/196233775518/fCt0nrpuUdKH/2024/1/29/11/55/"
         "rec_Key-1/media/hls/1080p60/thumb.jpg"}}},
      {"video_session", {{"video_title", "Big stream"}, {"video_series", "Some One"}, {"video_duration", 5400.5}}}};
}

}  // namespace larkspool::testing
