#pragma once
// An application state whose requests to Twitch's GraphQL endpoint, Kick and YouTube reach one
// loopback fake, with a pacing of its own; the commands' events are recorded.
#include <string>

#include "apps/desktop/tests/app_state_fixture.h"
#include "core/chat/chat_net.h"
#include "core/hosts.h"
#include "core/net/http.h"
#include "core/paths/layout.h"
#include "core/rows/settings_file.h"
#include "tests/support/https_fake.h"

namespace larkspool::desktop::testing {

struct SitesTest : AppStateTest {
  larkspool::testing::HttpsFake site{{std::string(larkspool::kTwitchGraphqlHost), std::string(larkspool::kKickApiHost),
                                      "stream.kick.com", std::string(larkspool::kYoutubeWebHost), "vimeo.com",
                                      "clips.twitch.tv", "files.example"}};
  larkspool::RequestPacing pacing;

  SitesTest() {
    auto http = std::make_shared<larkspool::HttpClient>(site.client_config());
    state->http = http;
    state->chat_net.http = http.get();
    state->chat_net.pacing = &pacing;
    state->events = events.sink();
    // Only the tests that serve the annotations service let the program ask it.
    larkspool::Settings quiet = larkspool::default_settings();
    quiet.ask_for_annotations = false;
    larkspool::save_settings(larkspool::settings_file(folders), quiet);
  }

  // Twitch's GraphQL endpoint answers every question with this.
  void graphql_answers(larkspool::Json answer) {
    site.route("POST", "/gql", [answer](const larkspool::testing::FakeRequest&) {
      auto r = larkspool::testing::FakeResponse::text(larkspool::write_json(answer));
      r.headers = {{"Content-Type", "application/json"}};
      return r;
    });
  }
  // The rejection text of a call that must fail.
  std::string refused(const std::string& name, larkspool::Json args) {
    Answered a = call(name, std::move(args));
    EXPECT_EQ(a.status, 400) << name << " answered " << a.body;
    return a.body;
  }
  // The requests to that path so far.
  size_t requests_to(const std::string& path) const {
    size_t n = 0;
    for (const auto& r : site.requests()) n += r.path == path;
    return n;
  }
};

}  // namespace larkspool::desktop::testing
