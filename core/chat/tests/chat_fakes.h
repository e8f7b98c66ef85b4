#pragma once
// The loopback stand-ins of the chat tests: one HTTPS fake answering for Twitch's GraphQL
// host, Kick's hosts, the emote providers and one host off every list, and a ChatNet that
// reaches it with a manual clock and a pacing and failure memory of the test's own.
#include <string>

#include "core/chat/chat_net.h"
#include "core/hosts.h"
#include "core/json.h"
#include "tests/support/https_fake.h"

namespace larkspool::testing {

inline constexpr std::string_view kick_stream_host = "stream.kick.com";

struct ChatFakes {
  HttpsFake https{{std::string(kTwitchGraphqlHost), std::string(kKickApiHost), std::string(kick_stream_host),
                   std::string(kSevenTvApiHost), std::string(kBttvApiHost), std::string(kFfzApiHost),
                   std::string(kBttvImageHost), "evil.example"}};
  HttpClient http{https.client_config()};
  ManualClock clock;
  RequestPacing pacing;
  UnreachablePaths unreachable;
  ChatNet net{&http, &clock, &pacing, &unreachable};

  // A JSON answer.
  static FakeResponse json(const Json& body, int status = 200) {
    FakeResponse r = FakeResponse::text(write_json(body), status);
    r.headers = {{"Content-Type", "application/json"}};
    return r;
  }
  void answer(const std::string& method, const std::string& path, Json body, int status = 200) {
    https.route(method, path, [body, status](const FakeRequest&) { return json(body, status); });
  }
};

}  // namespace larkspool::testing
